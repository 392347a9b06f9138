/*
 * Carries boxes, quads and directions through a page matrix, and orders boxes for reading. map_box
 * maps all four corners and takes their bounds, so a rotating or flipping matrix still yields x0
 * <= x1 and y0 <= y1. reading_order_less compares the mapped bottoms, then the mapped lefts.
 */
#include "engine/text/top_down_mapping.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/text/text_page.h"

namespace QvExtract {
namespace {

struct Edges {
  float bottom;
  float left;
};

// NaN sorts as +infinity, so that the comparison stays a strict weak order.
float sort_key(float v) { return std::isnan(v) ? std::numeric_limits<float>::infinity() : v; }

Edges mapped_edges(const QvMatrix& matrix, const std::array<float, 4>& box) {
  const std::array<float, 4> mapped = map_box(matrix, box);
  // The bottom is the largest mapped y. A NaN edge becomes infinity, so such boxes sort last.
  return {sort_key(mapped[3]), sort_key(mapped[0])};
}

}  // namespace

std::array<float, 4> map_box(const QvMatrix& matrix, const std::array<float, 4>& box) {
  const std::array<float, 2> corners[4] = {transform_point(matrix, box[0], box[1]),
                                           transform_point(matrix, box[2], box[1]),
                                           transform_point(matrix, box[0], box[3]),
                                           transform_point(matrix, box[2], box[3])};
  // Seeding with the first corner makes the loop need no infinite start values.
  std::array<float, 4> out{corners[0][0], corners[0][1], corners[0][0], corners[0][1]};
  for (const auto& [x, y] : corners) {
    out[0] = std::min(out[0], x);
    out[1] = std::min(out[1], y);
    out[2] = std::max(out[2], x);
    out[3] = std::max(out[3], y);
  }
  return out;
}

std::array<float, 4> map_quad(const QvMatrix& matrix, const std::array<float, 8>& quad) {
  return map_box(matrix, quad_bounds(quad));
}

std::array<float, 2> map_direction(const QvMatrix& matrix, const std::array<float, 2>& direction) {
  const std::array<float, 2> tip = transform_point(matrix, direction[0], direction[1]);
  // Subtracting the mapped origin drops the translation. Under a pure shift by (5, 5), (1, 0)
  // stays (1, 0).
  const std::array<float, 2> origin = transform_point(matrix, 0, 0);
  return {tip[0] - origin[0], tip[1] - origin[1]};
}

bool reading_order_less(const std::array<float, 4>& a, const std::array<float, 4>& b, const QvMatrix& matrix) {
  const Edges ea = mapped_edges(matrix, a);
  const Edges eb = mapped_edges(matrix, b);
  // With bottoms 10 and 20, the box at 10 comes first. Only on equal bottoms does the left edge
  // decide.
  if (ea.bottom != eb.bottom) return ea.bottom < eb.bottom;
  return ea.left < eb.left;
}

}  // namespace QvExtract
