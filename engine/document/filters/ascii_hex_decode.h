#pragma once
// ASCIIHexDecode: pairs of hexadecimal digits up to ">", other bytes ignored; an odd last
// digit is the high half of a final byte.

#include <vector>

#include "engine/document/filters/filter_step.h"

namespace QvExtract {

// The output is at most half the input, so no limit is needed. Empty output (no digit)
// fails the chain.
QvFilterStep ascii_hex_decode(const std::vector<uint8_t>& in);

}  // namespace QvExtract
