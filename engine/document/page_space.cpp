#include "engine/document/page_space.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace QvExtract {

namespace {

// Each product and sum rounded to single precision on its own.
std::array<float, 2> map_point(const std::array<float, 6>& m, float x, float y) {
  const float mapped_x = m[0] * x + m[2] * y;
  const float mapped_y = m[1] * x + m[3] * y;
  return {mapped_x + m[4], mapped_y + m[5]};
}

}  // namespace

std::array<std::array<float, 2>, 4> box_corners(const Rect& r) {
  return {{{r.x0, r.y0}, {r.x1, r.y0}, {r.x0, r.y1}, {r.x1, r.y1}}};
}

Rect visible_page_box(const QvPageGeometry& g) {
  const Rect v{std::max(g.media_box.x0, g.crop_box.x0), std::max(g.media_box.y0, g.crop_box.y0),
               std::min(g.media_box.x1, g.crop_box.x1), std::min(g.media_box.y1, g.crop_box.y1)};
  if (v.x1 - v.x0 < 1 || v.y1 - v.y0 < 1) return {0, 0, 1, 1};
  return v;
}

int snapped_rotation(int rotate) {
  int r = rotate % 360;
  if (r < 0) r += 360;
  const int snapped = (r + 45) / 90 * 90;
  return snapped == 360 ? 0 : snapped;
}

QvRotationSinCos rotation_sin_cos(int snapped_rotation) {
  const float phi = static_cast<float>(snapped_rotation) * -3.1415927f / 180.0f;
  return {std::sin(phi), std::cos(phi)};
}

std::array<float, 6> top_down_page_matrix(const QvPageGeometry& geometry) {
  const QvRotationSinCos r = rotation_sin_cos(snapped_rotation(geometry.rotate));
  std::array<float, 6> m{r.cos, -r.sin, -r.sin, -r.cos, 0, 0};
  float min_x = std::numeric_limits<float>::infinity();
  float min_y = min_x;
  for (const auto& [x, y] : box_corners(visible_page_box(geometry))) {
    const auto [mx, my] = map_point(m, x, y);
    min_x = std::min(min_x, mx);
    min_y = std::min(min_y, my);
  }
  m[4] = 0 - min_x;
  m[5] = 0 - min_y;
  return m;
}

QvPageExtent page_extent(const QvPageGeometry& geometry, const std::array<float, 6>& matrix) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  float min_x = kInf, max_x = -kInf, min_y = kInf, max_y = -kInf;
  for (const auto& [x, y] : box_corners(geometry.crop_box)) {
    const auto [mx, my] = map_point(matrix, x, y);
    min_x = std::min(min_x, mx);
    max_x = std::max(max_x, mx);
    min_y = std::min(min_y, my);
    max_y = std::max(max_y, my);
  }
  const float width = max_x - min_x, height = max_y - min_y;
  return {width > 0 ? width : 0, height > 0 ? height : 0};
}

}  // namespace QvExtract
