#pragma once
// Operands of content-stream syntax: numbers, names, strings, arrays and dictionaries.
// Operators are the interpreter's business; this reader stops at anything that starts no
// operand.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace QvExtract {

enum class QvOperandKind : int32_t { number = 0, name = 1, string = 2, array = 3, dictionary = 4 };

// One operand. Names and dictionary texts are views into the content that was read, so an
// operand lives no longer than that content.
struct QvContentOperand {
  QvOperandKind kind = QvOperandKind::number;
  double number = 0;
  std::string_view name;  // without the slash; # escapes not decoded
  std::vector<uint8_t> string_bytes;          // decoded
  std::vector<QvContentOperand> array_items;  // arrays nested deeper than the cap are dropped
  std::string_view dict_text;                 // from "<<" to the matching ">>"
};

// The position after white space (NUL, HT, LF, FF, CR, SP) and comments ("%" to the end of
// the line) from `pos`; the end of the content at most.
size_t skip_content_space(std::string_view content, size_t pos);

// Reads the operand at `pos` (after white space and comments) into `out`, reusing its
// buffers, and leaves `pos` after it. False when no operand starts there; an unterminated
// dictionary reads none and leaves `pos` at the end. Never reads past the content.
bool read_content_operand(std::string_view content, size_t& pos, QvContentOperand& out);

}  // namespace QvExtract
