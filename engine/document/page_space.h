#pragma once
// Page geometry below every feature: the top-down page space shared by the text outputs,
// redaction, insertion and the Python layer (a page box turned by its /Rotate snapped to a
// multiple of 90 degrees and flipped, so that the origin is the top-left corner and y grows
// downward), and boxes mapped through matrices. Where users pin different boxes or
// roundings, the variants stand side by side here, named by what they do. Everything is
// single precision; sine and cosine are not rounded to 0 and ±1.

#include <array>

#include "engine/document/affine_matrix.h"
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

// The matrix a b c d e f from user space to the top-down space of the text outputs and
// redaction: a = cos φ, b = c = −sin φ, d = −cos φ, and e, f (0 minus the least mapped
// coordinate) put the turned visible box at the origin.
QvMatrix top_down_page_matrix(const QvPageGeometry& geometry);

// The same turn for insertion, placed by the CropBox alone (e, f the negated least mapped
// coordinates): it differs from top_down_page_matrix where the CropBox reaches outside the
// MediaBox, and in the sign of a zero translation.
QvMatrix crop_box_page_matrix(const QvPageGeometry& geometry);

// The inverse of crop_box_page_matrix, from insertion's top-down space back to user space;
// the identity when the page matrix is singular.
QvMatrix crop_box_page_inverse(const QvPageGeometry& geometry);

// The page's width and height in top-down space: the extent of the CropBox's four corners
// mapped by `matrix`, each product rounded on its own; a value that is not above 0 is 0.
struct QvPageExtent {
  float width = 0;
  float height = 0;
};
QvPageExtent page_extent(const QvPageGeometry& geometry, const QvMatrix& matrix);

// The extent as Document.page_rect reports it: the same turn, each mapped coordinate one
// fused multiply-add of the x term onto the rounded y product (so a quarter turn of a
// letter page is 792 x 612, where page_extent gives 612.00006 for the height).
QvPageExtent fused_page_extent(const QvPageGeometry& geometry);

// The bounds of `box` mapped through `m`: the least and greatest x and y of its corners.
Rect mapped_bounds(const QvMatrix& m, const Rect& box);

}  // namespace QvExtract
