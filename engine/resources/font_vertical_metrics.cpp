/*
 * Builds one font object's vertical metrics record. It starts from defaults picked by the
 * normalized base-font name. Extents then come from the descriptor's /Ascent and /Descent, else
 * from a Type3 font's /FontBBox mapped through its font matrix, else from the font program
 * measured with FreeType. The extents are clamped, and style marks are derived from flags, weight
 * and name words. The writing mode comes from the font's CID CMap or from a "-V" encoding name,
 * and the page-resource cache methods hand out these records per font table.
 */
#include "engine/resources/font_vertical_metrics.h"

#include <ft2build.h>
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include "engine/document/dict_reader_objects.h"
#include "engine/document/document.h"
#include "engine/encoding/font_style_words.h"
#include "engine/resources/font_codes.h"
#include "engine/resources/font_dictionary.h"
#include "engine/resources/font_map_frame_internal.h"
#include "engine/resources/font_metric_defaults.h"
#include "engine/resources/font_program.h"
#include "engine/resources/font_unicode.h"
#include "engine/resources/page_resource_cache.h"
#include "engine/resources/shared_font_values.h"
#include "engine/syntax/dict_reader.h"
#include "engine/syntax/pdf_number.h"

namespace QvExtract {

namespace {

// NaN as the default lets std::isfinite tell a missing key apart from one that is present.
constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();
// Extents are fractions of the em: clamp_extents keeps the ascender in (0.01, 3] and the descender
// in [-3, -0.01).
constexpr float kMaxExtent = 3.0f;
constexpr float kMinExtent = 0.01f;
// These are bits of /Flags: FixedPitch is bit 1, Italic bit 7 and ForceBold bit 19, counting from
// 1.
constexpr int kFlagFixedPitch = 1 << 0;
constexpr int kFlagItalic = 1 << 6;
constexpr int kFlagForceBold = 1 << 18;

// This is a plain substring test, so a word matches anywhere in the key, not only as a whole word.
bool has_any(const std::string& key, std::initializer_list<const char*> words) {
  return std::any_of(words.begin(), words.end(), [&key](const char* w) { return key.find(w) != std::string::npos; });
}

// /Ascent, /Descent, /Flags and /FontWeight of the descriptor; true when either extent counts.
bool read_descriptor_metrics(const std::string& descriptor, QvFontVerticalMetrics& m) {
  bool found = false;
  const double ascent = parse_number_after_key(descriptor, "/Ascent", QxKeyRule::kWholeName, kNoValue);
  // A value within 0.001 of zero counts as absent, so /Ascent 0 keeps the default. /Ascent 891
  // gives 0.891, and /Descent 216 or -216 both give -0.216 because the sign is forced.
  if (std::isfinite(ascent) && std::fabs(ascent) > 0.001) {
    m.ascender = static_cast<float>(std::fabs(ascent / 1000.0));
    found = true;
  }
  const double descent = parse_number_after_key(descriptor, "/Descent", QxKeyRule::kWholeName, kNoValue);
  if (std::isfinite(descent) && std::fabs(descent) > 0.001) {
    m.descender = static_cast<float>(-std::fabs(descent / 1000.0));
    found = true;
  }
  // /Flags defaults to 0 and /FontWeight to 400. Neither sets found, so a descriptor without
  // extents still falls through to the Type3 box or the font program.
  m.pdf_flags = saturate_to_int(parse_number_after_key(descriptor, "/Flags", QxKeyRule::kWholeName, 0));
  const float weight =
      static_cast<float>(parse_number_after_key(descriptor, "/FontWeight", QxKeyRule::kWholeName, 400));
  if (std::isfinite(weight)) m.weight = weight;
  return found;
}

// The heights of /FontBBox's corners through the font matrix; false without four numbers.
bool read_type3_box(QvPdfDocument& doc, const QvPdfObject& font, QvFontVerticalMetrics& m) {
  std::string array;
  if (!read_array_after_key(doc, font.dict, "/FontBBox", QxKeyRule::kWholeName, array)) return false;
  const std::vector<double> box = read_array_numbers(array, 4);
  if (box.size() < 4) return false;
  const std::array<float, 6> matrix = build_font_matrix(doc, font);
  // Only the y row of the matrix matters (y' = b*x + d*y + f), and no division by 1000 is needed
  // since the matrix scales. Every corner is tried because a flipped or skewed matrix can put any
  // corner on top. Matrix [0.001 0 0 0.001 0 0] with box [0 -200 800 900] gives 0.9 and -0.2.
  const double b = matrix[1], d = matrix[3], f = matrix[5];
  double top = -INFINITY, bottom = INFINITY;
  for (double x : {box[0], box[2]}) {
    for (double y : {box[1], box[3]}) {
      top = std::max(top, b * x + d * y + f);
      bottom = std::min(bottom, b * x + d * y + f);
    }
  }
  m.ascender = static_cast<float>(top);
  m.descender = static_cast<float>(bottom);
  return true;
}

// The face's own ascender and descender where it states them (an sfnt's horizontal
// header), not its bounding box. A bare Type 1 or CFF program states only its box, so the
// extremes of the glyphs it holds (a subset's: the glyphs drawn) stand in for them.
void measure_face(const QvFontFace& face, QvFontVerticalMetrics& m) {
  const FT_Face f = face.face();
  const double divisor = face.units_per_em();
  // A header value of zero keeps the default for that extent; an sfnt face stops here with its
  // header values.
  m.ascender = f->ascender ? static_cast<float>(std::abs(f->ascender) / divisor) : kDefaultAscender;
  m.descender = f->descender ? static_cast<float>(-std::abs(f->descender) / divisor) : kDefaultDescender;
  if (FT_IS_SFNT(f)) return;
  double top = -INFINITY, bottom = INFINITY;
  bool loaded = false;
  // Glyphs load unscaled, so their coordinates are font units divided by units_per_em.
  constexpr FT_Int32 flags = FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM;
  for (FT_Long glyph = 0; glyph < f->num_glyphs; ++glyph) {
    if (FT_Load_Glyph(f, static_cast<FT_UInt>(glyph), flags) != 0) continue;
    const FT_GlyphSlot slot = f->glyph;
    double glyph_top = 0, glyph_bottom = 0;
    // An outline with contours uses its control box; any other glyph contributes its metric box
    // from horiBearingY and height.
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE && slot->outline.n_contours >= 1) {
      FT_BBox box;
      FT_Outline_Get_CBox(&slot->outline, &box);
      glyph_top = static_cast<double>(box.yMax) / divisor;
      glyph_bottom = static_cast<double>(box.yMin) / divisor;
    } else {
      glyph_top = static_cast<double>(slot->metrics.horiBearingY) / divisor;
      glyph_bottom = static_cast<double>(slot->metrics.horiBearingY - slot->metrics.height) / divisor;
    }
    top = std::max(top, glyph_top);
    bottom = std::min(bottom, glyph_bottom);
    loaded = true;
  }
  // When no glyph loads, the header values or defaults stay.
  if (loaded) {
    m.ascender = static_cast<float>(top);
    m.descender = static_cast<float>(bottom);
  }
}

void clamp_extents(QvFontVerticalMetrics& m) {
  // The negated comparison also catches NaN. An extent on the wrong side of the baseline is
  // replaced by the default, not negated: a Type3 box whose bottom is 0.1 gets the default
  // descender.
  if (!std::isfinite(m.ascender) || !(m.ascender > kMinExtent)) m.ascender = kDefaultAscender;
  m.ascender = std::min(m.ascender, kMaxExtent);
  if (!std::isfinite(m.descender) || !(m.descender < -kMinExtent)) m.descender = kDefaultDescender;
  m.descender = std::max(m.descender, -kMaxExtent);
}

void set_style_marks(QvFontVerticalMetrics& m) {
  const std::string key = ascii_lower(m.name);
  // A font is bold by ForceBold, by a weight of 700 or more, or by a bold word. Serif is assumed
  // unless a sans family word appears, so "arialmt" is sans.
  m.bold = (m.pdf_flags & kFlagForceBold) || m.weight >= 700 ||
           name_has_style_word(key, kBoldNameWords);
  m.italic = (m.pdf_flags & kFlagItalic) || name_has_style_word(key, kItalicNameWords);
  m.serif = !has_any(key, {"sans", "arial", "helvetica", "calibri", "tahoma", "verdana", "futura", "optima", "segoe",
                           "gill"});
  m.monospace = (m.pdf_flags & kFlagFixedPitch) || has_any(key, {"courier", "mono", "consolas", "lucida console"});
}

}  // namespace

