/*
 * Tests two things: the parser that pulls codespace ranges out of CMap text, and the check of
 * whether a code lies in one range. The parse helper turns each parsed range into a (byte count,
 * low, high) tuple, so one vector comparison checks both the contents and the order. The table
 * cases fix that order: longer codes come first, then lower low, then lower high, with duplicates
 * kept and separate sections merged.
 */
#include "engine/encoding/codespace_ranges.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

namespace QvExtract {
namespace {

using Range = std::tuple<int32_t, uint32_t, uint32_t>;

// Keeps the parser's output order as it is, so that each expected vector also checks how the
// ranges are sorted.
std::vector<Range> parse(const std::string& text) {
  std::vector<Range> out;
  for (const auto& r : parse_cmap_codespace_ranges({text.begin(), text.end()})) {
    out.emplace_back(r.nbytes, r.low, r.high);
  }
  return out;
}

TEST(CodespaceRangesTest, Sections) {
  struct Case {
    const char* name;
    std::string cmap;
    std::vector<Range> expected;
  };
  // Traced examples: in "unequal lengths" the <00> <FFFF> pair has operands of different lengths
  // and the pair of five-byte operands is too long, so both are dropped, while <80> <20> is kept
  // although low is above high. In "count past the section" the count of 2 finds only one pair
  // before endcodespacerange, so the parser takes <8140> <9FFF> from the later bfchar section as a
  // two-byte range.
  const Case cases[] = {
      {"one byte", "1 begincodespacerange <00> <FF> endcodespacerange", {{1, 0x00, 0xFF}}},
      {"longer codes first", "2 begincodespacerange <00> <80> <8140> <9FFF> endcodespacerange",
       {{2, 0x8140, 0x9FFF}, {1, 0x00, 0x80}}},
      {"unequal lengths and five bytes dropped, low above high kept",
       "3 begincodespacerange <00> <FFFF> <0000000000> <FFFFFFFFFF> <80> <20> endcodespacerange", {{1, 0x80, 0x20}}},
      {"zero count", "0 begincodespacerange <00> <FF> endcodespacerange", {}},
      {"negative count", "-1 begincodespacerange <00> <FF> endcodespacerange", {}},
      {"count that is no integer", "2x begincodespacerange <00> <FF> endcodespacerange", {}},
      {"no count", "begincodespacerange <00> <FF> endcodespacerange", {}},
      {"count past the section reads later hex strings",
       "2 begincodespacerange <00> <7F> endcodespacerange 1 beginbfchar <8140> <9FFF> endbfchar",
       {{2, 0x8140, 0x9FFF}, {1, 0x00, 0x7F}}},
      {"same low: smaller high first, duplicates kept",
       "3 begincodespacerange <00> <FF> <00> <7F> <00> <7F> endcodespacerange",
       {{1, 0x00, 0x7F}, {1, 0x00, 0x7F}, {1, 0x00, 0xFF}}},
      {"sections merged", "1 begincodespacerange <8140> <9FFF> endcodespacerange 1 begincodespacerange <00> <80> endcodespacerange",
       {{2, 0x8140, 0x9FFF}, {1, 0x00, 0x80}}},
      {"words between pairs are passed over", "2 begincodespacerange <00> <80> (x) <81> <FF> endcodespacerange",
       {{1, 0x00, 0x80}, {1, 0x81, 0xFF}}},
      {"four bytes", "1 begincodespacerange <D800DC00> <DBFFDFFF> endcodespacerange", {{4, 0xD800DC00, 0xDBFFDFFF}}},
      {"unclosed hex string stops the scan", "1 begincodespacerange <00> <FF> endcodespacerange 1 begincodespacerange <00", {{1, 0, 0xFF}}},
      {"no section", "1 beginbfchar <00> <0041> endbfchar", {}},
  };
  for (const auto& c : cases) {
    // Labels each failure with the case name, because all cases share one EXPECT line.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse(c.cmap), c.expected);
  }
}

// A code is held only when each of its bytes lies between the matching bytes of low and high.
// Comparing the codes as whole numbers gives a different answer.
TEST(CodespaceRangesTest, RangesHoldCodesByteByByte) {
  struct Case {
    QvCodeSpaceRange range;
    uint32_t code;
    int nbytes;
    bool held;
  };
  // Traces: 0x9F40 has bytes 9F (within 81..9F) and 40 (within 40..FC), so it is held. 0x81FD is
  // refused because FD is above FC. 0x81 has one byte against a two-byte range, so it is refused.
  // D6D0CEC4 is refused because its second byte D0 is above 39. 8139EE39 is held because 81, 39,
  // EE and 39 each lie within 81..FE, 30..39, 81..FE and 30..39.
  const Case cases[] = {
      {{2, 0x8140, 0x9FFC}, 0x81FC, 2, true},
      {{2, 0x8140, 0x9FFC}, 0x81FD, 2, false},  // between low and high as a number only
      {{2, 0x8140, 0x9FFC}, 0x9F40, 2, true},
      {{2, 0x8140, 0x9FFC}, 0x81, 1, false},
      // Four-byte GB 18030 codes: a two-byte pair D6D0 CEC4 is not one of them.
      {{4, 0x81308130, 0xFE39FE39}, 0xD6D0CEC4, 4, false},
      {{4, 0x81308130, 0xFE39FE39}, 0x8139EE39, 4, true},
      {{1, 0x00, 0x80}, 0x80, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(codespace_range_holds(c.range, c.code, c.nbytes), c.held);
  }
}

}  // namespace
}  // namespace QvExtract
