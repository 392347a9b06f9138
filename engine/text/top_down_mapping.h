#pragma once
// Extracted geometry carried into the top-down page space through its matrix (single
// precision throughout), and the reading order of boxes there.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "engine/document/affine_matrix.h"

namespace QvExtract {

// (x0, y0, x1, y1): the bounds of the four mapped corners.
std::array<float, 4> map_box(const QvMatrix& matrix, const std::array<float, 4>& box);
// A character's quad: the bounds of its four points, mapped as a box.
std::array<float, 4> map_quad(const QvMatrix& matrix, const std::array<float, 8>& quad);
// The mapped point (dx, dy) minus the mapped origin, both mapped as points.
std::array<float, 2> map_direction(const QvMatrix& matrix, const std::array<float, 2>& direction);

// The order of blocks and lines in sorted outputs, for a stable sort: by the bottom edge
// (largest mapped y), then, when the bottoms are equal, by the left edge (smallest mapped x).
// A strict weak order for any input.
bool reading_order_less(const std::array<float, 4>& a, const std::array<float, 4>& b, const QvMatrix& matrix);

// Pointers to the items (blocks or lines, anything with a `bbox`) in their own order, or
// stable-sorted by `box_less` (a comparator of two boxes and a matrix) when `sort` is set.
template <class Item, class BoxLess>
std::vector<const Item*> ordered_by_box(const std::vector<Item>& items, const QvMatrix& matrix, bool sort,
                                        BoxLess box_less) {
  std::vector<const Item*> ordered;
  ordered.reserve(items.size());
  for (const Item& item : items) ordered.push_back(&item);
  if (sort) {
    std::stable_sort(ordered.begin(), ordered.end(), [&matrix, &box_less](const Item* a, const Item* b) {
      return box_less(a->bbox, b->bbox, matrix);
    });
  }
  return ordered;
}

// The items in their own order, or in reading order when `sort` is set.
template <class Item>
std::vector<const Item*> in_reading_order(const std::vector<Item>& items, const QvMatrix& matrix, bool sort) {
  return ordered_by_box(items, matrix, sort, reading_order_less);
}

// Mapped values as the outputs hand them on: a huge page can carry a finite user-space value
// past the float range. NaN becomes 0, an infinity the largest finite float of its sign.
template <size_t N>
std::array<float, N> finite_output(std::array<float, N> values) {
  for (float& v : values) {
    if (std::isnan(v)) v = 0;
    v = std::clamp(v, std::numeric_limits<float>::lowest(), std::numeric_limits<float>::max());
  }
  return values;
}

}  // namespace QvExtract
