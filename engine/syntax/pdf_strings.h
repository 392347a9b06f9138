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

// `pos` is at "<" and is left after ">". The digits up to ">" are decoded with
// decode_hex_digits, every other byte skipped. An unterminated string runs to the end of the
// text. `buffer` as for read_literal_string.
std::vector<uint8_t> read_hex_string(std::string_view text, size_t& pos, std::vector<uint8_t> buffer = {});

// What a hexadecimal string makes of a byte that is no hexadecimal digit. Two rules, each
// where the readers it must agree with take it:
enum class QvHexNonDigit {
  kSkipped,   // passed over, white space or not: strings of content and dictionaries, and
              // ASCIIHexDecode data, as other PDF readers read them
  kRejected,  // white space passed over, any other byte fails: CMap code tokens, where a
              // token read in part would shift a code range
};
// `out` cleared and filled with the bytes of the hexadecimal digits of `digits` (what stands
// between "<" and ">"): the digits pair up, high digit first, and an odd count takes a final
// "0". False when `rule` rejects a byte of `digits`.
bool decode_hex_digits(std::string_view digits, QvHexNonDigit rule, std::vector<uint8_t>& out);

}  // namespace QvExtract
