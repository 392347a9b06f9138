#include "engine/resources/icc_profile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/resources/color_evaluation.h"

namespace QvExtract {
namespace {

using Bytes = std::vector<uint8_t>;

void put32(Bytes& b, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<uint8_t>(v >> shift));
}
void put16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}
void put_text(Bytes& b, const char* four) { b.insert(b.end(), four, four + 4); }
// A tag's data, starting with its type signature.
Bytes tag_data(const char* type) { return Bytes(type, type + 4); }
uint32_t fixed16(double v) { return static_cast<uint32_t>(static_cast<int32_t>(v * 65536)); }

Bytes xyz(double x, double y, double z) {
  Bytes b = tag_data("XYZ ");
  put32(b, 0);
  for (double v : {x, y, z}) put32(b, fixed16(v));
  return b;
}
Bytes curv(const std::vector<uint16_t>& entries, uint32_t count) {
  Bytes b = tag_data("curv");
  put32(b, 0);
  put32(b, count);
  for (uint16_t e : entries) put16(b, e);
  return b;
}
Bytes curv(const std::vector<uint16_t>& entries) { return curv(entries, static_cast<uint32_t>(entries.size())); }
Bytes para(uint16_t type, double gamma) {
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
Bytes profile(const std::vector<TagSpec>& tags, const char* space = "RGB ", int64_t count = -1) {
  Bytes b(128, 0);
  const char* s = space;
  std::copy(s, s + 4, b.begin() + 16);
  put32(b, count >= 0 ? static_cast<uint32_t>(count) : static_cast<uint32_t>(tags.size()));
  size_t data_at = b.size() + 12 * tags.size();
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

std::vector<TagSpec> matrix_tags(Bytes red_curve, Bytes green_curve, Bytes blue_curve) {
  return {{"rXYZ", xyz(0.4360, 0.2225, 0.0139)}, {"gXYZ", xyz(0.3851, 0.7169, 0.0971)},
          {"bXYZ", xyz(0.1431, 0.0606, 0.7141)}, {"rTRC", std::move(red_curve)},
          {"gTRC", std::move(green_curve)},      {"bTRC", std::move(blue_curve)}};
}

TEST(IccProfileTest, ReadsMatrixAndCurves) {
  QvColorSpaceDef def = init_color_space_def(kColorFamilyIccBased, 3);
  read_icc_rgb_profile(profile(matrix_tags(curv({}), curv({0x0233}), curv({0, 0x8000, 0xFFFF}))), def);
  ASSERT_EQ(def.has_icc_matrix, 1);
  EXPECT_EQ(def.family, kColorFamilyIccBased);
  EXPECT_EQ(def.components, 3);
  // Rows X, Y, Z; the colorants are its columns.
  EXPECT_NEAR(def.icc_matrix[0], 0.4360, 1e-4);
  EXPECT_NEAR(def.icc_matrix[1], 0.3851, 1e-4);
  EXPECT_NEAR(def.icc_matrix[3], 0.2225, 1e-4);
  EXPECT_NEAR(def.icc_matrix[8], 0.7141, 1e-4);
  EXPECT_EQ(def.red_curve.kind, 0);
  EXPECT_EQ(def.green_curve.kind, 1);
  EXPECT_FLOAT_EQ(def.green_curve.gamma, 0x233 / 256.0f);
  ASSERT_EQ(def.blue_curve.kind, 2);
  ASSERT_EQ(def.blue_curve.table->size(), 3u);
  EXPECT_FLOAT_EQ((*def.blue_curve.table)[1], 0x8000 / 65535.0f);

  QvColorSpaceDef with_para = init_color_space_def(kColorFamilyIccBased, 3);
  read_icc_rgb_profile(profile(matrix_tags(para(0, 2.4), para(0, 0), para(0, 1.8))), with_para);
  ASSERT_EQ(with_para.has_icc_matrix, 1);
  EXPECT_EQ(with_para.red_curve.kind, 1);
  EXPECT_NEAR(with_para.red_curve.gamma, 2.4, 1e-4);
  EXPECT_FLOAT_EQ(with_para.green_curve.gamma, 1.0f);
}

TEST(IccProfileTest, ProfilesThatDoNotReadChangeNothing) {
  std::vector<TagSpec> missing_tag = matrix_tags(curv({}), curv({}), curv({}));
  missing_tag.pop_back();
  std::vector<TagSpec> past_end = matrix_tags(curv({}), curv({}), curv({}));
  past_end[0].offset = 100000;
  std::vector<TagSpec> size_past_end = matrix_tags(curv({}), curv({}), curv({}));
  size_past_end[5].size = 1000;
  // Offset + size wraps to a small number in 32 bits.
  std::vector<TagSpec> wrapping = matrix_tags(curv({}), curv({}), curv({}));
  wrapping[1].offset = 0xFFFFFFF0;
  wrapping[1].size = 0x20;
  std::vector<TagSpec> huge_curve = matrix_tags(curv({}), curv({1, 2}, 0xFFFFFFFF), curv({}));
  std::vector<TagSpec> para_type_3 = matrix_tags(para(3, 2.4), curv({}), curv({}));
  std::vector<TagSpec> lut = matrix_tags(curv({}), curv({}), curv({}));
  put_text(lut[3].data, "mft2");
  lut[3].data.erase(lut[3].data.begin() + 12, lut[3].data.end());
  lut[3].data.erase(lut[3].data.begin(), lut[3].data.begin() + 4);
  std::vector<TagSpec> short_xyz = matrix_tags(curv({}), curv({}), curv({}));
  short_xyz[2].data.resize(16);
  // One gamma entry whose two bytes would lie past the tag and the profile.
  std::vector<TagSpec> cut_gamma = matrix_tags(curv({}), curv({}), curv({0x0100}));
  cut_gamma[5].data.resize(12);

  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"missing tag", profile(missing_tag)},
      {"offset past end", profile(past_end)},
      {"size past end", profile(size_past_end)},
      {"offset and size wrap", profile(wrapping)},
      {"curve count 2^32-1", profile(huge_curve)},
      {"para of type 3", profile(para_type_3)},
      {"lut curve type", profile(lut)},
      {"short XYZ", profile(short_xyz)},
      {"gamma past the tag", profile(cut_gamma)},
      {"CMYK profile", profile(matrix_tags(curv({}), curv({}), curv({})), "CMYK")},
      {"header only", Bytes(131, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QvColorSpaceDef def = init_color_space_def(kColorFamilyIccBased, 3);
    read_icc_rgb_profile(c.bytes, def);
    EXPECT_EQ(def.has_icc_matrix, 0);
    EXPECT_EQ(def.family, kColorFamilyIccBased);
    EXPECT_EQ(def.red_curve.kind, 0);
    EXPECT_EQ(def.icc_matrix[1], 0.0f);
  }
}

TEST(IccProfileTest, TagTable) {
  // A count of 2^32-1 reads the entries that fit; a later entry replaces an earlier one.
  std::vector<TagSpec> tags = matrix_tags(curv({}), curv({}), curv({}));
  tags.insert(tags.begin(), TagSpec{"rTRC", Bytes{'j', 'u', 'n', 'k'}});
  QvColorSpaceDef def;
  read_icc_rgb_profile(profile(tags, "RGB ", 0xFFFFFFFF), def);
  EXPECT_EQ(def.has_icc_matrix, 1);

  std::vector<TagSpec> junk_last = matrix_tags(curv({}), curv({}), curv({}));
  junk_last.push_back(TagSpec{"rTRC", xyz(1, 1, 1)});
  QvColorSpaceDef replaced;
  read_icc_rgb_profile(profile(junk_last), replaced);
  EXPECT_EQ(replaced.has_icc_matrix, 0);
}

TEST(IccProfileTest, SystemSrgbProfileGivesSrgbPrimaries) {
  const char* path = "/usr/share/color/icc/sRGB.icc";  // icc-profiles-free
  std::ifstream in(path, std::ios::binary);
  if (!in) GTEST_SKIP() << path << " is not installed";
  const Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  QvColorSpaceDef def = init_color_space_def(kColorFamilyIccBased, 3);
  read_icc_rgb_profile(bytes, def);
  ASSERT_EQ(def.has_icc_matrix, 1);
  const struct {
    float r, g, b;
    uint32_t rgb;
  } cases[] = {{1, 0, 0, 0xFF0000}, {0, 1, 0, 0x00FF00}, {0, 0, 1, 0x0000FF},
               {1, 1, 1, 0xFFFFFF}, {0, 0, 0, 0x000000}, {0.5f, 0.5f, 0.5f, 0x808080}};
  for (const auto& c : cases) {
    const float x[] = {c.r, c.g, c.b};
    uint32_t color = 0x123456;
    ASSERT_TRUE(components_to_rgb(kColorFamilyIccBased, x, def, color));
    for (int shift : {16, 8, 0}) {
      EXPECT_NEAR(static_cast<int>((color >> shift) & 0xFF), static_cast<int>((c.rgb >> shift) & 0xFF), 2)
          << std::hex << c.rgb << " gave " << color;
    }
  }
}

}  // namespace
}  // namespace QvExtract
