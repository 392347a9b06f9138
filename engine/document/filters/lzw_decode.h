#pragma once
// LZWDecode: codes read most significant bit first, 9 to 12 bits wide, with clear (256)
// and end-of-data (257) codes; `early_change` 1 widens the codes one entry early.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/document/filters/filter_step.h"

namespace QvExtract {

// Fails on a code the table does not hold yet, or when the output would pass `limit`
// bytes. The end of the input, also within a code, ends the data.
QvFilterStep lzw_decode(const std::vector<uint8_t>& in, int early_change, size_t limit);
// How far the decoder reads LZW data: through the byte that ends its end-of-data code; else
// through the byte where it failed or its output passed `limit` bytes, or the whole input.
QvDataExtent lzw_extent(std::span<const uint8_t> in, int early_change, size_t limit);

}  // namespace QvExtract
