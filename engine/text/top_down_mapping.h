#pragma once
// Extracted geometry carried into the top-down page space through its matrix (single
// precision throughout), and the reading order of boxes there.

#include <array>

#include "engine/text/affine_matrix.h"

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

}  // namespace QvExtract
