#include "engine/syntax/pdf_strings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace QvExtract {
namespace {

struct StringCase {
  std::string text;      // starts at the opening delimiter
  std::string expected;  // decoded bytes
  size_t end;            // position after the read
};

std::string as_string(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(PdfStringsTest, LiteralStrings) {
  const StringCase cases[] = {
      {"(a(b)c) rest", "a(b)c", 7},
      {"(x\\\\y)", "x\\y", 6},
      {"(\\101)", "A", 6},
      {"(\\0053)", std::string("\x05") + "3", 7},
      {"(\\777)", "\xFF", 6},  // octal value modulo 256
      {"(\\7x)", std::string("\x07") + "x", 5},
      {"(\\n\\r\\t\\b\\f)", "\n\r\t\b\f", 12},
      {"(\\(\\))", "()", 6},
      {"(\\q)", "q", 4},
      {"(a\\\nb)", "ab", 6},
      {"(a\\\r\nb)", "ab", 7},
      {"(a\\\rb)", "ab", 6},
      {"(a\\", "a\\", 3},  // a backslash at the very end is kept
      {"(open (nested", "open (nested", 13},
      {"()", "", 2},
      {std::string("(a\0b)", 5), std::string("a\0b", 3), 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    size_t pos = 0;
    EXPECT_EQ(as_string(read_literal_string(c.text, pos)), c.expected);
    EXPECT_EQ(pos, c.end);
  }
}

TEST(PdfStringsTest, HexStrings) {
  const StringCase cases[] = {
      {"<48656C6C6F>", "Hello", 12},
      {"<4 8 6>", "\x48\x60", 7},
      {"<4G>", "\x40", 4},
      {"<4G1>", "\x41", 5},  // a byte that is no digit is skipped
      {"<>", "", 2},
      {"<41", "A", 3},
      {std::string("<4\0\t\n\f\r 1>", 10), "\x41", 10},
      {"<4\v1>", "\x41", 5},
      {"<6a6B>x", "jk", 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    size_t pos = 0;
    EXPECT_EQ(as_string(read_hex_string(c.text, pos)), c.expected);
    EXPECT_EQ(pos, c.end);
  }
}

// The two rules for bytes that are no digit: skipped, or (CMap code tokens) white space
// skipped and anything else fatal.
TEST(PdfStringsTest, HexDigitRules) {
  const struct {
    std::string digits;
    std::string skipped;
    bool accepted;  // by kRejected, which then gives the same bytes
  } cases[] = {
      {"48656C6C6F", "Hello", true}, {"4 1\n\t42", "AB", true}, {"414", "A@", true},
      {"4G1", "A", false},           {"41>42", "AB", false},    {"", "", true},
      {std::string("4\0001", 3), "A", false},  // NUL is no white space here
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.digits);
    std::vector<uint8_t> out = {1, 2, 3};
    EXPECT_TRUE(decode_hex_digits(c.digits, QvHexNonDigit::kSkipped, out));
    EXPECT_EQ(as_string(out), c.skipped);
    EXPECT_EQ(decode_hex_digits(c.digits, QvHexNonDigit::kRejected, out), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(as_string(out), c.skipped);
    }
  }
}

TEST(PdfStringsTest, ReadingStartsAtTheGivenPosition) {
  const std::string text = "/A (x) /B <41>";
  size_t pos = 3;
  EXPECT_EQ(as_string(read_literal_string(text, pos)), "x");
  EXPECT_EQ(pos, 6u);
  pos = 10;
  EXPECT_EQ(as_string(read_hex_string(text, pos)), "A");
  EXPECT_EQ(pos, text.size());
}

}  // namespace
}  // namespace QvExtract
