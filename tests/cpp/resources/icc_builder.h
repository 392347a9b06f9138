#pragma once
// ICC profiles written byte by byte for the colour tests: a header naming the data colour
// space, a tag table (its count and each entry overridable) and the tag data after it.

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace QvExtract::testing {

using Bytes = std::vector<uint8_t>;

inline void put32(Bytes& b, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<uint8_t>(v >> shift));
}
inline void put16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}
inline void put_text(Bytes& b, const char* four) { b.insert(b.end(), four, four + 4); }
// A tag's data, starting with its type signature.
inline Bytes tag_data(const char* type) { return Bytes(type, type + 4); }
inline uint32_t fixed16(double v) { return static_cast<uint32_t>(static_cast<int32_t>(v * 65536)); }

inline Bytes xyz(double x, double y, double z) {
  Bytes b = tag_data("XYZ ");
  put32(b, 0);
  for (double v : {x, y, z}) put32(b, fixed16(v));
  return b;
}
inline Bytes curv(const std::vector<uint16_t>& entries, uint32_t count) {
  Bytes b = tag_data("curv");
  put32(b, 0);
  put32(b, count);
  for (uint16_t e : entries) put16(b, e);
  return b;
}
inline Bytes curv(const std::vector<uint16_t>& entries) { return curv(entries, static_cast<uint32_t>(entries.size())); }
inline Bytes para(uint16_t type, double gamma) {
  Bytes b = tag_data("para");
  put32(b, 0);
  put16(b, type);
  put16(b, 0);
  put32(b, fixed16(gamma));
  return b;
}

struct TagSpec {
  const char* signature;
  Bytes data;
  // Overrides of the entry's offset and size; data still goes at the end of the profile.
  int64_t offset = -1;
  int64_t size = -1;
};

// A profile of the given colour space: header, tag table (count overridable), tag data.
inline Bytes profile(const std::vector<TagSpec>& tags, const char* space = "RGB ", int64_t count = -1) {
  Bytes b(128, 0);
  std::copy(space, space + 4, b.begin() + 16);
  put32(b, count >= 0 ? static_cast<uint32_t>(count) : static_cast<uint32_t>(tags.size()));
  const size_t data_at = b.size() + 12 * tags.size();
  Bytes data;
  for (const TagSpec& t : tags) {
    put_text(b, t.signature);
    put32(b, t.offset >= 0 ? static_cast<uint32_t>(t.offset) : static_cast<uint32_t>(data_at + data.size()));
    put32(b, t.size >= 0 ? static_cast<uint32_t>(t.size) : static_cast<uint32_t>(t.data.size()));
    data.insert(data.end(), t.data.begin(), t.data.end());
  }
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// The six tags of an RGB matrix profile (D50 sRGB colorants) with these curves.
inline std::vector<TagSpec> matrix_tags(Bytes red_curve, Bytes green_curve, Bytes blue_curve) {
  return {{"rXYZ", xyz(0.4360, 0.2225, 0.0139)}, {"gXYZ", xyz(0.3851, 0.7169, 0.0971)},
          {"bXYZ", xyz(0.1431, 0.0606, 0.7141)}, {"rTRC", std::move(red_curve)},
          {"gTRC", std::move(green_curve)},      {"bTRC", std::move(blue_curve)}};
}

}  // namespace QvExtract::testing
