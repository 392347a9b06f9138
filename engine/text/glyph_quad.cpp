/*
 * Bounds a glyph quad by its four corners: start (0, 0), end (10, 0), top (0, 8) and bottom (0,
 * −2) give {0, −2, 10, 8}.
 */
#include "engine/text/glyph_quad.h"

#include <algorithm>

namespace QvExtract {

std::array<float, 4> glyph_quad_bounds(const QvGlyphQuad& quad) {
  const float xs[4] = {quad.start[0] + quad.top[0], quad.end[0] + quad.top[0], quad.start[0] + quad.bottom[0],
                       quad.end[0] + quad.bottom[0]};
  const float ys[4] = {quad.start[1] + quad.top[1], quad.end[1] + quad.top[1], quad.start[1] + quad.bottom[1],
                       quad.end[1] + quad.bottom[1]};
  const auto [x0, x1] = std::minmax({xs[0], xs[1], xs[2], xs[3]});
  const auto [y0, y1] = std::minmax({ys[0], ys[1], ys[2], ys[3]});
  return {x0, y0, x1, y1};
}

}  // namespace QvExtract
