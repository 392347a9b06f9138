#pragma once
// Caps on the work and memory that one input may cause. Each has its reason.

#include <cstddef>
#include <cstdint>

namespace QvExtract {

// A CMap string token longer than this is refused: no real code or destination is that
// long, and a cut literal string must not swallow the rest of the stream.
inline constexpr size_t kMaxCMapTokenBytes = 4096;

// Code points one ToUnicode parse may store, counting replaced entries: a few kilobytes
// of CMap must not fill hundreds of megabytes (a full 16-bit range with a long
// destination). Real CMaps store well under a million.
inline constexpr size_t kMaxCMapStoredValues = size_t{1} << 22;

// Codes one ToUnicode parse may walk in ranges: thousands of full-range entries must not
// run billions of insertions. Sixteen full 16-bit ranges fit.
inline constexpr size_t kMaxCMapRangeSteps = size_t{1} << 20;

// A rendered page's bitmap: PDFium refuses bitmaps whose size does not fit 32 bits, and
// staying under 2 GiB keeps its int strides and offsets, and ours, from overflowing.
inline constexpr int64_t kMaxRenderBitmapBytes = INT32_MAX;

}  // namespace QvExtract
