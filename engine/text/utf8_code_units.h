#pragma once
// UTF-8 text checked and measured, then written as fixed-width code units (one code point
// each): the form of a text whose unit width is chosen by its largest code point.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace QvExtract {

struct QvUtf8Measure {
  size_t code_points = 0;
  // The largest code point, or a value above it below the same bound of 0x80, 0x100 or
  // 0x10000 (ASCII read a block at a time counts as its bytes OR-ed together): what sets the
  // width of the units.
  uint32_t max_code_point = 0;
  // No stray continuation byte, cut sequence, overlong form, surrogate or value above U+10FFFF.
  bool valid = true;
};

QvUtf8Measure measure_utf8(std::string_view text);

// Writes the code points of `text`, which measure_utf8 found valid, as units of `unit_size`
// bytes (1, 2 or 4, wide enough for its largest code point) from `out`.
void write_code_units(std::string_view text, size_t unit_size, void* out);

}  // namespace QvExtract
