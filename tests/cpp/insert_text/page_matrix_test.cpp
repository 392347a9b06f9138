/*
 * Checks that PageDisplayMatrix maps PDF user space onto the page as displayed: y running down,
 * the displayed top-left corner at the origin, and rotation and crop box both applied.
 * InvertPageMatrix must undo it, and falls back to identity when the matrix cannot be inverted.
 */
#include "insert_text/page_matrix.h"

#include <gtest/gtest.h>

namespace Quorvex {
namespace {

using QvExtract::QvPageGeometry;
using QvExtract::Rect;

QvPageGeometry geometry(Rect crop, int rotate) {
  QvPageGeometry g;
  g.media_box = crop;
  g.crop_box = crop;
  g.rotate = rotate;
  return g;
}

TEST(PageMatrix, DisplayedTopLeftCornerIsTheOrigin) {
  struct Case {
    int rotate;
    Rect crop;
    float top_left_x, top_left_y;  // the user-space corner shown at the top left
    float width, height;           // of the page as displayed
  };
  const Rect letter{0, 0, 612, 792};
  // The table expects -90 to act as 270, and 45 and 450 to act as 90. The offset crop box must
  // also shift its own top-left corner (100, 500) to the origin.
  const Case cases[] = {
      {0, letter, 0, 792, 612, 792},        {90, letter, 0, 0, 792, 612},   {180, letter, 612, 0, 612, 792},
      {270, letter, 612, 792, 792, 612},    {-90, letter, 612, 792, 792, 612}, {45, letter, 0, 0, 792, 612},
      {450, letter, 0, 0, 792, 612},        {0, {100, 200, 400, 500}, 100, 500, 300, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rotate);
    const PageMatrix m = PageDisplayMatrix(geometry(c.crop, c.rotate));
    const PagePoint origin = ApplyPageMatrix(m, c.top_left_x, c.top_left_y);
    EXPECT_NEAR(origin.x, 0, 1e-3);
    EXPECT_NEAR(origin.y, 0, 1e-3);
    // The user-space corner opposite the top-left one lands at the displayed bottom right.
    const float far_x = c.top_left_x == c.crop.x0 ? c.crop.x1 : c.crop.x0;
    // With rotate 90 the top-left corner is (0, 0), so the far corner is (612, 792), and it must
    // land at (792, 612).
    const float far_y = c.top_left_y == c.crop.y0 ? c.crop.y1 : c.crop.y0;
    const PagePoint corner = ApplyPageMatrix(m, far_x, far_y);
    EXPECT_NEAR(corner.x, c.width, 1e-3);
    EXPECT_NEAR(corner.y, c.height, 1e-3);
    // The inverse brings top-down points back.
    const PagePoint back = ApplyPageMatrix(InvertPageMatrix(m), corner.x, corner.y);
    EXPECT_NEAR(back.x, far_x, 1e-3);
    EXPECT_NEAR(back.y, far_y, 1e-3);
  }
}

TEST(PageMatrix, SingularMatrixInvertsToIdentity) {
  // The linear part is all zero, so the determinant is zero; the expected result drops the 5, 6
  // translation as well.
  const PageMatrix inverse = InvertPageMatrix({0, 0, 0, 0, 5, 6});
  EXPECT_EQ(inverse, (PageMatrix{1, 0, 0, 1, 0, 0}));
}

}  // namespace
}  // namespace Quorvex
