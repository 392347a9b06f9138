#pragma once
// The matrix from PDF user space to the top-down space of a page's CropBox (the page as
// displayed after its /Rotate, origin at the top-left corner, y growing downward), in
// which insertion tasks give their rectangles.

#include <array>

#include "engine/document/page_geometry.h"

namespace Quorvex {

// Six floats a b c d e f in row-vector order: (x, y) maps to (a x + c y + e, b x + d y + f).
using PageMatrix = std::array<float, 6>;

// From the CropBox and /Rotate (snapped to a multiple of 90 degrees) only.
PageMatrix PageDisplayMatrix(const QvExtract::QvPageGeometry& geometry);

// The inverse; the identity when the matrix is singular.
PageMatrix InvertPageMatrix(const PageMatrix& m);

struct PagePoint {
  float x = 0;
  float y = 0;
};

PagePoint ApplyPageMatrix(const PageMatrix& m, float x, float y);

}  // namespace Quorvex
