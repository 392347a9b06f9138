/*
 * Undoes the TIFF and PNG predictors on decoded rows, in place. row_layout turns colors, bits per
 * component and columns into the bytes of a row and of a pixel; undo_predictor reads that layout
 * and hands the data to the TIFF or PNG pass its predictor value names. Each pass checks first
 * that the data is whole rows. For example, 3 colors of 8 bits over 100 columns give 300-byte rows
 * with 3 bytes per pixel.
 */
#include "engine/document/filters/stream_predictors.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace QvExtract {

namespace {

// Picks whichever of left (a), up (b) and upper-left (c) lies closest to a + b - c, with ties
// going to a, then b. For a=10, b=20, c=15: p=15, pa=5, pb=5, pc=0, so c.
uint8_t paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
  return static_cast<uint8_t>(pb <= pc ? b : c);
}

// Each row in the data is a type byte followed by row_len bytes. The output drops the type bytes,
// and `data` is replaced only once every row has decoded, so a failure leaves it untouched.
bool undo_png(std::vector<uint8_t>& data, size_t row_len, size_t bpp) {
  const size_t stride = row_len + 1;
  if (data.size() % stride != 0) return false;
  const size_t rows = data.size() / stride;
  std::vector<uint8_t> out(rows * row_len);
  for (size_t r = 0; r < rows; ++r) {
    const uint8_t type = data[r * stride];
    const uint8_t* in = &data[r * stride + 1];
    uint8_t* row = &out[r * row_len];
    // The first row has no row above it, so up and upper-left read as 0.
    const uint8_t* up = r ? row - row_len : nullptr;
    if (type > 4) return false;
    for (size_t i = 0; i < row_len; ++i) {
      const int a = i >= bpp ? row[i - bpp] : 0;
      const int b = up ? up[i] : 0;
      const int c = up && i >= bpp ? up[i - bpp] : 0;
      int v = in[i];
      switch (type) {
        case 1: v += a; break;
        case 2: v += b; break;
        // Both terms are non-negative, so the integer division rounds down.
        case 3: v += (a + b) / 2; break;
        case 4: v += paeth(a, b, c); break;
        default: break;
      }
      // The cast wraps the sum modulo 256.
      row[i] = static_cast<uint8_t>(v);
    }
  }
  data = std::move(out);
  return true;
}

bool undo_tiff(std::vector<uint8_t>& data, size_t row_len, size_t bpp) {
  if (data.size() % row_len != 0) return false;
  // No byte of a row has a neighbour bpp bytes to its left, so nothing changes.
  if (bpp >= row_len) return true;
  for (size_t start = 0; start < data.size(); start += row_len) {
    // Each byte adds the already-restored byte bpp before it, and every row starts afresh.
    for (size_t i = start + bpp; i < start + row_len; ++i) data[i] = static_cast<uint8_t>(data[i] + data[i - bpp]);
  }
  return true;
}

}  // namespace

std::optional<QvRowLayout> row_layout(const QvStreamFilter& f) {
  QvRowLayout layout;
  const int64_t pixel_bits = int64_t{f.colors} * f.bits_per_component;
  // The row's bits wrap in 32 bits; multiplied unsigned, since the 64-bit product may overflow too.
  const uint64_t wide_row_bits = static_cast<uint64_t>(pixel_bits) * static_cast<uint64_t>(f.columns);
  const int32_t row_bits = static_cast<int32_t>(static_cast<uint32_t>(wide_row_bits));
  if (row_bits < 1) return std::nullopt;
  layout.row_len = (static_cast<size_t>(row_bits) + 7) / 8;
  // Pixels under 8 bits still step by 1 byte: 1 color of 1 bit over 10 columns gives row_len 2 and
  // bpp 1.
  layout.bpp = std::max<int64_t>(1, (pixel_bits + 7) / 8);
  layout.stride = f.predictor == 2 ? layout.row_len : f.predictor >= 10 && f.predictor <= 15 ? layout.row_len + 1 : 0;
  return layout;
}

bool undo_predictor(std::vector<uint8_t>& data, const QvStreamFilter& f) {
  // 0 and 1 mean no predictor. Values from 3 to 9 and above 15 also fall through to the final true
  // and leave the data unchanged.
  if (f.predictor < 2) return true;
  const std::optional<QvRowLayout> layout = row_layout(f);
  if (!layout) return false;
  if (f.predictor == 2) return undo_tiff(data, layout->row_len, layout->bpp);
  if (f.predictor >= 10 && f.predictor <= 15) return undo_png(data, layout->row_len, layout->bpp);
  return true;
}

}  // namespace QvExtract
