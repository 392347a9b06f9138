#pragma once
// Content-stream syntax, the one layer below every reader of content (the text engine's
// interpreter, and through it redaction): white space and comments, operands (numbers,
// names, strings, arrays, dictionaries) and operator keywords. Where PDF readers could
// differ, the rule is the one other readers follow: NUL is white space, a hexadecimal string
// skips bytes that are no hexadecimal digit, a number stops at its second point.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/syntax/lexer.h"

namespace QvExtract {

enum class QvOperandKind : int32_t { number = 0, name = 1, string = 2, array = 3, dictionary = 4 };

// One operand. Names and dictionary texts are views into the content that was read, so an
// operand lives no longer than that content.
struct QvContentOperand {
  QvOperandKind kind = QvOperandKind::number;
  double number = 0;
  std::string_view name;  // without the slash, as written (# escapes not decoded)
  std::vector<uint8_t> string_bytes;          // decoded
  std::vector<QvContentOperand> array_items;  // arrays nested deeper than the cap are dropped
  // Items of an earlier, longer array, kept with their buffers for the next array read here.
  std::vector<QvContentOperand> spare_items;
  std::string_view dict_text;                 // from "<<" to the matching ">>"
  size_t held_items = 0;  // an array's items, nested ones included, as kept
};

// The position after white space (NUL, HT, LF, FF, CR, SP) and comments ("%" to the end of
// the line) from `pos`; the end of the content at most. Inline: the reader skips before
// every token.
inline size_t skip_content_space(std::string_view content, size_t pos) {
  return qx_skip_space_and_comments(content, pos, kQxContentSpace);
}

// White space or a delimiter: where a number, a name or a keyword ends.
bool ends_content_token(unsigned char c);

// Reads the operand at `pos` (after white space and comments) into `out`, reusing its
// buffers, and leaves `pos` after it. False when no operand starts there; an unterminated
// dictionary reads none and leaves `pos` at the end. Never reads past the content.
bool read_content_operand(std::string_view content, size_t& pos, QvContentOperand& out);

// The keyword at `pos`, a byte that is neither white space nor a delimiter: the bytes up to
// white space, a delimiter or the end. `pos` is left after it.
std::string_view read_content_keyword(std::string_view content, size_t& pos);

// A keyword packed into one word for dispatch: up to four bytes, first byte highest; 0 for
// longer keywords, which are no operator.
constexpr uint32_t packed_operator(std::string_view keyword) {
  if (keyword.empty() || keyword.size() > 4) return 0;
  uint32_t value = 0;
  for (char c : keyword) value = (value << 8) | static_cast<unsigned char>(c);
  return value;
}

}  // namespace QvExtract
