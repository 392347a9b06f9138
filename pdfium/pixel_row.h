#pragma once
// Converting rows of four-byte pixels between PDFium's B G R A order and R G B A.

#include <cstddef>
#include <cstdint>

namespace quorvex {

// Swaps the first and third byte of each pixel (either direction) and ORs `alpha` into
// the fourth (0xFF000000 makes it opaque, 0 keeps it). `from` may equal `to`; otherwise
// the rows must not overlap.
void swap_red_blue(const uint8_t* from, uint8_t* to, size_t pixels, uint32_t alpha);

}  // namespace quorvex
