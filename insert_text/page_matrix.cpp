/*
 * Builds the affine matrix from user space to the top-down, rotated display space of a page's
 * CropBox, and inverts and applies matrices in the same six-float layout.
 */
#include "insert_text/page_matrix.h"

#include <algorithm>
#include <cmath>

namespace Quorvex {
namespace {

// /Rotate brought into 0 to 359, then to the nearest multiple of 90 (45 goes up).
int snapped_rotation(int rotate) {
  long r = rotate;
  // Adds whole turns so r is never negative: -90 becomes 270.
  if (r < 0) r += 360 * (-r / 360 + 1);
  r %= 360;
  // Rounds to the nearest quarter turn: 315 gives 360, which is returned as 0.
  r = (r + 45) / 90 * 90;
  return r == 360 ? 0 : static_cast<int>(r);
}

}  // namespace

PageMatrix PageDisplayMatrix(const QvExtract::QvPageGeometry& geometry) {
  const float theta = -static_cast<float>(snapped_rotation(geometry.rotate)) * 3.14159265358979323846f / 180.0f;
  const float a = std::cos(theta), b = -std::sin(theta), c = -std::sin(theta), d = -std::cos(theta);
  const QvExtract::Rect& box = geometry.crop_box;
  float min_x = INFINITY, min_y = INFINITY;
  for (const auto& [x, y] : {std::array{box.x0, box.y0}, {box.x1, box.y0}, {box.x0, box.y1}, {box.x1, box.y1}}) {
    min_x = std::min(min_x, a * x + c * y);
    min_y = std::min(min_y, b * x + d * y);
  }
  // The offsets move the rotated CropBox's lowest corner to the origin: for CropBox 0 0 612 792
  // unrotated, y flips to -792..0, so f is 792 and (0, 792) maps to (0, 0).
  return {a, b, c, d, -min_x, -min_y};
}

PageMatrix InvertPageMatrix(const PageMatrix& m) {
  const auto [a, b, c, d, e, f] = m;
  const float det = a * d - b * c;
  if (det == 0) return {1, 0, 0, 1, 0, 0};
  return {d / det, -b / det, -c / det, a / det, (c * f - d * e) / det, (b * e - a * f) / det};
}

PagePoint ApplyPageMatrix(const PageMatrix& m, float x, float y) {
  return {m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]};
}

}  // namespace Quorvex
