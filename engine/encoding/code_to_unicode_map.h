#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace QvExtract {

// Character code (the big-endian value of the code's bytes; its length is not part of
// the key) to a non-empty list of Unicode code points, or of one CID for CID entries.
using QvCodeToUnicodeMap = std::unordered_map<int32_t, std::vector<int32_t>>;

}  // namespace QvExtract
