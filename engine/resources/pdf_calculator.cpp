/*
 * Compiles a PostScript calculator program into a flat vector of Ops and runs it on a fixed-size
 * stack. tokenize splits the text into numbers, operator names and paired braces. compile turns "{
 * } if" into a kJumpUnless over the then part and "{ } { } ifelse" into that plus a kJump over the
 * else part, patching each target when the closing brace is reached. run pushes the inputs as
 * reals and executes the ops on a Machine, whose step dispatches to unary, binary, logic, compare
 * and stack_op. A failure at any stage gives an empty result, never a partial one.
 */
#include "engine/resources/pdf_calculator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <string>

#include "engine/resources/resource_limits.h"
#include "engine/syntax/lexer.h"

namespace QvExtract {

namespace {

// Op::code holds these values; kPush, the two jumps, kIf and kIfelse are not spelled in
// kOperators, and run handles the jumps itself.
enum Code : uint8_t {
  kPush,
  kJumpUnless,  // pops a boolean; jumps when it is false
  kJump,
  kAbs, kAdd, kAtan, kCeiling, kCos, kCvi, kCvr, kDiv, kExp, kFloor, kIdiv, kLn, kLog, kMod, kMul, kNeg,
  kRound, kSin, kSqrt, kSub, kTruncate,
  kAnd, kBitshift, kEq, kFalse, kGe, kGt, kLe, kLt, kNe, kNot, kOr, kTrue, kXor,
  kCopy, kDup, kExch, kIndex, kPop, kRoll,
  kIf, kIfelse,  // only in the source: they become jumps
};

// Searched in order by tokenize for each word that is not a number; 42 is the count of entries
// listed.
constexpr std::array<std::pair<std::string_view, Code>, 42> kOperators = {{
    {"abs", kAbs},       {"add", kAdd},     {"atan", kAtan},   {"ceiling", kCeiling}, {"cos", kCos},
    {"cvi", kCvi},       {"cvr", kCvr},     {"div", kDiv},     {"exp", kExp},         {"floor", kFloor},
    {"idiv", kIdiv},     {"ln", kLn},       {"log", kLog},     {"mod", kMod},         {"mul", kMul},
    {"neg", kNeg},       {"round", kRound}, {"sin", kSin},     {"sqrt", kSqrt},       {"sub", kSub},
    {"truncate", kTruncate}, {"and", kAnd}, {"bitshift", kBitshift}, {"eq", kEq},     {"false", kFalse},
    {"ge", kGe},         {"gt", kGt},       {"le", kLe},       {"lt", kLt},           {"ne", kNe},
    {"not", kNot},       {"or", kOr},       {"true", kTrue},   {"xor", kXor},         {"copy", kCopy},
    {"dup", kDup},       {"exch", kExch},   {"index", kIndex}, {"pop", kPop},         {"roll", kRoll},
    {"if", kIf},         {"ifelse", kIfelse},
}};

using Op = QvCalculatorProgram::Op;

struct Token {
  // For a brace, match is the index of its partner, filled in by tokenize; an op token leaves it
  // 0.
  enum Kind : uint8_t { open, close, op } kind = op;
  Op value;
  size_t match = 0;  // the other brace of a brace
};

// A number as the calculator writes it: an integer, or a real with a point or an exponent.
bool read_number(std::string_view word, Op& op) {
  const std::string text(word);
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // The whole word must be consumed, so "1x" fails here and goes on to the operator lookup; "inf"
  // and "nan" parse but fail isfinite.
  if (end != text.c_str() + text.size() || !std::isfinite(value)) return false;
  op.code = kPush;
  op.value = value;
  // "3" is an integer; "3.0", "1e2" and "3000000000" (above INT32_MAX) are reals.
  op.integer = text.find_first_of(".eE") == std::string::npos && std::fabs(value) <= INT32_MAX;
  return true;
}

// The program's tokens with their braces paired; empty when a word is neither a number nor
// an operator, the braces do not pair, or a cap is passed.
std::vector<Token> tokenize(std::string_view text) {
  std::vector<Token> tokens;
  std::vector<size_t> open_braces;
  size_t pos = 0;
  while (pos < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[pos]);
    if (qx_is_space(c) || c == '%') {
      pos = qx_skip_space_and_comments(text, pos);
      continue;
    }
    // The cap counts braces as well as words, checked before each new token is added.
    if (tokens.size() >= kMaxCalculatorOps) return {};
    Token token;
    if (c == '{' || c == '}') {
      ++pos;
      if (c == '{') {
        if (open_braces.size() >= kMaxCalculatorNesting) return {};
        token.kind = Token::open;
        // The index this brace is about to take, so its closing brace can find it.
        open_braces.push_back(tokens.size());
      } else {
        if (open_braces.empty()) return {};
        token.kind = Token::close;
        token.match = open_braces.back();
        // Pairs both ways: tokens.size() is the index the closing brace is about to be pushed at.
        tokens[open_braces.back()].match = tokens.size();
        open_braces.pop_back();
      }
      tokens.push_back(token);
      continue;
    }
    const size_t start = pos;
    // A word ends at whitespace, a brace or "%", so "add}" is the word "add" followed by a closing
    // brace.
    while (pos < text.size() && !qx_is_space(static_cast<unsigned char>(text[pos])) && text[pos] != '{' &&
           text[pos] != '}' && text[pos] != '%') {
      ++pos;
    }
    const std::string_view word = text.substr(start, pos - start);
    // A number is tried first; the loop runs on after a match, but !known keeps later entries from
    // changing it.
    bool known = read_number(word, token.value);
    for (const auto& [name, code] : kOperators) {
      if (!known && word == name) {
        token.value.code = code;
        known = true;
      }
    }
    if (!known) return {};
    tokens.push_back(token);
  }
  if (!open_braces.empty()) return {};
  return tokens;
}

bool is_op(const std::vector<Token>& tokens, size_t i, Code code) {
  return i < tokens.size() && tokens[i].kind == Token::op && tokens[i].value.code == code;
}

// A value on the stack: a number (integer or real) or a boolean.
struct Value {
  // Booleans live in v as 1 or 0; kind is what the pop helpers check to accept or reject a value.
  enum Kind : uint8_t { integer, real, boolean } kind = real;
  double v = 0;
};

class Machine {
 public:
  bool push(Value value) {
    // Refusing non-finite values here makes any result that overflows to infinity or becomes NaN
    // fail the run, e.g. "1e308 10 mul".
    if (size_ >= stack_.size() || !std::isfinite(value.v)) return false;
    stack_[size_++] = value;
    return true;
  }
  bool pop(Value& value) {
    if (size_ == 0) return false;
    value = stack_[--size_];
    return true;
  }
  bool pop_number(double& v, bool& integer) {
    Value value;
    if (!pop(value) || value.kind == Value::boolean) return false;
    v = value.v;
    integer = value.kind == Value::integer;
    return true;
  }
  bool pop_int(int64_t& v) {
    Value value;
    if (!pop(value) || value.kind != Value::integer) return false;
    v = static_cast<int64_t>(value.v);
    return true;
  }
  bool pop_bool(bool& v) {
    Value value;
    if (!pop(value) || value.kind != Value::boolean) return false;
    v = value.v != 0;
    return true;
  }
  bool push_number(double v, bool integer) {
    // An integer result past INT32_MAX is kept as a real: "2000000000 2 mul" pushes 4e9 as a real.
    const bool fits = integer && std::fabs(v) <= INT32_MAX;
    return push({fits ? Value::integer : Value::real, v});
  }
  bool push_bool(bool v) { return push({Value::boolean, v ? 1.0 : 0.0}); }

