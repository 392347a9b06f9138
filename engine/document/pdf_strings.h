#pragma once
// The two string forms of PDF syntax, decoded: literal strings "( ... )" and hexadecimal
// strings "< ... >". Shared by every layer that reads strings out of dictionaries or
// content streams.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace QvExtract {

// `pos` is at the opening parenthesis and is left after the closing one. Unescaped
// parentheses nest and are kept; escapes are decoded (\n \r \t \b \f, \( \) \\, one to
// three octal digits, a backslash before a line end drops both, before any other byte keeps
// that byte). An unterminated string runs to the end of the text.
// `buffer` is cleared and filled, so that a caller reading string after string can hand its
// last result back and keep its allocation.
std::vector<uint8_t> read_literal_string(std::string_view text, size_t& pos, std::vector<uint8_t> buffer = {});

// `pos` is at "<" and is left after ">". The hexadecimal digits up to ">" pair up, high digit
// first, and an odd count takes a final "0"; every other byte (white space included) is
// skipped, as other PDF readers skip it. An unterminated string runs to the end of the text.
// `buffer` as for read_literal_string.
std::vector<uint8_t> read_hex_string(std::string_view text, size_t& pos, std::vector<uint8_t> buffer = {});

}  // namespace QvExtract
