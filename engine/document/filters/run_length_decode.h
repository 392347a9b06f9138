#pragma once
// RunLengthDecode: a length byte 0-127 copies the next n + 1 bytes, 129-255 repeats the
// next byte 257 - n times, 128 ends the data.

#include <cstddef>
#include <vector>

#include "engine/document/filters/filter_step.h"

namespace QvExtract {

// Two bytes of input can ask for 128 of output, so the output is capped at `limit`.
// Fails on a run cut short or an output past the limit.
QvFilterStep run_length_decode(const std::vector<uint8_t>& in, size_t limit);

}  // namespace QvExtract
