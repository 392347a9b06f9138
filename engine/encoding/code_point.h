#pragma once
// The range of Unicode code points.

#include <cstdint>

namespace QvExtract {

// One past the last code point, U+10FFFF.
inline constexpr uint32_t kCodePointLimit = 0x110000;

}  // namespace QvExtract
