#include "engine/content/content_reader.h"

#include <algorithm>
#include <utility>

#include "engine/content/content_limits.h"
#include "engine/syntax/lexer.h"

namespace QvExtract {

// The common cases stay small enough to inline: a slot is there, and the arrays are few.
QvContentOperand& QvOperandStack::next_slot() {
  if (count == 2 * kMaxContentOperands || count == slots.size()) make_room();
  return slots[count];
}

void QvOperandStack::make_room() {
  if (count == 2 * kMaxContentOperands) {
    // Keep the newest half.
    for (size_t i = 0; i < kMaxContentOperands; ++i) release(slots[i]);
    std::swap_ranges(slots.begin() + kMaxContentOperands, slots.begin() + count, slots.begin());
    count = kMaxContentOperands;
  }
  if (count == slots.size()) slots.emplace_back();
}

void QvOperandStack::push() {
  held_items += slots[count].kind == QvOperandKind::array ? slots[count].held_items : 0;
  ++count;
  if (held_items > kMaxContentArrayItems) release_oldest_arrays();
}

void QvOperandStack::release_oldest_arrays() {
  for (size_t i = 0; held_items > kMaxContentArrayItems && i + 1 < count; ++i) release(slots[i]);
}

void QvOperandStack::clear() {
  for (size_t i = 0; i < count; ++i) retire(slots[i]);
  count = 0;
}

// A slot leaving the stack keeps a small array's items, string buffers and all, for the
// next array read into it: most operators with an array (TJ above all) repeat with another.
void QvOperandStack::retire(QvContentOperand& slot) {
  if (slot.kind != QvOperandKind::array || slot.array_items.capacity() > kMaxReusedArrayItems) {
    release(slot);
    return;
  }
  held_items -= std::min(held_items, slot.held_items);
  slot.held_items = 0;
}

// An array gives its items back, so that slots reused for other operands hold no memory.
void QvOperandStack::release(QvContentOperand& slot) {
  if (slot.kind != QvOperandKind::array) return;
  held_items -= std::min(held_items, slot.held_items);
  slot.held_items = 0;
  std::vector<QvContentOperand>().swap(slot.array_items);
  std::vector<QvContentOperand>().swap(slot.spare_items);
}

QvContentReader::QvContentReader(std::string_view text, QvNamedComponents components, uint64_t* decode_allowance)
    : content(text),
      named_components(std::move(components)),
      own_decode_allowance(kInlineImageDecodeFactor * uint64_t{text.size()}),
      shared_decode_allowance(decode_allowance) {}

bool QvContentReader::next(QvContentOperation& operation) {
  operand_stack.clear();
  size_t begin = std::string_view::npos;
  while (true) {
    pos = skip_content_space(content, pos);
    if (pos >= content.size()) return false;
    if (begin == std::string_view::npos) begin = pos;
    if (read_content_operand(content, pos, operand_stack.next_slot())) {
      operand_stack.push();
      continue;
    }
    if (pos >= content.size()) return false;  // an unterminated dictionary took the rest
    if (is_pdf_delimiter(static_cast<unsigned char>(content[pos]))) {
      ++pos;  // a delimiter that starts no operand
      continue;
    }
    const size_t start = pos;
    operation.keyword = read_content_keyword(content, pos);
    operation.code = packed_operator(operation.keyword);
    operation.image = {};
    if (operation.code == packed_operator("BI")) {
      pos = inline_image_end(content, pos, named_components,
                             shared_decode_allowance ? *shared_decode_allowance : own_decode_allowance);
      operation.image = content.substr(start, pos - start);
    }
    operation.text = content.substr(begin, pos - begin);
    return true;
  }
}

}  // namespace QvExtract