  bool step(const Op& op);
  size_t size() const { return size_; }
  const Value& at(size_t i) const { return stack_[i]; }

 private:
  bool unary(uint8_t code);
  bool binary(uint8_t code);
  bool logic(uint8_t code);
  bool compare(uint8_t code);
  bool stack_op(uint8_t code);

  std::array<Value, kMaxCalculatorStackDepth> stack_{};
  size_t size_ = 0;
};

double to_degrees(double radians) { return radians * 180.0 / std::numbers::pi; }
double to_radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

bool Machine::unary(uint8_t code) {
  double x = 0;
  bool integer = false;
  if (!pop_number(x, integer)) return false;
  switch (code) {
    case kAbs: return push_number(std::fabs(x), integer);
    case kNeg: return push_number(-x, integer);
    case kCeiling: return push_number(std::ceil(x), integer);
    case kFloor: return push_number(std::floor(x), integer);
    // Halves round upward: 2.5 gives 3, -2.5 gives -2.
    case kRound: return push_number(std::floor(x + 0.5), integer);
    case kTruncate: return push_number(std::trunc(x), integer);
    // Fails instead of saturating when the magnitude exceeds INT32_MAX; otherwise truncates toward
    // zero, -3.7 giving -3.
    case kCvi: return std::fabs(x) <= INT32_MAX && push({Value::integer, std::trunc(x)});
    case kCvr: return push({Value::real, x});
    case kSqrt: return x >= 0 && push({Value::real, std::sqrt(x)});
    // Angles are in degrees: "90 sin" pushes 1.
    case kSin: return push({Value::real, std::sin(to_radians(x))});
    case kCos: return push({Value::real, std::cos(to_radians(x))});
    case kLn: return x > 0 && push({Value::real, std::log(x)});
    case kLog: return x > 0 && push({Value::real, std::log10(x)});
    default: return false;
  }
}

bool Machine::binary(uint8_t code) {
  double b = 0, a = 0;
  bool b_int = false, a_int = false;
  // Operands come off in reverse: for "7 2 sub" b is 2 and a is 7, pushing 5.
  if (!pop_number(b, b_int) || !pop_number(a, a_int)) return false;
  const bool both_int = a_int && b_int;
  switch (code) {
    case kAdd: return push_number(a + b, both_int);
    case kSub: return push_number(a - b, both_int);
    case kMul: return push_number(a * b, both_int);
    case kDiv: return b != 0 && push({Value::real, a / b});
    // idiv and mod need two integers and round toward zero: "-7 2 idiv" gives -3, and "-7 2 mod"
    // gives -1 because fmod keeps the dividend's sign.
    case kIdiv: return both_int && b != 0 && push_number(std::trunc(a / b), true);
    case kMod: return both_int && b != 0 && push_number(std::fmod(a, b), true);
    case kExp: return push({Value::real, std::pow(a, b)});
    case kAtan: {
      // Operands are numerator then denominator; with both zero there is no angle, so the run
      // fails.
      if (a == 0 && b == 0) return false;
      double angle = to_degrees(std::atan2(a, b));
      // Results lie in [0, 360): "-1 1 atan" gives atan2 -45, stored as 315.
      if (angle < 0) angle += 360;
      return push({Value::real, angle});
    }
    default: return false;
  }
}

bool Machine::logic(uint8_t code) {
  if (code == kNot) {
    Value x;
    // not takes a boolean or an integer, never a real.
    if (!pop(x) || x.kind == Value::real) return false;
    if (x.kind == Value::boolean) return push_bool(x.v == 0);
    // Integers are complemented as 32-bit values: "5 not" gives -6.
    return push_number(static_cast<double>(~static_cast<int32_t>(x.v)), true);
  }
  if (code == kBitshift) {
    int64_t shift = 0, x = 0;
    if (!pop_int(shift) || !pop_int(x)) return false;
    const uint32_t bits = static_cast<uint32_t>(static_cast<int32_t>(x));
    // A positive shift moves left and a negative one right as an unsigned shift; 32 or more either
    // way gives 0: "1 3 bitshift" gives 8, "-8 -1 bitshift" gives 2147483644.
    const uint32_t shifted = shift >= 32 || shift <= -32 ? 0 : shift >= 0 ? bits << shift : bits >> -shift;
    return push_number(static_cast<double>(static_cast<int32_t>(shifted)), true);
  }
  Value b, a;
  // and, or and xor need two booleans or two integers, never mixed and never real.
  if (!pop(b) || !pop(a) || a.kind != b.kind || a.kind == Value::real) return false;
  const int64_t x = static_cast<int64_t>(a.v), y = static_cast<int64_t>(b.v);
  const int64_t r = code == kAnd ? (x & y) : code == kOr ? (x | y) : (x ^ y);
  return a.kind == Value::boolean ? push_bool(r != 0) : push_number(static_cast<double>(r), true);
}

bool Machine::compare(uint8_t code) {
  Value b, a;
  if (!pop(b) || !pop(a)) return false;
  // A boolean against a number is only ever unequal: eq pushes false, ne pushes true, and the
  // orderings fail.
  if ((a.kind == Value::boolean) != (b.kind == Value::boolean)) {
    return (code == kEq || code == kNe) && push_bool(code == kNe);
  }
  if (a.kind == Value::boolean && code != kEq && code != kNe) return false;
  switch (code) {
    // Integers and reals compare by value, so "1 1.0 eq" is true.
    case kEq: return push_bool(a.v == b.v);
    case kNe: return push_bool(a.v != b.v);
    case kGe: return push_bool(a.v >= b.v);
    case kGt: return push_bool(a.v > b.v);
    case kLe: return push_bool(a.v <= b.v);
    default: return push_bool(a.v < b.v);
  }
}

bool Machine::stack_op(uint8_t code) {
  Value a, b;
  int64_t n = 0, j = 0;
  switch (code) {
    case kPop: return pop(a);
    case kDup: return pop(a) && push(a) && push(a);
    case kExch: return pop(b) && pop(a) && push(b) && push(a);
    case kCopy:
      // copy duplicates the top n values; n equal to the depth copies the whole stack, and 0
      // copies nothing.
      if (!pop_int(n) || n < 0 || static_cast<size_t>(n) > size_) return false;
      for (size_t i = size_ - static_cast<size_t>(n), end = size_; i < end; ++i) {
        if (!push(stack_[i])) return false;
      }
      return true;
    case kIndex:
      if (!pop_int(n) || n < 0 || static_cast<size_t>(n) >= size_) return false;
      // "0 index" acts as dup; n must name a value that is on the stack.
      return push(stack_[size_ - 1 - static_cast<size_t>(n)]);
    case kRoll: {
      if (!pop_int(j) || !pop_int(n) || n < 0 || static_cast<size_t>(n) > size_) return false;
      if (n == 0) return true;
      const size_t first = size_ - static_cast<size_t>(n);
      // The shift is brought into [0, n), so a negative j rolls the other way: "a b c 3 -1 roll"
      // gives shift 2 and leaves b c a.
      const int64_t shift = ((j % n) + n) % n;
      std::array<Value, kMaxCalculatorStackDepth> rolled;
      for (int64_t i = 0; i < n; ++i) {
        rolled[static_cast<size_t>((i + shift) % n)] = stack_[first + static_cast<size_t>(i)];
      }
      std::copy_n(rolled.begin(), static_cast<size_t>(n), stack_.begin() + static_cast<std::ptrdiff_t>(first));
      return true;
    }
    default: return false;
  }
}

bool Machine::step(const Op& op) {
  switch (op.code) {
    case kPush: return push_number(op.value, op.integer);
    case kTrue: return push_bool(true);
    case kFalse: return push_bool(false);
    case kAbs: case kNeg: case kCeiling: case kFloor: case kRound: case kTruncate: case kCvi: case kCvr:
    case kSqrt: case kSin: case kCos: case kLn: case kLog:
      return unary(op.code);
    case kAdd: case kSub: case kMul: case kDiv: case kIdiv: case kMod: case kExp: case kAtan:
      return binary(op.code);
    case kAnd: case kOr: case kXor: case kNot: case kBitshift:
      return logic(op.code);
    case kEq: case kNe: case kGe: case kGt: case kLe: case kLt:
      return compare(op.code);
    // kJump and kJumpUnless never reach here because run handles them, and compile never emits kIf
    // or kIfelse; any other code ends in stack_op's default and fails.
    default:
      return stack_op(op.code);
  }
}

}  // namespace

