/*
 * Checks how read_icc_rgb_profile fills a QvColorSpaceDef from an RGB matrix/TRC profile built by
 * icc_builder.h: the three XYZ colorant tags become a 3×3 matrix and each TRC tag becomes a curve
 * of kind 0, 1 (one gamma) or 2 (a table). Profiles with a missing, overlapping, oversized,
 * wrongly typed or cut-short tag, a non-RGB space or a truncated header must leave the def as
 * init_color_space_def made it, while allocating little. A real installed sRGB profile is then run
 * through components_to_rgb and must reproduce the sRGB primaries, white, black and mid-grey.
 */
#include "engine/resources/icc_profile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/resources/color_evaluation.h"
#include "tests/cpp/document/allocation_meter.h"
#include "tests/cpp/resources/icc_builder.h"

namespace QvExtract {
namespace {

using testing::Bytes;
using testing::curv;
using testing::matrix_tags;
using testing::para;
using testing::profile;
using testing::put_text;
using testing::TagSpec;
using testing::xyz;

TEST(IccProfileTest, ReadsMatrixAndCurves) {
  QvColorSpaceDef def = init_color_space_def(kColorFamilyIccBased, 3);
  // An empty curv gives kind 0, a one-entry curv gives kind 1 with the entry as an 8.8 fixed gamma
  // (0x0233 / 256 ≈ 2.199), and a three-entry curv gives kind 2 with entries scaled by 65535
  // (0x8000 gives ≈ 0.50001).
  read_icc_rgb_profile(profile(matrix_tags(curv({}), curv({0x0233}), curv({0, 0x8000, 0xFFFF}))), def);
  ASSERT_EQ(def.has_icc_matrix, 1);
  EXPECT_EQ(def.family, kColorFamilyIccBased);
  EXPECT_EQ(def.components, 3);
  // Rows X, Y, Z; the colorants are its columns.
  EXPECT_NEAR(def.icc_matrix[0], 0.4360, 1e-4);
  // Index 1 is row X, column green (gXYZ's X), index 3 is row Y, column red (rXYZ's Y) and index 8
  // is row Z, column blue, so the matrix is stored row by row.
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
  // Parametric curves of function type 0 give kind 1 with the gamma read from the s15.16 field.
  read_icc_rgb_profile(profile(matrix_tags(para(0, 2.4), para(0, 0), para(0, 1.8))), with_para);
  ASSERT_EQ(with_para.has_icc_matrix, 1);
  EXPECT_EQ(with_para.red_curve.kind, 1);
  EXPECT_NEAR(with_para.red_curve.gamma, 2.4, 1e-4);
  // A para gamma of zero reads as 1.
  EXPECT_FLOAT_EQ(with_para.green_curve.gamma, 1.0f);
}

TEST(IccProfileTest, ProfilesThatDoNotReadChangeNothing) {
  std::vector<TagSpec> missing_tag = matrix_tags(curv({}), curv({}), curv({}));
  // Drops bTRC, the last of the six tags.
  missing_tag.pop_back();
  std::vector<TagSpec> past_end = matrix_tags(curv({}), curv({}), curv({}));
  past_end[0].offset = 100000;
  std::vector<TagSpec> size_past_end = matrix_tags(curv({}), curv({}), curv({}));
  size_past_end[5].size = 1000;
  // Offset + size wraps to a small number in 32 bits.
  std::vector<TagSpec> wrapping = matrix_tags(curv({}), curv({}), curv({}));
  wrapping[1].offset = 0xFFFFFFF0;
  wrapping[1].size = 0x20;
  // The curve claims 2^32-1 entries but carries only two.
  std::vector<TagSpec> huge_curve = matrix_tags(curv({}), curv({1, 2}, 0xFFFFFFFF), curv({}));
  std::vector<TagSpec> para_type_3 = matrix_tags(para(3, 2.4), curv({}), curv({}));
  std::vector<TagSpec> lut = matrix_tags(curv({}), curv({}), curv({}));
  put_text(lut[3].data, "mft2");
  lut[3].data.erase(lut[3].data.begin() + 12, lut[3].data.end());
  lut[3].data.erase(lut[3].data.begin(), lut[3].data.begin() + 4);
  std::vector<TagSpec> short_xyz = matrix_tags(curv({}), curv({}), curv({}));
  // 16 bytes keep the signature, reserved field, X and Y but leave out Z.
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
    // Counts and offsets that wrap must not turn into a table of billions of entries.
    uint64_t allocated = 0;
    {
      // The meter counts the bytes allocated while it is in scope, and is constructed with a cap
      // of 64 MiB (64 << 20).
      const testing::AllocationMeter meter(uint64_t{64} << 20);
      read_icc_rgb_profile(c.bytes, def);
      allocated = meter.allocated();
    }
    // 4096 bytes is far below what any wrapped count or offset would ask for, so a table sized
    // from such a value would fail here.
    EXPECT_LT(allocated, 4096u);
    // These four checks hold only if the reader wrote none of the matrix, curves or family for a
    // profile it rejects.
    EXPECT_EQ(def.has_icc_matrix, 0);
    EXPECT_EQ(def.family, kColorFamilyIccBased);
    EXPECT_EQ(def.red_curve.kind, 0);
    EXPECT_EQ(def.icc_matrix[1], 0.0f);
  }
}

TEST(IccProfileTest, TagTable) {
  // A count of 2^32-1 reads the entries that fit; a later entry replaces an earlier one.
  std::vector<TagSpec> tags = matrix_tags(curv({}), curv({}), curv({}));
  // The junk rTRC comes first in the table, so the good rTRC later in the table must replace it.
  tags.insert(tags.begin(), TagSpec{"rTRC", Bytes{'j', 'u', 'n', 'k'}});
  // Default-constructed rather than from init_color_space_def, so the read has to set the fields
  // itself.
  QvColorSpaceDef def;
  // A count of 0xFFFFFFFF makes the header claim far more entries than the profile holds.
  read_icc_rgb_profile(profile(tags, "RGB ", 0xFFFFFFFF), def);
  EXPECT_EQ(def.has_icc_matrix, 1);

  std::vector<TagSpec> junk_last = matrix_tags(curv({}), curv({}), curv({}));
  // Here the later rTRC is an XYZ tag, so it replaces the good curve and the profile no longer
  // reads.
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
    // Seeded with a colour none of the cases expects, so a call that returned true without writing
    // would fail.
    uint32_t color = 0x123456;
    ASSERT_TRUE(components_to_rgb(kColorFamilyIccBased, x, def, color));
    for (int shift : {16, 8, 0}) {
      // A tolerance of 2 per channel leaves room for rounding; mid-grey 0.5 should land near 0x80.
      EXPECT_NEAR(static_cast<int>((color >> shift) & 0xFF), static_cast<int>((c.rgb >> shift) & 0xFF), 2)
          << std::hex << c.rgb << " gave " << color;
    }
  }
}

}  // namespace
}  // namespace QvExtract
