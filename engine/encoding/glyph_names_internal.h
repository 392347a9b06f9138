#pragma once

#include <string>

namespace QvExtract {

// Value of 1 to 6 hexadecimal digits; 0 for anything else.
unsigned parse_hex_code_point(const std::string& text);

}  // namespace QvExtract
