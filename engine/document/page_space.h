#pragma once
// The top-down page space shared by the text outputs, redaction and insertion: the visible
// part of a page (MediaBox ∩ CropBox), turned by its /Rotate snapped to a multiple of 90
// degrees and flipped, so that the origin is the top-left corner and y grows downward.
// Each user keeps its own arithmetic on top of the shared steps; everything here is single
// precision, and sine and cosine are not rounded to 0 and ±1.

#include <array>

#include "engine/document/page_geometry.h"

namespace QvExtract {

// MediaBox ∩ CropBox; (0, 0, 1, 1) when it is narrower or lower than one unit (an empty
// intersection included).
Rect visible_page_box(const QvPageGeometry& geometry);

// The corners (x0, y0), (x1, y0), (x0, y1) and (x1, y1), in that order.
std::array<std::array<float, 2>, 4> box_corners(const Rect& box);

// /Rotate reduced into 0..359 and snapped to the nearest multiple of 90, 45 going up: 0, 90,
// 180 or 270.
int snapped_rotation(int rotate);

// Sine and cosine of φ = rotation × (−3.1415927) / 180.
struct QvRotationSinCos {
  float sin = 0;
  float cos = 1;
};
QvRotationSinCos rotation_sin_cos(int snapped_rotation);

// The matrix a b c d e f (row-vector order: (x, y) maps to (a·x + c·y + e, b·x + d·y + f))
// from user space to the top-down space: a = cos φ, b = c = −sin φ, d = −cos φ, and e, f put
// the turned visible box at the origin.
std::array<float, 6> top_down_page_matrix(const QvPageGeometry& geometry);

// The page's width and height in top-down space: the extent of the CropBox's four corners
// mapped by `matrix`; a value that is not above 0 is 0.
struct QvPageExtent {
  float width = 0;
  float height = 0;
};
QvPageExtent page_extent(const QvPageGeometry& geometry, const std::array<float, 6>& matrix);

}  // namespace QvExtract
