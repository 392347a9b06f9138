#pragma once
// The tokens of a content stream as the redaction rewriter reads them, and the one form in
// which it writes every operand back: numbers through a 32-bit float, strings as
// hexadecimal strings, names as read, dictionaries as their raw text. Its rules are its
// own: NUL is no white space here, and exponents are no part of a number.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvex {

struct RedactToken {
  enum Kind : int32_t { kNone = 0, kKeyword = 1, kNumber = 2, kString = 3, kName = 4, kArray = 5, kDictionary = 6 };

  int32_t kind = kNone;
  std::string keyword;          // kKeyword
  double number = 0;            // kNumber
  std::vector<uint8_t> bytes;   // kString, decoded
  std::string name;             // kName, without its slash, # escapes kept
  std::vector<RedactToken> items;  // kArray
  std::string raw;              // kDictionary, from "<<" through its ">>"
};

// The first position at or after `pos` that is neither white space nor in a comment (which
// runs up to the next CR or LF); `end` at most.
size_t skip_space_and_comments(std::string_view data, size_t pos, size_t end);

// The token after white space and comments at `start`; returns the position after it. A
// stray delimiter is consumed as a kNone token; the end of the data gives kNone at `end`.
size_t NextContentToken(std::string_view data, size_t start, size_t end, RedactToken& token);

// An operand (number, string, name, array or dictionary) after white space and comments;
// false when none starts there. `pos` is left after it; an unterminated dictionary fails
// with `pos` at `end`. Arrays deeper than the nesting cap and items past the item cap are
// read and dropped.
bool ParseContentOperand(std::string_view data, size_t& pos, size_t end, RedactToken& token);

// `pos` at "<": the nibbles up to ">" paired high first; white space and other bytes are
// skipped, an odd last nibble gets a low nibble of 0.
std::vector<uint8_t> ReadHexString(std::string_view data, size_t& pos, size_t end);

// Appends the operand in the normalised form (a space before every kind but strings).
void WriteContentOperand(std::string& out, const RedactToken& token);

// "%.9f" of the value with trailing zeros and a trailing point removed, written without the
// locale. A non-zero value that would print as zero is written with as many decimals as it
// takes to keep it; infinities become the largest finite float of their sign, NaN 0.
std::string FormatPdfNumber(float value);

// "<", each byte as two upper-case hexadecimal digits, ">".
void WriteHexString(std::string& out, const std::vector<uint8_t>& bytes);

}  // namespace quorvex
