#pragma once
// A content stream read as a sequence of operations: each operator keyword with the operands
// read before it, and each inline image whole. What the operators mean is the interpreter's
// business; this reader only packs each keyword for dispatch.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/content/content_limits.h"
#include "engine/content/content_syntax.h"
#include "engine/content/inline_image.h"

namespace QvExtract {

// The operands read since the last operator. Only the last kMaxContentOperands are kept:
// no operator looks further back, and a stream of numbers without operators must not grow
// the stack with the stream. The arrays held below the top keep at most
// kMaxContentArrayItems items between them; past that the oldest give theirs back.
class QvOperandStack {
 public:
  // The slot the next operand is read into (its buffers reused).
  QvContentOperand& next_slot();
  // Keeps the operand read into next_slot().
  void push();
  void clear();

  size_t size() const { return count; }
  const QvContentOperand& from_top(size_t i) const { return slots[count - 1 - i]; }
  std::span<const QvContentOperand> all() const { return {slots.data(), count}; }
  // True when at least n operands were read and the last n are numbers; `out` gets them.
  template <size_t N>
  bool last_numbers(std::array<float, N>& out) const {
    if (count < N) return false;
    for (size_t i = 0; i < N; ++i) {
      const QvContentOperand& op = slots[count - N + i];
      if (op.kind != QvOperandKind::number) return false;
      out[i] = static_cast<float>(op.number);
    }
    return true;
  }

 private:
  // Drops the oldest half when the stack is full, then adds a slot when none is free.
  void make_room();
  // The arrays below the top give their items back, oldest first, until the cap holds.
  void release_oldest_arrays();
  void release(QvContentOperand& slot);
  void retire(QvContentOperand& slot);

  std::vector<QvContentOperand> slots;
  size_t count = 0;
  size_t held_items = 0;  // items of the arrays in slots [0, count)
};

// One operator as read: its keyword (a view into the content), packed, and the operands
// before it. For BI, `image` is the whole inline image, from BI through its EI.
struct QvContentOperation {
  std::string_view keyword;
  uint32_t code = 0;
  std::string_view image;
  // The operation as written: from its first operand (its keyword when it has none) through
  // its keyword, or for BI through EI; comments and stray delimiters between them included.
  std::string_view text;
};

class QvContentReader {
 public:
  // `named_components` gives the component count of a colour space an inline image names.
  // `decode_allowance`, when given, pays for decoding the Flate and LZW data of inline images
  // and is shared with other readers; else the reader has kInlineImageDecodeFactor times the
  // content's size of its own.
  QvContentReader(std::string_view content, QvNamedComponents named_components,
                  uint64_t* decode_allowance = nullptr);

  // Reads up to the next operator, clearing the operands the previous one had. False at the
  // end of the content; operands that no operator follows are dropped.
  bool next(QvContentOperation& operation);
  const QvOperandStack& operands() const { return operand_stack; }

 private:
  std::string_view content;
  size_t pos = 0;
  QvNamedComponents named_components;
  uint64_t own_decode_allowance;
  uint64_t* shared_decode_allowance;
  QvOperandStack operand_stack;
};

}  // namespace QvExtract
