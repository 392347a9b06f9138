#pragma once
// The pixel arithmetic of a page render: the bitmap size for a scale, and the pixel
// rectangle a clip in top-down page points cuts from it. All of it in 64 bits.

#include <array>
#include <cstdint>
#include <optional>

namespace quorvex {

struct PixelSize {
  int width = 0;
  int height = 0;
};

// Half-open pixel rectangle [x0, x1) × [y0, y1) inside the bitmap; may be empty.
struct PixelRect {
  int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// max(1, round(scale × side)) per side, the product in single precision and halves
// rounded away from zero; none when the bitmap would pass kMaxRenderBitmapBytes.
std::optional<PixelSize> preview_pixel_size(float page_width, float page_height, float scale);

// The clip (x0, y0, x1, y1 in points from the top-left corner, corners in any order)
// clamped to the page, scaled outward to whole pixels and kept inside the bitmap; a
// clip that misses the page keeps one row or column at the edge it lies beyond on the
// left or top, none on the right or bottom. Values must be finite.
PixelRect preview_crop(const std::array<float, 4>& clip, float page_width, float page_height, float scale,
                       PixelSize bitmap);

}  // namespace quorvex
