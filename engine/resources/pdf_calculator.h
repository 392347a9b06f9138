#pragma once
// PostScript calculator functions (PDF function type 4). The program in braces is compiled
// once into a flat list of operations, its conditionals into forward jumps, and runs on a
// stack of at most kMaxCalculatorStackDepth values: with no loops, a run costs at most its
// length, which is held to kMaxCalculatorOps.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/resources/color_values.h"

namespace QvExtract {

class QvCalculatorProgram {
 public:
  // The program of a function stream ("{ ... }"); nothing when it is not a program of the
  // calculator's operators within the caps.
  static std::optional<QvCalculatorProgram> compile(std::string_view text);

  // The `outputs` values (at most kMaxColorComponents) the program leaves on top of the
  // stack for these inputs, deepest first; empty when the run fails (a stack overflow or
  // underflow, an operand of the wrong type, a division by zero, a result that is no finite
  // number) or more outputs are asked for.
  QvColorValues run(std::span<const float> inputs, size_t outputs) const;

  // One operation of the compiled program.
  struct Op {
    uint8_t code = 0;
    bool integer = false;  // a pushed number that is an integer
    double value = 0;      // the pushed number
    uint32_t target = 0;   // where a jump goes
  };

 private:
  explicit QvCalculatorProgram(std::vector<Op> ops) : ops_(std::move(ops)) {}
  std::vector<Op> ops_;
};

}  // namespace QvExtract
