/*
 * Maps PDF page boxes into a top-down space. snapped_rotation reduces /Rotate to a quarter turn,
 * rotation_sin_cos gives its sine and cosine, and turned builds the linear part that rotates the
 * box and negates y. The page matrices then add a translation equal to minus the least turned
 * corner, so the box starts at the origin: top_down_page_matrix uses the visible box,
 * crop_box_page_matrix the CropBox. The extents map the CropBox's corners and take the greatest
 * minus the least coordinate, clamped at zero. fused_page_extent repeats these steps inline with
 * fused multiply-adds instead of building a matrix.
 */
#include "engine/document/page_space.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace QvExtract {

namespace {

// Each product and sum rounded to single precision on its own.
std::array<float, 2> map_point(const QvMatrix& m, float x, float y) {
  const float mapped_x = m[0] * x + m[2] * y;
  const float mapped_y = m[1] * x + m[3] * y;
  // The translation is added only after the linear sum has been rounded, an order that
  // page_extent's results depend on.
  return {mapped_x + m[4], mapped_y + m[5]};
}

// The turn and flip of the snapped rotation, not yet placed.
QvMatrix turned(int rotate) {
  const QvRotationSinCos r = rotation_sin_cos(snapped_rotation(rotate));
  // For rotate 0, sin is 0, so the matrix is (1, -0, -0, -1): x is kept and y is negated, which
  // flips y to grow downward.
  return {r.cos, -r.sin, -r.sin, -r.cos, 0, 0};
}

// The least x and y of the box's corners turned by `m`, before any translation.
std::array<float, 2> least_turned(const QvMatrix& m, const Rect& box) {
  float min_x = std::numeric_limits<float>::infinity();
  float min_y = min_x;
  for (const auto& [x, y] : box_corners(box)) {
    min_x = std::min(min_x, m[0] * x + m[2] * y);
    min_y = std::min(min_y, m[1] * x + m[3] * y);
  }
  return {min_x, min_y};
}

QvPageExtent extent_of(float min_x, float max_x, float min_y, float max_y) {
  const float width = max_x - min_x, height = max_y - min_y;
  // A negative or NaN span fails the comparison and becomes 0.
  return {width > 0 ? width : 0, height > 0 ? height : 0};
}

}  // namespace

std::array<std::array<float, 2>, 4> box_corners(const Rect& r) {
  return {{{r.x0, r.y0}, {r.x1, r.y0}, {r.x0, r.y1}, {r.x1, r.y1}}};
}

Rect visible_page_box(const QvPageGeometry& g) {
  const Rect v{std::max(g.media_box.x0, g.crop_box.x0), std::max(g.media_box.y0, g.crop_box.y0),
               std::min(g.media_box.x1, g.crop_box.x1), std::min(g.media_box.y1, g.crop_box.y1)};
  // A sliver, or a box whose x1 or y1 is below its x0 or y0, is replaced so the page keeps a
  // one-unit extent.
  if (v.x1 - v.x0 < 1 || v.y1 - v.y0 < 1) return {0, 0, 1, 1};
  return v;
}

int snapped_rotation(int rotate) {
  // The % operator keeps the sign of rotate, so -90 % 360 is -90, which is raised to 270 here.
  int r = rotate % 360;
  if (r < 0) r += 360;
  // Rounds half up: 44 gives 0, 45 gives 90, and 315 gives 360, which is folded to 0 below.
  const int snapped = (r + 45) / 90 * 90;
  return snapped == 360 ? 0 : snapped;
}

QvRotationSinCos rotation_sin_cos(int snapped_rotation) {
  const float phi = static_cast<float>(snapped_rotation) * -3.1415927f / 180.0f;
  return {std::sin(phi), std::cos(phi)};
}

QvMatrix top_down_page_matrix(const QvPageGeometry& geometry) {
  QvMatrix m = turned(geometry.rotate);
  const auto [min_x, min_y] = least_turned(m, visible_page_box(geometry));
  // Writing 0 - min_x yields +0 when min_x is 0, where crop_box_page_matrix's negation yields -0.
  // Example: rotate 0 on a (0, 0, 612, 792) box gives a least y of -792, so f is 792 and y maps to
  // 792 - y.
  m[4] = 0 - min_x;
  m[5] = 0 - min_y;
  return m;
}

QvMatrix crop_box_page_matrix(const QvPageGeometry& geometry) {
  QvMatrix m = turned(geometry.rotate);
  const auto [min_x, min_y] = least_turned(m, geometry.crop_box);
  m[4] = -min_x;
  m[5] = -min_y;
  return m;
}

QvMatrix crop_box_page_inverse(const QvPageGeometry& geometry) {
  return invert_matrix(crop_box_page_matrix(geometry)).value_or(kIdentityMatrix);
}

QvPageExtent page_extent(const QvPageGeometry& geometry, const QvMatrix& matrix) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  float min_x = kInf, max_x = -kInf, min_y = kInf, max_y = -kInf;
  for (const auto& [x, y] : box_corners(geometry.crop_box)) {
    const auto [mx, my] = map_point(matrix, x, y);
    min_x = std::min(min_x, mx);
    max_x = std::max(max_x, mx);
    min_y = std::min(min_y, my);
    max_y = std::max(max_y, my);
  }
  return extent_of(min_x, max_x, min_y, max_y);
}

QvPageExtent fused_page_extent(const QvPageGeometry& geometry) {
  const QvRotationSinCos r = rotation_sin_cos(snapped_rotation(geometry.rotate));
  const auto turn = [&r](float x, float y) -> std::array<float, 2> {
    // fmaf rounds the x product only after adding it to the already rounded y product, so each
    // coordinate is rounded twice rather than three times.
    return {std::fmaf(r.cos, x, -(r.sin * y)), std::fmaf(-r.sin, x, -(r.cos * y))};
  };
  constexpr float kInf = std::numeric_limits<float>::infinity();
  float tx = kInf, ty = kInf;
  for (const auto& [x, y] : box_corners(visible_page_box(geometry))) {
    const auto [mx, my] = turn(x, y);
    tx = std::min(tx, mx);
    ty = std::min(ty, my);
  }
  // The translation comes from the visible box, as in top_down_page_matrix, while the extent below
  // is measured over the CropBox.
  tx = 0 - tx;
  ty = 0 - ty;
  float min_x = kInf, max_x = -kInf, min_y = kInf, max_y = -kInf;
  for (const auto& [x, y] : box_corners(geometry.crop_box)) {
    const auto [mx, my] = turn(x, y);
    min_x = std::min(min_x, mx + tx);
    max_x = std::max(max_x, mx + tx);
    min_y = std::min(min_y, my + ty);
    max_y = std::max(max_y, my + ty);
  }
  return extent_of(min_x, max_x, min_y, max_y);
}

Rect mapped_bounds(const QvMatrix& m, const Rect& box) {
  const std::array<float, 2> corners[] = {transform_point(m, box.x0, box.y0), transform_point(m, box.x0, box.y1),
                                          transform_point(m, box.x1, box.y0), transform_point(m, box.x1, box.y1)};
  // Seeded from the first corner rather than from infinities, so every bound is one of the
  // corners' own values.
  Rect bounds{corners[0][0], corners[0][1], corners[0][0], corners[0][1]};
  for (const auto& [x, y] : corners) {
    bounds.x0 = std::min(bounds.x0, x);
    bounds.y0 = std::min(bounds.y0, y);
    bounds.x1 = std::max(bounds.x1, x);
    bounds.y1 = std::max(bounds.y1, y);
  }
  return bounds;
}

}  // namespace QvExtract
