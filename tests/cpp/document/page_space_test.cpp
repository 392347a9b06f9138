/*
 * Tests the helpers that turn a page's two boxes and its rotation into float matrices and sizes.
 * snapped_rotation reduces any int rotation to 0, 90, 180 or 270. top_down_page_matrix maps user
 * space so y grows downward from the visible box's top-left corner, and page_extent reads the
 * displayed size through that matrix. crop_box_page_matrix and its inverse place the CropBox
 * alone, and fused_page_extent sizes the page another way. visible_page_box and mapped_bounds give
 * the boxes used along the way.
 */
#include "engine/document/page_space.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

namespace QvExtract {
namespace {

// A letter page: both boxes span 612 by 792 units from the origin, with the given rotation.
QvPageGeometry letter(int rotate) { return {{0, 0, 612, 792}, {0, 0, 612, 792}, rotate}; }

// Applies a six-entry matrix [a b c d e f] as x' = a*x + c*y + e and y' = b*x + d*y + f; with the
// upright letter matrix {1, 0, 0, -1, 0, 792}, (72, 720) goes to (72, 72).
std::array<float, 2> map(const std::array<float, 6>& m, float x, float y) {
  return {m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]};
}

TEST(PageSpaceTest, SnappedRotation) {
  // Rotations snap to the nearest quarter turn, with halfway values going up (45 to 90, 225 to
  // 270), then wrap into 0 to 270: 315 rounds to 360 and wraps to 0, and -90 becomes 270. The int
  // extremes check that snapping neither overflows nor leaves that range.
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
  // Only the upright matrix is compared exactly; its translation of 792 sends the page top (y =
  // 792) to 0.
  EXPECT_EQ(top_down_page_matrix(letter(0)), (std::array<float, 6>{1, 0, 0, -1, 0, 792}));
}

TEST(PageSpaceTest, PointsAndExtent) {
  struct Case {
    const char* name;
    QvPageGeometry geometry;
    std::array<float, 2> point;  // where (72, 720) goes
    QvPageExtent extent;
  };
  // Rotations 44, 45 and 315 act as 0, 90 and 0. In "cropped" the origin is the CropBox's top-left
  // (100, 400), so (72, 720) goes to (72 - 100, 400 - 720) = (-28, -320). In the later crops the
  // visible box falls back to {0, 0, 1, 1}, giving (72, 1 - 720) = (72, -719), while the extent
  // stays the CropBox's.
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
    // EXPECT_FLOAT_EQ allows a few units in the last place, so rotated results such as 72.00003
    // need only be near.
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
  // The visible box is the CropBox clipped to the first box: an x1 of 700 is cut to 612.
  EXPECT_EQ(box({{0, 0, 612, 792}, {100, 50, 700, 300}, 0}), (std::array<float, 4>{100, 50, 612, 300}));
  // A clipped box under one unit wide, as at 0.99 here, or an empty one, as two lines below, comes
  // out as {0, 0, 1, 1}.
  EXPECT_EQ(box({{0, 0, 612, 792}, {0, 0, 0.99f, 792}, 0}), (std::array<float, 4>{0, 0, 1, 1}));
  EXPECT_EQ(box({{0, 0, 612, 792}, {0, 0, 1, 1}, 0}), (std::array<float, 4>{0, 0, 1, 1}));
  EXPECT_EQ(box({{0, 0, 612, 792}, {700, 0, 800, 792}, 0}), (std::array<float, 4>{0, 0, 1, 1}));
}

// Insertion's matrix turns the CropBox alone: the corner shown at the top left goes to the
// origin, the opposite one to the displayed width and height, and the inverse brings it back.
TEST(PageSpaceTest, CropBoxMatrix) {
  struct Case {
    int rotate;
    Rect crop;
    float top_left_x, top_left_y;  // the user-space corner shown at the top left
    float width, height;           // of the page as displayed
  };
  const Rect letter_box{0, 0, 612, 792};
  const Case cases[] = {
      {0, letter_box, 0, 792, 612, 792},     {90, letter_box, 0, 0, 792, 612},     {180, letter_box, 612, 0, 612, 792},
      {270, letter_box, 612, 792, 792, 612}, {-90, letter_box, 612, 792, 792, 612}, {45, letter_box, 0, 0, 792, 612},
      {450, letter_box, 0, 0, 792, 612},     {0, {100, 200, 400, 500}, 100, 500, 300, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rotate);
    const QvPageGeometry geometry{c.crop, c.crop, c.rotate};
    const QvMatrix m = crop_box_page_matrix(geometry);
    const auto origin = transform_point(m, c.top_left_x, c.top_left_y);
    EXPECT_NEAR(origin[0], 0, 1e-3);
    EXPECT_NEAR(origin[1], 0, 1e-3);
    // On each axis the far corner takes the CropBox edge the top-left corner does not. At rotate
    // 90 the top-left is (0, 0), so the far corner is (612, 792), which must land at (792, 612).
    const float far_x = c.top_left_x == c.crop.x0 ? c.crop.x1 : c.crop.x0;
    const float far_y = c.top_left_y == c.crop.y0 ? c.crop.y1 : c.crop.y0;
    const auto corner = transform_point(m, far_x, far_y);
    EXPECT_NEAR(corner[0], c.width, 1e-3);
    EXPECT_NEAR(corner[1], c.height, 1e-3);
    // Mapping the far corner back through crop_box_page_inverse must give its user-space position
    // within 1e-3.
    const auto back = transform_point(crop_box_page_inverse(geometry), corner[0], corner[1]);
    EXPECT_NEAR(back[0], far_x, 1e-3);
    EXPECT_NEAR(back[1], far_y, 1e-3);
  }
  // A matrix whose first four entries are zero has determinant zero, so invert_matrix gives no
  // inverse.
  EXPECT_FALSE(invert_matrix({0, 0, 0, 0, 5, 6}));
}

// Where the variants part: the visible box or the CropBox places the page, and rounding each
// product or one fused multiply-add per coordinate sizes it.
TEST(PageSpaceTest, VariantsSideBySide) {
  struct Case {
    const char* name;
    QvPageGeometry geometry;
    std::array<float, 2> top_down_translation;  // top_down_page_matrix: the visible box placed
    std::array<float, 2> crop_box_translation;  // crop_box_page_matrix: the CropBox placed
    QvPageExtent extent;                        // page_extent through top_down_page_matrix
    QvPageExtent fused_extent;                  // fused_page_extent, as page_rect reports it
  };
  // A quarter-turned page some 26.7 million units along x, where neighbouring floats lie 2 apart.
  const QvPageGeometry far_off{{26717212, -1.97210646f, 27797086, -0.929207921f},
                               {26717212, -1.97210646f, 27797086, -0.929207921f},
                               90};
  const Case cases[] = {
      {"upright letter", letter(0), {0, 792}, {-0.0f, 792}, {612, 792}, {612, 792}},
      {"quarter turn", letter(90), {2.67513697e-05f, 0}, {2.67513697e-05f, -0.0f}, {792, 612.000061f}, {792, 612.000061f}},
      {"half turn", letter(180), {612.000061f, 5.35027393e-05f}, {612.000061f, 5.35027393e-05f},
       {612.000061f, 792.000061f}, {612.000061f, 792.000061f}},
      {"CropBox past the MediaBox", {{0, 0, 612, 792}, {-100, 0, 612, 900}, 0}, {0, 792}, {100, 900}, {712, 900},
       {712, 900}},
      // Far from the origin the fused sums round differently.
      {"a page ten million units off", far_off, {3.18715572f, -26717212}, {3.18715572f, -26717212},
       {1.09010124f, 1079874}, {1.09010148f, 1079874}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QvMatrix top_down = top_down_page_matrix(c.geometry);
    const QvMatrix crop = crop_box_page_matrix(c.geometry);
    EXPECT_EQ((std::array<float, 2>{top_down[4], top_down[5]}), c.top_down_translation);
    EXPECT_EQ((std::array<float, 2>{crop[4], crop[5]}), c.crop_box_translation);
    // EXPECT_EQ counts -0.0 equal to 0.0, so the sign bits are compared on their own to hold the
    // -0.0 the first two cases expect.
    EXPECT_EQ(std::signbit(crop[4]), std::signbit(c.crop_box_translation[0]));
    EXPECT_EQ(std::signbit(crop[5]), std::signbit(c.crop_box_translation[1]));
    // Extents are compared exactly, since the far-off case tells the two routines apart only in
    // the width's last digits (1.09010124 against 1.09010148).
    const QvPageExtent extent = page_extent(c.geometry, top_down);
    EXPECT_EQ(extent.width, c.extent.width);
    EXPECT_EQ(extent.height, c.extent.height);
    const QvPageExtent fused = fused_page_extent(c.geometry);
    EXPECT_EQ(fused.width, c.fused_extent.width);
    EXPECT_EQ(fused.height, c.fused_extent.height);
  }
}

TEST(PageSpaceTest, MappedBounds) {
  // The matrix sends (x, y) to (10 - y, x + 20). The corners of {1, 2, 3, 5} land at x 8 or 5 and
  // y 21 or 23, so their bounds are {5, 21, 8, 23}.
  const Rect r = mapped_bounds({0, 1, -1, 0, 10, 20}, {1, 2, 3, 5});
  EXPECT_EQ((std::array<float, 4>{r.x0, r.y0, r.x1, r.y1}), (std::array<float, 4>{5, 21, 8, 23}));
}

}  // namespace
}  // namespace QvExtract