std::optional<QvCalculatorProgram> QvCalculatorProgram::compile(std::string_view text) {
  const std::vector<Token> tokens = tokenize(text);
  // The text must be a single procedure: its first token opens and is matched by the last, so "{ 1
  // } 2" fails.
  if (tokens.size() < 2 || tokens.front().kind != Token::open || tokens.front().match != tokens.size() - 1) {
    return std::nullopt;
  }
  // An open procedure: what its closing brace finishes, where that is, and the jump to patch.
  struct Frame {
    enum Kind : uint8_t { then_only, then_else, else_part } kind;
    size_t close;
    size_t patch;
  };
  std::vector<Frame> frames;
  std::vector<Op> ops;
  const size_t last = tokens.size() - 1;
  // Only the tokens inside the outer braces are walked; frames holds the inner procedures still
  // open.
  for (size_t i = 1; i < last; ++i) {
    const Token& token = tokens[i];
    if (token.kind == Token::op) {
      // An if or ifelse is consumed when its procedure closes, so one met here stands where no
      // procedure precedes it.
      if (token.value.code == kIf || token.value.code == kIfelse) return std::nullopt;
      ops.push_back(token.value);
      continue;
    }
    if (token.kind == Token::open) {
      const size_t close = token.match;
      Frame::Kind kind;
      // A procedure followed by if is a then-only part; one followed by a second procedure and
      // then ifelse is the then part of an ifelse.
      if (is_op(tokens, close + 1, kIf)) {
        kind = Frame::then_only;
      } else if (close + 1 < last && tokens[close + 1].kind == Token::open &&
                 is_op(tokens, tokens[close + 1].match + 1, kIfelse)) {
        kind = Frame::then_else;
      } else {
        return std::nullopt;  // a procedure is only the operand of if or ifelse
      }
      frames.push_back({kind, close, ops.size()});
      // Placeholder whose target is patched when this procedure's closing brace is reached.
      ops.push_back({kJumpUnless});
      continue;
    }
    // A closing brace must be the one the innermost open frame expects.
    if (frames.empty() || frames.back().close != i) return std::nullopt;
    const Frame frame = frames.back();
    frames.pop_back();
    if (frame.kind == Frame::then_else) {
      // Skip the else part after the then part; the else part starts after this jump.
      ops[frame.patch].target = static_cast<uint32_t>(ops.size() + 1);
      // The else frame takes its close from the opening brace at i + 1 and patches the kJump
      // pushed next.
      frames.push_back({Frame::else_part, tokens[i + 1].match, ops.size()});
      ops.push_back({kJump});
      ++i;  // the else part's opening brace
    } else {
      // For "{ true { 2 } { 3 } ifelse }" the ops are true, jump-unless→4, push 2, jump→5, push 3,
      // and ++i steps over the if or ifelse.
      ops[frame.patch].target = static_cast<uint32_t>(ops.size());
      ++i;  // if or ifelse
    }
  }
  if (!frames.empty()) return std::nullopt;
  return QvCalculatorProgram(std::move(ops));
}

