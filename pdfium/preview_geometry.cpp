/*
 * Turns a page size and scale into a bitmap size, refusing non-finite or oversized results. It
 * then maps a clip rectangle onto pixel bounds inside that bitmap, working one axis at a time.
 */
#include "pdfium/preview_geometry.h"

#include <algorithm>
#include <cmath>

#include "pdfium/pdfium_limits.h"

namespace quorvex {

namespace {

// One side in pixels, or -1 when it is not a finite number below the bitmap cap.
int64_t side_pixels(float page_side, float scale) {
  const float product = scale * page_side;
  // Written as a negated less-than so that NaN and infinity also fail the test.
  if (!(product < static_cast<float>(QvExtract::kMaxRenderBitmapBytes))) {
    return -1;
  }
  return std::max<int64_t>(1, std::llround(product));
}

struct Span {
  int64_t lo, hi;
};

Span crop_axis(float a, float b, float page_side, float scale, int64_t pixels) {
  const float ca = std::clamp(a, 0.0f, std::max(page_side, 0.0f));
  const float cb = std::clamp(b, 0.0f, std::max(page_side, 0.0f));
  const int64_t lo = std::max<int64_t>(0, static_cast<int64_t>(std::floor(std::min(ca, cb) * scale)));
  int64_t hi = static_cast<int64_t>(std::ceil(std::max(ca, cb) * scale));
  // This keeps at least one pixel at an edge. For a clip wholly left of the page, both values
  // clamp to 0 and the result is {0, 1}. For a clip past the right edge of a 15-pixel side, lo is
  // 15 and the range is empty.
  if (std::min(hi, pixels) <= lo) {
    hi = lo + 1;
  }
  return {lo, std::min(hi, pixels)};
}

}  // namespace

std::optional<PixelSize> preview_pixel_size(float page_width, float page_height, float scale) {
  const int64_t width = side_pixels(page_width, scale);
  const int64_t height = side_pixels(page_height, scale);
  // Dividing instead of multiplying width·4·height keeps the comparison from overflowing.
  if (width < 0 || height < 0 || width * 4 > QvExtract::kMaxRenderBitmapBytes / height) {
    return std::nullopt;
  }
  return PixelSize{static_cast<int>(width), static_cast<int>(height)};
}

PixelRect preview_crop(const std::array<float, 4>& clip, float page_width, float page_height, float scale,
                       PixelSize bitmap) {
  const Span x = crop_axis(clip[0], clip[2], page_width, scale, bitmap.width);
  const Span y = crop_axis(clip[1], clip[3], page_height, scale, bitmap.height);
  return {x.lo, y.lo, x.hi, y.hi};
}

}  // namespace quorvex
