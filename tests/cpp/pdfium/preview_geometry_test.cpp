/*
 * Table tests for the preview geometry: preview_pixel_size turns a page size in points and a scale
 * into a pixel size or refuses it, and preview_crop maps a clip rectangle into a pixel rectangle
 * within that bitmap. Sizes round half away from zero and never fall below one pixel. Crops round
 * outward and are clamped to the bitmap.
 */
#include "pdfium/preview_geometry.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace quorvex {
namespace {

struct SizeCase {
  const char* name;
  float width, height, scale;
  int expected_width, expected_height;  // -1: refused
};

TEST(PreviewPixelSize, Table) {
  const float kHuge = std::numeric_limits<float>::max();
  // A4 at 300 dpi: 595.276 x 4.1666665 is about 2480.3 and 841.89 x 4.1666665 about 3507.9, giving
  // 2480 x 3508. At 4 bytes per pixel, 1048576 x 512 is exactly 2^31 bytes and is refused, while
  // 511 rows stay below.
  const SizeCase cases[] = {
      {"letter", 612, 792, 1, 612, 792},
      {"half", 612, 792, 0.5f, 306, 396},
      {"half-away-from-zero", 1.5f, 2.5f, 1, 2, 3},
      {"below-half", 10.4f, 0.2f, 1, 10, 1},
      {"empty-page", 0, -5, 1, 1, 1},
      {"a4-at-300-dpi", 595.276f, 841.89f, 4.1666665f, 2480, 3508},
      {"at-the-cap", 1048576, 511, 1, 1048576, 511},
      {"past-the-cap", 1048576, 512, 1, -1, -1},
      {"side-past-int", 3e9f, 1, 1, -1, -1},
      {"overflow-to-infinity", kHuge, 10, 2, -1, -1},
      {"nan-page", std::nanf(""), 10, 1, -1, -1},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto size = preview_pixel_size(c.width, c.height, c.scale);
    if (c.expected_width < 0) {
      EXPECT_FALSE(size.has_value());
      continue;
    }
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->width, c.expected_width);
    EXPECT_EQ(size->height, c.expected_height);
  }
}

struct CropCase {
  const char* name;
  std::array<float, 4> clip;
  float scale;
  PixelRect expected;
};

// In the worked example at scale 2, x 100.2..200.7 becomes floor 200 to ceil 402. A clip left of
// or above the page widens to one pixel at 0, but at the right or bottom edge the rectangle stays
// empty.
TEST(PreviewCrop, Table) {
  const CropCase cases[] = {
      {"worked-example", {100.2f, 50, 200.7f, 80}, 2, {200, 100, 402, 160}},
      {"corners-swapped", {200.7f, 80, 100.2f, 50}, 2, {200, 100, 402, 160}},
      {"whole-page", {0, 0, 612, 792}, 1, {0, 0, 612, 792}},
      {"larger-than-page", {-10, -10, 1000, 1000}, 1, {0, 0, 612, 792}},
      {"left-of-page", {-50, 10, -10, 20}, 1, {0, 10, 1, 20}},
      {"above-page", {10, -50, 20, -10}, 1, {10, 0, 20, 1}},
      {"right-edge", {612, 0, 700, 10}, 1, {612, 0, 612, 10}},
      {"below-page", {0, 800, 10, 900}, 1, {0, 792, 10, 792}},
      {"zero-width", {30, 30, 30, 40}, 1, {30, 30, 31, 40}},
  };
  for (const CropCase& c : cases) {
    SCOPED_TRACE(c.name);
    const PixelSize bitmap = *preview_pixel_size(612, 792, c.scale);
    const PixelRect r = preview_crop(c.clip, 612, 792, c.scale, bitmap);
    EXPECT_EQ(r.x0, c.expected.x0);
    EXPECT_EQ(r.y0, c.expected.y0);
    EXPECT_EQ(r.x1, c.expected.x1);
    EXPECT_EQ(r.y1, c.expected.y1);
  }
}

}  // namespace
}  // namespace quorvex
