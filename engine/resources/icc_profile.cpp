#include "engine/resources/icc_profile.h"

#include <array>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace QvExtract {

namespace {

constexpr size_t kHeaderBytes = 128;
constexpr size_t kTagEntryBytes = 12;

// Tags in this order: colorants, then curves, each red, green, blue.
constexpr std::array<std::string_view, 6> kTagSignatures = {"rXYZ", "gXYZ", "bXYZ", "rTRC", "gTRC", "bTRC"};

struct Tag {
  uint64_t offset = 0;
  uint64_t size = 0;
};

uint32_t u32(std::span<const uint8_t> d, uint64_t at) {
  return uint32_t{d[at]} << 24 | uint32_t{d[at + 1]} << 16 | uint32_t{d[at + 2]} << 8 | d[at + 3];
}
uint16_t u16(std::span<const uint8_t> d, uint64_t at) { return static_cast<uint16_t>(d[at] << 8 | d[at + 1]); }
float s15_16(std::span<const uint8_t> d, uint64_t at) {
  return static_cast<float>(static_cast<int32_t>(u32(d, at)) / 65536.0);
}
bool signature_at(std::span<const uint8_t> d, uint64_t at, std::string_view sig) {
  return std::string_view(reinterpret_cast<const char*>(d.data() + at), 4) == sig;
}

// The six tags by signature, a later entry replacing an earlier one; entries that point
// outside the data are skipped, and the table ends at the first entry that does not fit.
std::array<std::optional<Tag>, 6> read_tag_table(std::span<const uint8_t> d) {
  std::array<std::optional<Tag>, 6> tags;
  const uint64_t count = u32(d, kHeaderBytes);
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t entry = kHeaderBytes + 4 + kTagEntryBytes * i;
    if (entry + kTagEntryBytes > d.size()) break;
    const Tag tag{u32(d, entry + 4), u32(d, entry + 8)};
    if (tag.offset >= d.size() || tag.offset + tag.size > d.size()) continue;
    for (size_t k = 0; k < kTagSignatures.size(); ++k) {
      if (signature_at(d, entry, kTagSignatures[k])) tags[k] = tag;
    }
  }
  return tags;
}

bool read_icc_xyz_tag(std::span<const uint8_t> d, const Tag& tag, std::array<float, 3>& xyz) {
  if (tag.size < 20 || tag.offset + 20 > d.size() || tag.offset + tag.size > d.size()) return false;
  if (!signature_at(d, tag.offset, "XYZ ")) return false;
  for (int i = 0; i < 3; ++i) xyz[i] = s15_16(d, tag.offset + 8 + 4 * i);
  return true;
}

// True when `bytes` from the tag's start lie within both the tag and the data.
bool tag_holds(std::span<const uint8_t> d, const Tag& tag, uint64_t bytes) {
  return bytes <= tag.size && tag.offset + bytes <= d.size();
}

bool read_icc_tone_curve(std::span<const uint8_t> d, const Tag& tag, QvToneCurve& curve) {
  if (tag.size < 12 || !tag_holds(d, tag, tag.size)) return false;
  const uint64_t at = tag.offset;
  if (signature_at(d, at, "curv")) {
    const uint64_t count = u32(d, at + 8);
    if (count == 0) {
      curve = QvToneCurve{};
      return true;
    }
    // The entries must lie within the tag and the data; one entry is the gamma, u8.8.
    if (!tag_holds(d, tag, 12 + 2 * count)) return false;
    if (count == 1) {
      const float gamma = u16(d, at + 12) / 256.0f;
      curve = QvToneCurve{1, gamma > 0 ? gamma : 1.0f, nullptr};
      return true;
    }
    auto table = std::make_shared<std::vector<float>>(count);
    for (uint64_t i = 0; i < count; ++i) (*table)[i] = u16(d, at + 12 + 2 * i) / 65535.0f;
    curve = QvToneCurve{2, 1.0f, std::move(table)};
    return true;
  }
  if (signature_at(d, at, "para")) {
    if (!tag_holds(d, tag, 16) || u16(d, at + 8) != 0) return false;
    const float gamma = s15_16(d, at + 12);
    curve = QvToneCurve{1, gamma > 0 ? gamma : 1.0f, nullptr};
    return true;
  }
  return false;
}

}  // namespace

void read_icc_rgb_profile(std::span<const uint8_t> profile, QvColorSpaceDef& def) {
  if (profile.size() < kHeaderBytes + 4 || !signature_at(profile, 16, "RGB ")) return;
  const std::array<std::optional<Tag>, 6> tags = read_tag_table(profile);
  for (const auto& tag : tags) {
    if (!tag) return;
  }
  std::array<std::array<float, 3>, 3> colorants;
  std::array<QvToneCurve, 3> curves;
  for (int c = 0; c < 3; ++c) {
    if (!read_icc_xyz_tag(profile, *tags[c], colorants[c]) || !read_icc_tone_curve(profile, *tags[3 + c], curves[c])) {
      return;
    }
  }
  def.family = kColorFamilyIccBased;
  def.components = 3;
  def.has_icc_matrix = 1;
  // Row i gives X, Y or Z from red, green and blue: the colorants are the matrix's columns.
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) def.icc_matrix[3 * row + col] = colorants[col][row];
  }
  def.red_curve = std::move(curves[0]);
  def.green_curve = std::move(curves[1]);
  def.blue_curve = std::move(curves[2]);
}

}  // namespace QvExtract
