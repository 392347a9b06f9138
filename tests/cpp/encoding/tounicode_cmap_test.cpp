/*
 * Tests parse_tounicode_cmap, which walks a ToUnicode CMap's tokens and builds a map from source
 * code to a list of code points. It also tests the helpers for destinations and source codes, the
 * binary-data guard, how usecmap merges built-in maps loaded by name, and the token, stored-value
 * and range-step limits from cmap_limits.h. Results are copied into a std::map so that comparisons
 * go by sorted key.
 */
#include "engine/encoding/tounicode_cmap.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/encoding/builtin_cmaps.h"
#include "engine/encoding/cmap_limits.h"
#include "engine/encoding/tounicode_cmap_internal.h"

namespace QvExtract {
namespace {

using Sorted = std::map<int32_t, std::vector<int32_t>>;

std::vector<uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Copying into an ordered map makes equality independent of the returned map's iteration order.
Sorted parse(const std::string& text) {
  const QvCodeToUnicodeMap map = parse_tounicode_cmap(bytes(text));
  return Sorted(map.begin(), map.end());
}

struct ParseCase {
  const char* name;
  std::string cmap;
  Sorted expected;
};

TEST(ToUnicodeCMapTest, Sections) {
  // Traced examples: a bfrange with <0066 0069> raises only the last value per code, so 2 gives 66
  // 6A. A count of 1 caps the section at four entries, so the fifth is dropped, and a count that
  // is no integer gives a cap that keeps all five. <DBFF DFFE> is 0x10FFFE, so codes 2 and 3 would
  // pass 0x10FFFF and are left out. A bfrange whose low is above high drops its whole section,
  // valid <06> included, but the later bfchar section is still read.
  const ParseCase cases[] = {
      {"bfchar", "2 beginbfchar <01> <0041> <02> <0066 0069> endbfchar", {{1, {0x41}}, {2, {0x66, 0x69}}}},
      {"bfrange single", "1 beginbfrange <0000> <0002> <0041> endbfrange", {{0, {0x41}}, {1, {0x42}}, {2, {0x43}}}},
      {"bfrange sequence bumps the last value", "1 beginbfrange <01> <02> <0066 0069> endbfrange",
       {{1, {0x66, 0x69}}, {2, {0x66, 0x6A}}}},
      {"bfrange array skips non-strings", "1 beginbfrange <01> <03> [<0041> /x <0042>] endbfrange",
       {{1, {0x41}}, {2, {0x42}}}},
      {"array past high stores nothing", "1 beginbfrange <01> <01> [<0041> <0042>] endbfrange", {{1, {0x41}}}},
      {"single range leaves out values beyond Unicode", "1 beginbfrange <00> <03> <DBFF DFFE> endbfrange",
       {{0, {0x10FFFE}}, {1, {0x10FFFF}}}},
      {"cidchar", "1 begincidchar <0003> 17 endcidchar", {{3, {17}}}},
      {"cidrange", "1 begincidrange <0010> <0012> 100 endcidrange", {{0x10, {100}}, {0x11, {101}}, {0x12, {102}}}},
      {"cid destination that is no integer", "2 begincidchar <01> 1x <02> 5 endcidchar", {{2, {5}}}},
      {"one- and two-byte codes share a key", "2 beginbfchar <41> <0061> <0041> <0062> endbfchar", {{0x41, {0x62}}}},
      {"cap is four times the count", "1 beginbfchar <01> <41> <02> <42> <03> <43> <04> <44> <05> <45> endbfchar",
       {{1, {0x41}}, {2, {0x42}}, {3, {0x43}}, {4, {0x44}}}},
      {"count that is no integer gives the default cap", "x beginbfchar <01> <41> <02> <42> <03> <43> <04> <44> <05> <45> endbfchar",
       {{1, {0x41}}, {2, {0x42}}, {3, {0x43}}, {4, {0x44}}, {5, {0x45}}}},
      {"begin token first", "beginbfchar <01> <41> endbfchar", {{1, {0x41}}}},
      {"range low above high abandons its section",
       "2 beginbfrange <05> <01> <0041> <06> <06> <0042> endbfrange 1 beginbfchar <07> <0043> endbfchar",
       {{7, {0x43}}}},
      {"range codes above 0xFFFF abandon, char codes do not",
       "1 beginbfrange <010000> <010001> <0041> endbfrange 1 beginbfchar <010000> <0041> endbfchar",
       {{0x10000, {0x41}}}},
      {"bad source code abandons the char section", "2 beginbfchar <0G> <41> <02> <42> endbfchar", {}},
      {"codespace section is skipped", "1 begincodespacerange <01> <0041> endcodespacerange", {}},
      {"unterminated codespace ends the walk", "1 begincodespacerange <00> <FF> 1 beginbfchar <01> <41> endbfchar", {}},
      {"unterminated hex string keeps what came before", "1 beginbfchar <01> <0041> <02> <0041", {{1, {0x41}}}},
      {"stray parenthesis is skipped", "1 beginbfchar ) <01> <0041> endbfchar", {{1, {0x41}}}},
      {"comments", "% 1 beginbfchar <02> <0042> endbfchar\n1 beginbfchar <01> <0041> endbfchar", {{1, {0x41}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse(c.cmap), c.expected);
  }
}

TEST(ToUnicodeCMapTest, Destinations) {
  struct Case {
    const char* token;
    bool ok;
    std::vector<int32_t> values;
  };
  // Hex destinations are read as UTF-16 units. A surrogate must be paired, an odd digit is padded
  // ("<1>" gives 0x10), and a three-byte string splits as 0x41 then 0x4243. Literal strings go
  // through escapes and pair bytes ("(AB)" gives 0x4142), and empty strings fail.
  const Case cases[] = {
      {"<D83D DE00>", true, {0x1F600}}, {"<D83D>", false, {}},         {"<DC00>", false, {}},
      {"<0041 0000>", false, {}},       {"<0000>", true, {0}},          {"<1>", true, {0x10}},
      {"<414243>", true, {0x41, 0x4243}}, {"(\\101)", true, {0x41}},    {"(AB)", true, {0x4142}},
      {"(\\n)", true, {0x0A}},          {"(a\\)", true, {0x615C}},      {"()", false, {}},
      {"<>", false, {}},                {"<4G>", false, {}},            {"<D83D 0041>", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token);
    // Starts empty for each case, so the check sees only what the call wrote.
    std::vector<int32_t> values;
    EXPECT_EQ(decode_cmap_destination(c.token, values), c.ok);
    if (c.ok) {
      EXPECT_EQ(values, c.values);
    }
  }
}

TEST(ToUnicodeCMapTest, SourceCodes) {
  struct Case {
    const char* token;
    bool ok;
    uint32_t code;
  };
  // Hex bytes are read big-endian with spaces ignored, and leading zero bytes beyond four are
  // accepted. Values above 0x7FFFFFFF are refused so that a code fits the int32 key. Literal and
  // empty strings are refused.
  const Case cases[] = {
      {"<41>", true, 0x41},         {"<7FFFFFFF>", true, 0x7FFFFFFF}, {"<80000000>", false, 0},
      {"<00 00 00 00 41>", true, 0x41}, {"(A)", false, 0},            {"<>", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token);
    uint32_t code = 0;
    EXPECT_EQ(parse_cmap_source_code(c.token, code), c.ok);
    if (c.ok) {
      EXPECT_EQ(code, c.code);
    }
  }
}

// Only the first 64 bytes are counted: 17 bytes of 0x80 there make the parser return an empty map,
// while 16 are let through. Forty 0x01 bytes placed after 64 spaces are not counted at all. Empty
// input gives an empty map.
TEST(ToUnicodeCMapTest, BinaryGuardCountsTheFirst64Bytes) {
  const std::string entry = " 1 beginbfchar <01> <0041> endbfchar";
  EXPECT_TRUE(parse(std::string(17, '\x80') + entry).empty());
  EXPECT_EQ(parse(std::string(16, '\x80') + entry).size(), 1u);
  EXPECT_EQ(parse(std::string(64, ' ') + std::string(40, '\x01') + entry).size(), 1u);
  EXPECT_TRUE(parse("").empty());
}

// Whether usecmap comes before or after the CMap's own entries, the named built-in map is the base
// and the CMap's own entry for code 1 overrides it. An unknown name adds nothing.
TEST(ToUnicodeCMapTest, UsecmapComesFirstAndOwnEntriesWin) {
  // Loads and sorts the built-in map once, and both texts compare against it.
  const Sorted& base = [] {
    const auto& m = load_system_unicode_cmap_by_name("Adobe-Japan1-UCS2");
    return Sorted(m.begin(), m.end());
  }();
  for (const char* text : {"/Adobe-Japan1-UCS2 usecmap 1 beginbfchar <0001> <0041> endbfchar",
                           "1 beginbfchar <0001> <0041> endbfchar /Adobe-Japan1-UCS2 usecmap"}) {
    SCOPED_TRACE(text);
    Sorted expected = base;
    expected[1] = {0x41};
    EXPECT_EQ(parse(text), expected);
  }
  EXPECT_EQ(parse("/NoSuchMap usecmap 1 beginbfchar <01> <41> endbfchar"), (Sorted{{1, {0x41}}}));
}

// Each "usecmap" replaces what an earlier one gave, so only the last usable one counts;
// a flood of them must not copy a 65,535-entry map thousands of times.
TEST(ToUnicodeCMapTest, UsecmapFloodTakesTheLastUsableMap) {
  // Builds 20000 Identity-H usecmaps, then Adobe-GB1-UCS2, then an unknown name. The unknown one
  // is not usable, so GB1 stays the base. Because the size equals GB1's, code 1 already existed in
  // GB1 and was overridden by the CMap's own entry.
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "/Identity-H usecmap ";
  text += "/Adobe-GB1-UCS2 usecmap /NoSuchMap usecmap 1 beginbfchar <0001> <0041> endbfchar";
  const QvCodeToUnicodeMap map = parse_tounicode_cmap(bytes(text));
  const QvCodeToUnicodeMap& gb1 = load_system_unicode_cmap_by_name("Adobe-GB1-UCS2");
  EXPECT_EQ(map.size(), gb1.size());
  EXPECT_EQ(map.at(1), std::vector<int32_t>{0x41});
  EXPECT_EQ(map.at(2), gb1.at(2));
}

// A stream of one-byte tokens ("[[[[...") must not take sixteen times its size in token
// views: tokenizing stops at the cap, and what came before it is still read.
TEST(ToUnicodeCMapTest, TokensPastTheCapAreDropped) {
  // Each '[' is one token, so the filler alone reaches kMaxCMapTokens. An entry placed before it
  // is tokenized, while one placed after it lies past the cap and is lost.
  const std::string filler(kMaxCMapTokens, '[');
  const std::string entry = " 1 beginbfchar <01> <0041> endbfchar ";
  EXPECT_EQ(parse(entry + filler), (Sorted{{1, {0x41}}}));
  EXPECT_TRUE(parse(filler + entry).empty());
}

// A few kilobytes must not store hundreds of megabytes or run billions of insertions.
TEST(ToUnicodeCMapTest, WorkAndMemoryAreBounded) {
  // One bfrange over 0000..FFFF with a 1000-unit destination would store 65536 × 1000 values. The
  // cap holds the total to kMaxCMapStoredValues, so code 0 still gets all 1000 but fewer than
  // 0x10000 codes get an entry.
  std::string long_destination = "<";
  for (int i = 0; i < 1000; ++i) long_destination += "0041";  // 4002 bytes, under the token limit
  long_destination += ">";
  std::string many_ranges = "60000 begincidrange ";
  for (int i = 0; i < 60000; ++i) many_ranges += "<0000> <FFFF> 1 ";
  many_ranges += "endcidrange";

  const QvCodeToUnicodeMap wide = parse_tounicode_cmap(bytes("1 beginbfrange <0000> <FFFF> " + long_destination + " endbfrange"));
  size_t stored = 0;
  for (const auto& [code, values] : wide) stored += values.size();
  EXPECT_LE(stored, kMaxCMapStoredValues);
  EXPECT_GT(wide.size(), 0u);
  EXPECT_EQ(wide.at(0).size(), 1000u);
  EXPECT_LT(wide.size(), 0x10000u);

  // All 60000 ranges write the same codes to the same values, so the map holds exactly 0x10000
  // keys. Code 0xFFFF gives 1 + 0xFFFF = 0x10000.
  const QvCodeToUnicodeMap ranges = parse_tounicode_cmap(bytes(many_ranges));
  EXPECT_EQ(ranges.size(), 0x10000u);
  EXPECT_EQ(ranges.at(0xFFFF), std::vector<int32_t>{0x10000});
}

TEST(ToUnicodeCMapTest, EntriesPastTheBudgetAreDropped) {
  // Range i maps code c to i × 0x10000 + 1 + c. Only whole ranges that fit kMaxCMapRangeSteps take
  // effect, and the last of them sets code 2. For example, a budget of 4 × 0x10000 would give
  // last_full 3 and expect 0x30003.
  std::string text = "64 begincidrange ";
  for (int i = 0; i < 64; ++i) text += "<0000> <FFFF> " + std::to_string(i * 0x10000 + 1) + " ";
  text += "endcidrange 1 beginbfchar <0001> <0041> endbfchar";
  const QvCodeToUnicodeMap map = parse_tounicode_cmap(bytes(text));
  // The budget runs out within the ranges; the last range that ran wins.
  const int32_t last_full = static_cast<int32_t>(kMaxCMapRangeSteps / 0x10000) - 1;
  EXPECT_EQ(map.at(2), std::vector<int32_t>{last_full * 0x10000 + 3});
  // The bfchar entry after the exhausted ranges still applies, so running out of range budget does
  // not end the parse.
  EXPECT_EQ(map.at(1), std::vector<int32_t>{0x41});
}

}  // namespace
}  // namespace QvExtract
