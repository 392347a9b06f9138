/*
 * Checks the two code point helpers against tables of cases. DecodeUtf8 turns bytes into code
 * points, skipping bytes that cannot start a sequence and any sequence cut short by the end.
 * NormalizePunctuation maps typographic and fullwidth punctuation onto ASCII.
 */
#include "insert_text/code_points.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quorvex {
namespace {

using CodePoints = std::vector<uint32_t>;

TEST(CodePointsTest, DecodeUtf8IsLenientAndStaysInside) {
  struct Case {
    const char* name;
    std::string bytes;
    CodePoints expected;
  };
  // Payload bits are combined without checking continuation bits or range. For example, C3 41
  // gives 0xC1: the low five bits of C3 (3) shifted left six give 0xC0, and the low six bits of 41
  // (1) are added.
  const std::vector<Case> cases = {
      {"ascii", "Ab", {'A', 'b'}},
      {"two bytes", "\xC3\xA9", {0xE9}},
      {"three bytes", "\xE2\x82\xAC", {0x20AC}},
      {"four bytes", "\xF0\x9F\x98\x80", {0x1F600}},
      {"stray continuation skipped", "A\x80" "B", {'A', 'B'}},
      {"F8 to FF skipped", "\xF8\xFF" "A", {'A'}},
      {"cut at the end", "A\xE2\x82", {'A'}},
      {"cut four-byte lead alone", "\xF0", {}},
      {"continuation bits not checked", "\xC3" "A", {0xC1}},
      {"overlong as computed", "\xC0\x80", {0}},
      {"surrogate as computed", "\xED\xA0\x80", {0xD800}},
      {"past U+10FFFF as computed", "\xF7\xBF\xBF\xBF", {0x1FFFFF}},
      {"embedded zero", std::string("a\0b", 3), {'a', 0, 'b'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeUtf8(c.bytes), c.expected);
  }
}

TEST(CodePointsTest, NormalizePunctuation) {
  const CodePoints in = {0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D, 0x2026, 0xFF08,
                         0xFF09, 0xFF10, 0xFF15, 0xFF19, 0xFF1A, 0xFF1B, 0x05D0, 'x'};
  // The ellipsis 0x2026 becomes three dots, so the output is two longer than the 16 inputs.
  // 0xFF1B, the Hebrew letter and plain ASCII pass through unchanged.
  const CodePoints out = {'-', '-', '\'', '\'', '"', '"', '.', '.', '.', '(', ')', '0', '5', '9', ':', 0xFF1B, 0x05D0, 'x'};
  EXPECT_EQ(NormalizePunctuation(in), out);
  EXPECT_TRUE(NormalizePunctuation({}).empty());
}

}  // namespace
}  // namespace Quorvex
