#pragma once
// Converting rows of four-byte pixels between PDFium's B G R A order and R G B A.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quorvex {

// Swaps the first and third byte of each pixel (either direction) and ORs `alpha` into
// the fourth (0xFF000000 makes it opaque, 0 keeps it). `from` may equal `to`.
inline void swap_red_blue(const uint8_t* from, uint8_t* to, size_t pixels, uint32_t alpha) {
  for (size_t i = 0; i < pixels * 4; i += 4) {
    uint32_t pixel;
    std::memcpy(&pixel, from + i, 4);
    pixel = (pixel & 0xFF00FF00u) | ((pixel >> 16) & 0xFFu) | ((pixel & 0xFFu) << 16) | alpha;
    std::memcpy(to + i, &pixel, 4);
  }
}

}  // namespace quorvex
