/*
 * Turns colour components into packed 0xRRGGBB values. components_to_rgb converts by family: gray
 * and RGB directly, CMYK by complement, Lab and ICC matrix profiles through D50 XYZ and the sRGB
 * transfer. set_color_from_components first settles which family the components belong to: a
 * Pattern's base, an ICC space by its count, an Indexed palette entry, or a tint transform's
 * outputs. It then calls components_to_rgb, falling back to a device space picked by component
 * count. set_initial_color builds the initial components and goes through the same path, and no
 * state is kept between calls.
 */
#include "engine/resources/color_evaluation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "engine/resources/color_space.h"
#include "engine/resources/color_space_internal.h"
#include "engine/resources/pdf_function.h"
#include "engine/resources/resource_limits.h"
#include "engine/syntax/lexer.h"

namespace QvExtract {

namespace {

constexpr uint32_t kSpecialBlack = 0x231F20;
// Used when a Lab space has no white point with three positive values.
constexpr std::array<float, 3> kD50{0.9642f, 1.0f, 0.8249f};


uint32_t channel_byte(float v) {
  // The negated test also sends NaN to 0; 0.5 gives 127.5, rounded to 128.
  if (!(v > 0)) return 0;
  if (v >= 1) return 255;
  return static_cast<uint32_t>(std::lround(static_cast<double>(v) * 255.0));
}

uint32_t gray(float v) { return pack_rgb(v, v, v); }

// The sRGB transfer of a linear value.
float srgb_transfer(float v) {
  if (!(v > 0)) return 0;
  if (v < 0.0031308f) return 12.92f * v;
  // The exponent is 1/2.4; values above 1 are not clipped here but by channel_byte.
  return static_cast<float>(1.055 * std::pow(static_cast<double>(v), 0.4166666666666667) - 0.055);
}

// D50 XYZ to sRGB through the Bradford-adapted matrix.
uint32_t xyz_to_rgb(float x, float y, float z) {
  // Colours outside sRGB give values outside 0..1, which the transfer and channel_byte clamp.
  const float r = 3.133856f * x - 1.6168667f * y - 0.4906146f * z;
  const float g = -0.9787684f * x + 1.9161415f * y + 0.033454f * z;
  const float b = 0.0719453f * x - 0.2289914f * y + 1.4052427f * z;
  return pack_rgb(srgb_transfer(r), srgb_transfer(g), srgb_transfer(b));
}

uint32_t lab_to_rgb(float l_star, float a_star, float b_star, const QvColorSpaceDef& def) {
  const float l = clip_value(l_star, 0, 100), a = clip_value(a_star, -128, 127), b = clip_value(b_star, -128, 127);
  // The def's white point is used only when all three values are positive.
  const bool own_white = std::all_of(def.white_point.begin(), def.white_point.end(), [](float v) { return v > 0; });
  const std::array<float, 3>& white = own_white ? def.white_point : kD50;
  const float fy = (l + 16) / 116;
  const std::array<float, 3> f{fy + a / 500, fy, fy - b / 200};
  std::array<float, 3> xyz;
  for (int i = 0; i < 3; ++i) {
    const float cube = f[i] * f[i] * f[i];
    // Below the threshold the cube gives way to its linear segment. L* 100 with a* and b* 0 gives
    // f = 1 for all three, so XYZ equals the white point, which for D50 packs to 0xFFFFFF.
    xyz[i] = white[i] * (cube > 0.008856452f ? cube : (116 * f[i] - 16) / 903.2963f);
  }
  return xyz_to_rgb(xyz[0], xyz[1], xyz[2]);
}

float apply_curve(const QvToneCurve& curve, float v) {
  // Kind 2 interpolates a sampled table at v * (size - 1), so {0, 0.5, 1} at v = 0.25 gives 0.25;
  // kind 1 raises v to gamma, a non-positive gamma counting as 1; any other kind returns v.
  if (curve.kind == 2 && curve.table && !curve.table->empty()) {
    const std::vector<float>& t = *curve.table;
    if (t.size() == 1) return clip_value(t[0], 0, 1);
    const size_t last = t.size() - 1;
    const float scaled = v * static_cast<float>(last);
    // v arrives clipped to 0..1, so at v = 1 i equals last, and the min on i + 1 keeps the read in
    // bounds.
    const size_t i = std::min(static_cast<size_t>(scaled), last);
    return clip_value(t[i] + (t[std::min(i + 1, last)] - t[i]) * (scaled - static_cast<float>(i)), 0, 1);
  }
  if (curve.kind == 1) {
    const double gamma = curve.gamma > 0 ? curve.gamma : 1.0;
    return clip_value(static_cast<float>(std::pow(static_cast<double>(v), gamma)), 0, 1);
  }
  return v;
}

uint32_t icc_matrix_to_rgb(float r, float g, float b, const QvColorSpaceDef& def) {
  const std::array<float, 3> rgb{apply_curve(def.red_curve, clip_value(r, 0, 1)),
                                 apply_curve(def.green_curve, clip_value(g, 0, 1)),
                                 apply_curve(def.blue_curve, clip_value(b, 0, 1))};
  const std::array<float, 9>& m = def.icc_matrix;
  std::array<float, 3> xyz;
  // The matrix is row-major and maps the curved RGB values to XYZ.
  for (int row = 0; row < 3; ++row) xyz[row] = m[3 * row] * rgb[0] + m[3 * row + 1] * rgb[1] + m[3 * row + 2] * rgb[2];
  return xyz_to_rgb(xyz[0], xyz[1], xyz[2]);
}

// Device conversions by count: RGB for 3 components and more, gray below.
bool device_rgb(std::span<const float> x, uint32_t& color) {
  if (x.empty()) return false;
  // Two components read as gray from the first; the second is ignored.
  color = x.size() >= 3 ? pack_rgb(x[0], x[1], x[2]) : gray(x[0]);
  return true;
}

// The family of a tint transform's outputs when the space names no alternate.
uint32_t family_by_output_count(size_t count) {
  if (count == 1) return kColorFamilyGray;
  if (count == 3) return kColorFamilyRgb;
  if (count >= 4) return kColorFamilyCmyk;
  return kColorFamilyUnknown;
}

bool is_tinted(uint32_t family) { return family == kColorFamilySeparation || family == kColorFamilyDeviceN; }

// Separation and DeviceN colours from their tint transform's outputs.
bool tint_transform_color(const QvColorSpaceDef& def, std::span<const float> x, uint32_t& color) {
  const QvColorValues outputs = evaluate_pdf_function(def, x);
  if (outputs.empty()) return false;
  const uint32_t base = static_cast<uint32_t>(def.base_family);
  const uint32_t family = base != kColorFamilyUnknown ? base : family_by_output_count(outputs.size());
  // The target record is built fresh for the chosen family and count, not taken from def.
  const int32_t count = def.base_components > 0 ? def.base_components : static_cast<int32_t>(outputs.size());
  const QvColorSpaceDef target = init_color_space_def(family, count);
  return components_to_rgb(family, outputs, target, color) || components_to_rgb(base, outputs, target, color);
}

}  // namespace

uint32_t pack_rgb(float r, float g, float b) { return channel_byte(r) << 16 | channel_byte(g) << 8 | channel_byte(b); }

uint32_t cmyk_to_rgb(float c, float m, float y, float k) {
  c = clip_value(c, 0, 1);
  m = clip_value(m, 0, 1);
  y = clip_value(y, 0, 1);
  k = clip_value(k, 0, 1);
  // Checked after clipping, so k = 1.2 with zero colorants also gives the special black; c = 0.5
  // with k = 0.25 gives red 1 - 0.75 = 0.25, packed as 64.
  if (c <= 1e-6f && m <= 1e-6f && y <= 1e-6f && k >= 0.999f) return kSpecialBlack;
  return pack_rgb(1 - std::min(c + k, 1.0f), 1 - std::min(m + k, 1.0f), 1 - std::min(y + k, 1.0f));
}

bool components_to_rgb(uint32_t family, std::span<const float> x, const QvColorSpaceDef& def, uint32_t& color) {
  const size_t n = x.size();
  switch (family) {
    case kColorFamilyGray:
      if (n < 1) return false;
      color = gray(x[0]);
      return true;
    case kColorFamilyRgb:
      return device_rgb(x, color);
    case kColorFamilyCmyk:
      // CMYK with fewer than four components is read as RGB or gray by count.
      if (n >= 4) {
        color = cmyk_to_rgb(x[0], x[1], x[2], x[3]);
        return true;
      }
      return device_rgb(x, color);
    case kColorFamilyLab:
      if (n < 3) return false;
      color = lab_to_rgb(x[0], x[1], x[2], def);
      return true;
    case kColorFamilyIccBased:
      // Without a matrix, an ICC space converts by its declared component count, not by how many
      // components arrived; 2 declared components, or fewer arriving than declared, fail.
      if (def.has_icc_matrix && n >= 3) {
        color = icc_matrix_to_rgb(x[0], x[1], x[2], def);
        return true;
      }
      if (def.components == 4 && n >= 4) {
        color = cmyk_to_rgb(x[0], x[1], x[2], x[3]);
      } else if (def.components == 3 && n >= 3) {
        color = pack_rgb(x[0], x[1], x[2]);
      } else if (def.components == 1 && n >= 1) {
        color = gray(x[0]);
      } else {
        return false;
      }
      return true;
    default:
      return false;
  }
}

const QvColorSpaceDef* resolve_color_space_operand(const std::unordered_map<std::string, QvColorSpaceDef>& map,
                                                   std::string_view raw_name) {
  const std::string name = qx_decode_name(raw_name);
  // Family names come first, so a resource entry keyed "DeviceRGB" never shadows the device space;
  // the name is decoded before either lookup.
  if (const QvColorSpaceDef* family = find_family_color_space(name)) return family;
  const auto it = map.find(name);
  return it == map.end() ? nullptr : &it->second;
}

void set_initial_color(const QvColorSpaceDef& def, uint32_t& color) {
  // The count is clamped to 1..kMaxColorComponents so the initial vector is never empty.
  const auto count = static_cast<size_t>(std::clamp<int32_t>(def.components, 1, kMaxColorComponents));
  QvColorValues initial(count, 0.0f);
  switch (def.family) {
    case kColorFamilyPattern:
    case kColorFamilyUnknown:
      return;
    case kColorFamilyCmyk:
      initial = QvColorValues(4, 0.0f);
      // CMYK always starts at 0, 0, 0, 1, four components whatever the def says, which cmyk_to_rgb
      // turns into the special black.
      initial[3] = 1;
      break;
    case kColorFamilySeparation:
    case kColorFamilyDeviceN:
      // Each tint at 1 is full colorant; the default zeros give index 0 for Indexed and L* = 0 for
      // Lab.
      initial = QvColorValues(count, 1.0f);
      break;
    default:
      break;
  }
  set_color_from_components(def, initial, color);
}

void set_color_from_components(const QvColorSpaceDef& def, std::span<const float> x, uint32_t& color) {
  if (x.empty()) return;
  const uint32_t base = static_cast<uint32_t>(def.base_family);
  uint32_t family = def.family;
  // A Pattern that names a base space converts its components in that base.
  if (family == kColorFamilyPattern && base != kColorFamilyUnknown) family = base;
  if (family == kColorFamilyIccBased) {
    // An ICC space stays ICC with a matrix and 3 components, with 2 components, or with a count
    // outside 1..4; otherwise 1, 3 and 4 components become gray, RGB and CMYK.
    const bool keep = (def.has_icc_matrix && def.components == 3) || def.components < 1 || def.components > 4;
    if (!keep && def.components != 2) {
      family = def.components == 1 ? kColorFamilyGray : def.components == 3 ? kColorFamilyRgb : kColorFamilyCmyk;
    }
  } else if (family == kColorFamilyIndexed && def.palette && !def.palette->empty()) {
    const float last = static_cast<float>(def.palette->size() - 1);
    // The first component is clamped, then rounded: 2.6 in a 4-entry palette picks index 3, and -1
    // picks index 0.
    color = (*def.palette)[static_cast<size_t>(std::lround(clip_value(x[0], 0.0f, last)))];
    return;
  } else if (is_tinted(family)) {
    if (def.has_function && tint_transform_color(def, x, color)) return;
    // Without a usable tint transform, a single tint with a gray alternate is inverted (tint 1
    // gives black), and with a CMYK alternate it becomes the black component.
    if (base == kColorFamilyGray && x.size() == 1) {
      color = gray(1 - x[0]);
      return;
    }
    if (base == kColorFamilyCmyk && x.size() == 1) {
      color = cmyk_to_rgb(0, 0, 0, x[0]);
      return;
    }
  }
  // Tinted and Indexed spaces with a known base feed their components to the base; if neither the
  // chosen family nor the base converts, 4 or more components read as CMYK and fewer as RGB or
  // gray.
  const bool via_base = (is_tinted(family) || family == kColorFamilyIndexed) && base != kColorFamilyUnknown;
  if (components_to_rgb(via_base ? base : family, x, def, color) || components_to_rgb(base, x, def, color)) return;
  if (x.size() >= 4) {
    color = cmyk_to_rgb(x[0], x[1], x[2], x[3]);
  } else {
    device_rgb(x, color);
  }
}

}  // namespace QvExtract
