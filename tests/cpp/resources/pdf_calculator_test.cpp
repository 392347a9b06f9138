#include "engine/resources/pdf_calculator.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/resources/resource_limits.h"

namespace QvExtract {
namespace {

// The outputs of `program` on `inputs`; nullopt when it does not compile.
std::optional<std::vector<float>> run(const std::string& program, std::vector<float> inputs, size_t outputs) {
  const auto compiled = QvCalculatorProgram::compile(program);
  if (!compiled) return std::nullopt;
  const QvColorValues values = compiled->run(inputs, outputs);  // the view below reads it
  const std::span<const float> view = values;
  return std::vector<float>(view.begin(), view.end());
}

// "{", `before` repeated, `middle`, `after` repeated, " }".
std::string program_of(const char* before, size_t times, const char* middle = "", const char* after = "") {
  std::string out = "{";
  for (size_t i = 0; i < times; ++i) out += before;
  out += middle;
  for (size_t i = 0; i < times; ++i) out += after;
  out += " }";
  return out;
}

TEST(PdfCalculatorTest, Operators) {
  const struct {
    const char* program;
    std::vector<float> inputs;
    std::vector<float> expected;
  } cases[] = {
      {"{ }", {0.25f}, {0.25f}},
      {"{ 1 exch sub }", {0.25f}, {0.75f}},
      {"{ 2 mul 1 add 3 div }", {1}, {1}},
      {"{ neg abs }", {-0.5f}, {0.5f}},
      {"{ 3 2 idiv 7 3 mod -7 3 mod }", {}, {1, 1, -1}},
      {"{ 2.5 round -2.5 round 2.7 truncate -2.7 ceiling -2.7 floor }", {}, {3, -2, 2, -2, -3}},
      {"{ 2.9 cvi 2 cvr 16 sqrt 2 10 exp }", {}, {2, 2, 4, 1024}},
      {"{ 90 sin 0 cos 1 0 atan 0 -1 atan }", {}, {1, 1, 90, 180}},
      {"{ 100 log 1 ln }", {}, {2, 0}},
      {"{ 1 2 3 3 1 roll }", {}, {3, 1, 2}},
      {"{ 1 2 3 3 -1 roll }", {}, {2, 3, 1}},
      {"{ 1 2 2 copy 1 index }", {}, {1, 2, 1, 2, 1}},
      {"{ 1 2 pop dup }", {}, {1, 1}},
      {"{ 12 10 and 12 10 or 12 10 xor 1 3 bitshift 8 -2 bitshift }", {}, {8, 14, 6, 8, 2}},
      {"{ 0 not }", {}, {-1}},
      // A DeviceN tint transform: cyan and magenta to RGB.
      {"{ 1 exch sub exch 1 exch sub exch 1 }", {1, 0}, {0, 1, 1}},
      {"{ dup 0.5 gt { pop 1 } if }", {0.75f}, {1}},
      {"{ dup 0.5 gt { pop 1 } if }", {0.25f}, {0.25f}},
      {"{ 0.5 lt { 0 } { 1 } ifelse }", {0.75f}, {1}},
      {"{ 0.5 lt { 0 } { 1 } ifelse }", {0.25f}, {0}},
      // Nested conditionals, and booleans through not, and, eq and ne.
      {"{ dup 0.5 ge { 0.75 ge { 3 } { 2 } ifelse } { pop 1 } ifelse }", {0.8f}, {3}},
      {"{ dup 0.5 ge { 0.75 ge { 3 } { 2 } ifelse } { pop 1 } ifelse }", {0.6f}, {2}},
      {"{ dup 0.5 ge { 0.75 ge { 3 } { 2 } ifelse } { pop 1 } ifelse }", {0.1f}, {1}},
      {"{ true false and not { 5 } if 1 1 eq 1 2 ne and { 6 } if true 1 eq { 7 } if }", {}, {5, 6}},
      {"{ % a comment\n 1 add }", {1}, {2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    const auto outputs = run(c.program, c.inputs, c.expected.size());
    ASSERT_TRUE(outputs.has_value());
    ASSERT_EQ(outputs->size(), c.expected.size());
    for (size_t j = 0; j < c.expected.size(); ++j) EXPECT_NEAR((*outputs)[j], c.expected[j], 1e-5) << j;
  }
}

TEST(PdfCalculatorTest, RunsThatFail) {
  const struct {
    const char* program;
    std::vector<float> inputs;
    size_t outputs;
  } cases[] = {
      {"{ add }", {1}, 1},            // stack underflow
      {"{ 1 0 div }", {}, 1},         // division by zero
      {"{ 1 0 idiv }", {}, 1},
      {"{ 1.5 2 idiv }", {}, 1},      // idiv takes integers
      {"{ -1 sqrt }", {}, 1},
      {"{ 0 ln }", {}, 1},
      {"{ 1e200 dup mul }", {}, 1},   // no finite result
      {"{ 1e30 dup mul }", {}, 1},    // finite, but not as an output
      {"{ true }", {}, 1},            // a boolean is no output
      {"{ 1 { 2 } if }", {}, 1},      // if takes a boolean
      {"{ 1.5 1 and }", {}, 1},       // and takes integers or booleans
      {"{ 1 2 }", {}, 3},             // fewer values than outputs
      {"{ 5 index }", {1}, 1},
      {"{ 5 1 roll }", {1}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    const auto outputs = run(c.program, c.inputs, c.outputs);
    ASSERT_TRUE(outputs.has_value());
    EXPECT_TRUE(outputs->empty());
  }
}

TEST(PdfCalculatorTest, ProgramsThatDoNotCompile) {
  for (const char* program : {"", "1 add", "{ 1 add", "{ 1 add } }", "{ foo }", "{ { 1 } }", "{ true { 1 } }",
                              "{ 1 if }", "{ true { 1 } { 2 } if }", "{ true { 1 } ifelse }", "{ 1 } 2",
                              "{ 16#FF }"}) {
    SCOPED_TRACE(program);
    EXPECT_FALSE(QvCalculatorProgram::compile(program).has_value());
  }
}

TEST(PdfCalculatorTest, Caps) {
  // Operations: the braces count too.
  const size_t ops = kMaxCalculatorOps - 2;
  EXPECT_TRUE(QvCalculatorProgram::compile(program_of(" 1", ops)).has_value());
  EXPECT_FALSE(QvCalculatorProgram::compile(program_of(" 1", ops + 1)).has_value());
  // Nesting of conditionals, the program's own braces included.
  const size_t inner = kMaxCalculatorNesting - 1;
  EXPECT_TRUE(QvCalculatorProgram::compile(program_of(" true {", inner, " 1", " } if")).has_value());
  EXPECT_FALSE(QvCalculatorProgram::compile(program_of(" true {", inner + 1, " 1", " } if")).has_value());
  // The stack: each input takes a place.
  const std::string fill = program_of(" 1", kMaxCalculatorStackDepth - 1);
  EXPECT_EQ(run(fill, {0}, 1)->size(), 1u);
  EXPECT_TRUE(run(fill, {0, 0}, 1)->empty());
  EXPECT_TRUE(run(program_of(" dup", kMaxCalculatorStackDepth), {0}, 1)->empty());
}

}  // namespace
}  // namespace QvExtract
