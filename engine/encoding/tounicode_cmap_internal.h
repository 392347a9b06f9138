#pragma once
// Token readers of the ToUnicode parser, exposed to its tests.

#include <cstdint>
#include <string_view>
#include <vector>

namespace QvExtract {

// A hex string as a character code: at least one byte, value below 2^31.
bool parse_cmap_source_code(std::string_view token, uint32_t& code);

// A string token's bytes read as UTF-16BE (one byte stands for itself; an odd count
// gets a zero byte in front). False for broken surrogates or a NUL unit inside.
bool decode_cmap_destination(std::string_view token, std::vector<int32_t>& out);

}  // namespace QvExtract