QvColorValues QvCalculatorProgram::run(std::span<const float> inputs, size_t outputs) const {
  Machine machine;
  for (float input : inputs) {
    // Inputs are pushed as reals, so an integer-only operator such as idiv fails on a raw input
    // unless cvi is applied first.
    if (!machine.push({Value::real, input})) return {};
  }
  // Every jump target is set past its own jump, so the loop runs at most ops_.size() steps.
  for (size_t pc = 0; pc < ops_.size();) {
    const Op& op = ops_[pc];
    if (op.code == kJump) {
      pc = op.target;
    } else if (op.code == kJumpUnless) {
      bool condition = false;
      if (!machine.pop_bool(condition)) return {};
      // A false condition goes to the target; an empty stack or a non-boolean fails the run.
      pc = condition ? pc + 1 : op.target;
    } else {
      if (!machine.step(op)) return {};
      ++pc;
    }
  }
  // Values below the top outputs are ignored; asking for 0 outputs returns an empty result.
  if (machine.size() < outputs || outputs > static_cast<size_t>(kMaxColorComponents)) return {};
  QvColorValues result;
  // Taken deepest first: a stack of 1 2 3 with two outputs gives 2, 3.
  for (size_t i = machine.size() - outputs; i < machine.size(); ++i) {
    const Value& value = machine.at(i);
    const float v = static_cast<float>(value.v);
    // A boolean left in an output slot fails the run, as does a value that is not finite as a
    // float.
    if (value.kind == Value::boolean || !std::isfinite(v)) return {};
    result.push_back(v);
  }
  return result;
}

}  // namespace QvExtract
