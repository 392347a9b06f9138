#pragma once
// Every cap the engine applies to what an input or a caller may ask for, with its reason.

#include <cstdint>

namespace QvExtract {

// A rendered page's bitmap: PDFium refuses bitmaps whose size does not fit 32 bits, and
// staying under 2 GiB keeps its int strides and offsets, and ours, from overflowing.
inline constexpr int64_t kMaxRenderBitmapBytes = INT32_MAX;

}  // namespace QvExtract
