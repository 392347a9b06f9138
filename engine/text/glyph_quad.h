#pragma once
// Where a glyph lies, from its rendering matrix: the quad the text outputs report, the one
// the clip test keeps or drops, and the one redaction tests against its zones.

#include <array>
#include <cstdint>

#include "engine/document/affine_matrix.h"

namespace QvExtract {

// A glyph's start and end on its baseline and the offsets of its top and bottom edges from
// the baseline: its corners are start + top, end + top, start + bottom and end + bottom.
struct QvGlyphQuad {
  std::array<float, 2> start{};
  std::array<float, 2> end{};
  std::array<float, 2> top{};
  std::array<float, 2> bottom{};
};

// Horizontally the glyph runs one advance along (a, b) from its origin (e, f), `ascender`
// above and `descender` below along (c, d). Vertically the advance is the signed step along
// (c, d) to the next glyph (negative for text running down), so the glyph runs from one step
// before its origin to the origin, and the next glyph starts where it ends; it is one em,
// (a, b), wide.
constexpr QvGlyphQuad glyph_quad(const QvMatrix& m, int32_t wmode, float advance, float ascender, float descender) {
  const auto [a, b, c, d, e, f] = m;
  if (wmode == 1) return {{e - advance * c, f - advance * d}, {e, f}, {a, b}, {0, 0}};
  return {{e, f}, {e + advance * a, f + advance * b}, {ascender * c, ascender * d}, {descender * c, descender * d}};
}

// The bounds x0, y0, x1, y1 of the quad's corners.
std::array<float, 4> glyph_quad_bounds(const QvGlyphQuad& quad);

}  // namespace QvExtract
