#include "engine/document/page_space.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace QvExtract {
namespace {

QvPageGeometry letter(int rotate) { return {{0, 0, 612, 792}, {0, 0, 612, 792}, rotate}; }

std::array<float, 2> map(const std::array<float, 6>& m, float x, float y) {
  return {m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]};
}

TEST(PageSpaceTest, SnappedRotation) {
  const std::pair<int, int> cases[] = {{0, 0},     {44, 0},    {45, 90},   {134, 90},  {135, 180}, {315, 0},
                                       {-90, 270}, {-270, 90}, {360, 0},   {720, 0},   {-360, 0},  {359, 0},
                                       {225, 270}, {2147483647, 90}, {-2147483647 - 1, 270}};
  for (const auto& [rotate, expected] : cases) {
    SCOPED_TRACE(rotate);
    EXPECT_EQ(snapped_rotation(rotate), expected);
  }
}

// The single-precision entries are not snapped to 0 and ±1.
TEST(PageSpaceTest, MatrixEntries) {
  struct Case {
    int rotate;
    std::array<float, 4> abcd;
  };
  const Case cases[] = {
      {0, {1, 0, 0, -1}},
      {90, {-4.371139e-8f, 1, 1, 4.371139e-8f}},
      {180, {-1, -8.742278e-8f, -8.742278e-8f, 1}},
      {270, {1.192488e-8f, -1, -1, -1.192488e-8f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rotate);
    const std::array<float, 6> m = top_down_page_matrix(letter(c.rotate));
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(m[i], c.abcd[i]) << i;
  }
  EXPECT_EQ(top_down_page_matrix(letter(0)), (std::array<float, 6>{1, 0, 0, -1, 0, 792}));
}

TEST(PageSpaceTest, PointsAndExtent) {
  struct Case {
    const char* name;
    QvPageGeometry geometry;
    std::array<float, 2> point;  // where (72, 720) goes
    QvPageExtent extent;
  };
  const Case cases[] = {
      {"upright", letter(0), {72, 72}, {612, 792}},
      {"rotate 90", letter(90), {720, 72.00003f}, {792, 612.00006f}},
      {"rotate 270", letter(270), {72, 540}, {792, 612}},
      {"rotate -90", letter(-90), {72, 540}, {792, 612}},
      {"rotate 44", letter(44), {72, 72}, {612, 792}},
      {"rotate 45", letter(45), {720, 72.00003f}, {792, 612.00006f}},
      {"rotate 315", letter(315), {72, 72}, {612, 792}},
      // The visible box only places the origin; the extent is the CropBox's.
      {"cropped", {{0, 0, 612, 792}, {100, 100, 300, 400}, 0}, {-28, -320}, {200, 300}},
      {"crop below a unit", {{0, 0, 612, 792}, {10, 10, 10.5f, 10.5f}, 0}, {72, -719}, {0.5f, 0.5f}},
      {"crop outside the page", {{0, 0, 612, 792}, {700, 800, 900, 1000}, 0}, {72, -719}, {200, 200}},
      {"crop of no area", {{0, 0, 612, 792}, {50, 50, 50, 50}, 0}, {72, -719}, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::array<float, 6> m = top_down_page_matrix(c.geometry);
    const std::array<float, 2> p = map(m, 72, 720);
    EXPECT_FLOAT_EQ(p[0], c.point[0]);
    EXPECT_FLOAT_EQ(p[1], c.point[1]);
    const QvPageExtent extent = page_extent(c.geometry, m);
    EXPECT_FLOAT_EQ(extent.width, c.extent.width);
    EXPECT_FLOAT_EQ(extent.height, c.extent.height);
  }
}

TEST(PageSpaceTest, VisibleBox) {
  const auto box = [](const QvPageGeometry& g) {
    const Rect r = visible_page_box(g);
    return std::array<float, 4>{r.x0, r.y0, r.x1, r.y1};
  };
  EXPECT_EQ(box({{0, 0, 612, 792}, {100, 50, 700, 300}, 0}), (std::array<float, 4>{100, 50, 612, 300}));
  EXPECT_EQ(box({{0, 0, 612, 792}, {0, 0, 0.99f, 792}, 0}), (std::array<float, 4>{0, 0, 1, 1}));
  EXPECT_EQ(box({{0, 0, 612, 792}, {0, 0, 1, 1}, 0}), (std::array<float, 4>{0, 0, 1, 1}));
  EXPECT_EQ(box({{0, 0, 612, 792}, {700, 0, 800, 792}, 0}), (std::array<float, 4>{0, 0, 1, 1}));
}

}  // namespace
}  // namespace QvExtract
