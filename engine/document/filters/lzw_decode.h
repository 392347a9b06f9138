#pragma once
// LZWDecode: codes read most significant bit first, 9 to 12 bits wide, with clear (256)
// and end-of-data (257) codes; `early_change` 1 widens the codes one entry early.

#include <cstddef>
#include <vector>

#include "engine/document/filters/filter_step.h"

namespace QvExtract {

// Fails on a code the table does not hold yet, or when the output would pass `limit`
// bytes. The end of the input, also within a code, ends the data.
QvFilterStep lzw_decode(const std::vector<uint8_t>& in, int early_change, size_t limit);

}  // namespace QvExtract