QvFontVerticalMetrics default_font_vertical_metrics(const std::string& name) {
  const std::string key = font_name_key(name);
  QvFontVerticalMetrics m;
  // The first matching family wins, so a name holding both "courier" and "times" gets Courier's
  // extents; any other name gets the last pair.
  if (has_any(key, {"courier", "nimbusmono"})) {
    m.ascender = 0.629f, m.descender = -0.157f;
  } else if (has_any(key, {"times", "nimbusroman"})) {
    m.ascender = 0.683f, m.descender = -0.217f;
  } else if (has_any(key, {"symbol", "standardsymbols"})) {
    m.ascender = 0.692f, m.descender = -0.241f;
  } else if (has_any(key, {"zapfdingbats", "dingbats"})) {
    m.ascender = 0.82f, m.descender = -0.143f;
  } else {
    m.ascender = 0.718f, m.descender = -0.207f;
  }
  return m;
}

QvFontVerticalMetrics build_font_vertical_metrics(QvPdfDocument& doc, const QvPdfObject& font) {
  const std::string& dict = font.dict;
  const std::string base_font = parse_name_after_key(dict, "/BaseFont", QxKeyRule::kWholeName);
  const std::string base_name = normalize_font_base_name(base_font);
  QvFontVerticalMetrics m = default_font_vertical_metrics(base_name);
  m.name = base_name;
  const std::string descriptor = find_font_descriptor_text(doc, dict);
  bool found = !descriptor.empty() && read_descriptor_metrics(descriptor, m);
  // Each later source is tried only when the earlier ones gave no extent, so the font program is
  // loaded only as the last resort.
  if (!found && is_type3_font_subtype(font_subtype(dict))) found = read_type3_box(doc, font, m);
  if (!found) {
    const QvFontFace face(doc, descriptor, base_font);
    if (face) measure_face(face, m);
  }
  clamp_extents(m);
  set_style_marks(m);
  // The CID CMap's writing mode wins. Otherwise an /Encoding name ending in "-V", such as
  // "Identity-V", means vertical writing (1).
  if (const auto cmap = build_font_cid_cmap(doc, font)) {
    m.wmode = cmap->wmode();
  } else {
    const std::string encoding = parse_name_after_key(dict, "/Encoding", QxKeyRule::kWholeName);
    m.wmode = encoding.size() >= 2 && encoding.ends_with("-V") ? 1 : 0;
  }
  return m;
}

QvFontVerticalMetricsMap QvPageResourceCache::get_page_font_vertical_metrics_map(int index) {
  return get_resources_font_vertical_metrics_map(get_page_font_name_to_id(index));
}

QvFontVerticalMetricsMap QvPageResourceCache::get_resources_font_vertical_metrics_map(const QvFontTable& fonts) {
  // Each font's record is requested through shared_font_value with the vertical_metrics slot of
  // the shared values, with build_font_vertical_metrics as its builder.
  return build_font_map(
      doc, fonts, font_caches_mutex, font_vertical_metrics_cache, [this](int, const QvPdfObject& font) {
        return shared_font_value(font, shared_font_mutex, shared_font_values, &QvSharedFontValues::vertical_metrics,
                                 [&] { return build_font_vertical_metrics(doc, font); });
      });
}

}  // namespace QvExtract
