/*
 * Checks the readers of dictionary and array text and the caps from syntax_limits.h against tables
 * of text and expected results. Covered are parse_dict_entries_last_wins, split_array_elements,
 * parse_number, and the number, integer, name and reference readers built on them. On malformed
 * text the tables expect what was read before the fault, or nothing.
 */
#include "engine/syntax/dict_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/syntax/syntax_limits.h"

namespace QvExtract {
namespace {

struct DictCase {
  const char* text;
  QvDictEntries entries;
};

TEST(DictReaderEntriesTest, ParseDictEntries) {
  // A key with no value gets "", and a repeated key keeps its last value. A comment runs to the
  // line end, hiding ">> /C 3". Strings keep balanced and escaped parentheses. A key that is not a
  // name is skipped, an unclosed value keeps only the entries before it, and a stray ] or { loses
  // them all.
  const DictCase cases[] = {
      {"<< /A 1 /B >>", {{"A", "1"}, {"B", ""}}},
      {"<< /A 1 0 R /B [1 2] >>", {{"A", "1 0 R"}, {"B", "[1 2]"}}},
      {"<< /A 1 /A 2 >>", {{"A", "2"}}},
      {"<< /A 1 % a comment >> /C 3\n /B 2 >>", {{"A", "1"}, {"B", "2"}}},
      {"<</A/B/C[1 2]/D<</E 1>>>>", {{"A", "/B"}, {"C", "[1 2]"}, {"D", "<</E 1>>"}}},
      {"<< /S (a(b)c\\) >>) /H <41 42> >>", {{"S", "(a(b)c\\) >>)"}, {"H", "<41 42>"}}},
      {"<< 5 /A 1 >>", {{"A", "1"}}},
      {"<< /A 1 0 Rx >>", {{"A", "1"}}},
      {"<< /A 1 /B", {{"A", "1"}}},
      {"<< /A 1 /B (never closed >>", {{"A", "1"}}},
      {"<< /A 1 /B [1 2 >> /C 3 >>", {{"A", "1"}}},
      {"<< /A ] /B 2 >>", {}},
      {"<< /A { 1 } >>", {}},
      {"<< /A 1 /B / >>", {{"A", "1"}}},
      {"no dictionary here", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_dict_entries_last_wins(c.text), c.entries);
  }
}

struct ArrayCase {
  const char* text;
  std::vector<std::string> elements;
};

TEST(DictReaderEntriesTest, SplitArrayElements) {
  // Nested values and "3 0 R" are one element each, but "3 0" without R stays two. An unclosed
  // array keeps what it read, a bare / is dropped, and text that does not start with [ gives none.
  const ArrayCase cases[] = {
      {"[1 2.5 /X 3 0 R 4]", {"1", "2.5", "/X", "3 0 R", "4"}},
      {" [[1 2]<</A 1>>(s)<00>/N 3 0]", {"[1 2]", "<</A 1>>", "(s)", "<00>", "/N", "3", "0"}},
      {"[1 2", {"1", "2"}},
      {"[/A /]", {"/A"}},
      {"[ ]", {}},
      {"1 2", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(split_array_elements(c.text), c.elements);
  }
}

// Sign, leading or trailing dot, exponent and surrounding whitespace are accepted. Hex, inf, nan,
// commas and 1e39, which is past the float maximum of about 3.4e38, are refused.
TEST(DictReaderEntriesTest, ParseNumber) {
  const struct {
    const char* text;
    bool ok;
    float value;
  } cases[] = {
      {"1", true, 1},          {"-2.5", true, -2.5f},  {".5", true, 0.5f},     {"5.", true, 5},
      {"+3", true, 3},         {" 1e3\n", true, 1000}, {"-.25E-1", true, -0.025f},
      {"", false, 0},          {"-", false, 0},        {".", false, 0},        {"1.2.3", false, 0},
      {"1 2", false, 0},       {"0x10", false, 0},     {"inf", false, 0},      {"-infinity", false, 0},
      {"nan", false, 0},       {"1e", false, 0},       {"1e39", false, 0},     {"1e400", false, 0},
      {"--1", false, 0},       {"e5", false, 0},       {"1,5", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Starting at -99 shows that a refused text leaves v untouched.
    float v = -99;
    EXPECT_EQ(parse_number(c.text, v), c.ok);
    EXPECT_FLOAT_EQ(v, c.ok ? c.value : -99);
  }
  float v = -99;
  EXPECT_FALSE(parse_number(std::string(400, '9'), v)) << "a 400-digit literal is no float";
  // Here 1e-61 rounds to zero and is still accepted, unlike the overflow above.
  EXPECT_TRUE(parse_number("0." + std::string(60, '0') + "1", v));
  EXPECT_EQ(v, 0.0f);
}

TEST(DictReaderEntriesTest, NumberArraysAndIntegers) {
  // A reference is dropped whole, its 3 and 0 with it, and so are names.
  EXPECT_EQ(parse_number_array("[1 2.5 /X 3 0 R 4]"), (std::vector<float>{1, 2.5f, 4}));
  EXPECT_EQ(parse_number_array(" [inf 1 nan 1e99 -0.5] "), (std::vector<float>{1, -0.5f}));
  EXPECT_TRUE(parse_number_array("5 0 R").empty());

  // E is 2^31, one past the int32 maximum, and F overflows 64 bits. Along with the reference G,
  // the fraction H, the empty I, the array J and the missing Z, each falls back to the default -1.
  const QvDictEntries entries = parse_dict_entries_last_wins(
      "<< /A 3 /B -7 /C +2 /D 2147483647 /E 2147483648 /F 18446744073709551619 /G 3 0 R /H 1.5 /J [1 2] "
      "/I >>");
  const struct {
    const char* key;
    int32_t value;
  } ints[] = {{"A", 3},  {"B", -7}, {"C", 2},  {"D", 2147483647}, {"E", -1}, {"F", -1},
              {"G", -1}, {"H", -1}, {"I", -1}, {"J", -1},         {"Z", -1}};
  for (const auto& c : ints) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(dict_entry_int(entries, c.key, -1), c.value);
  }
  EXPECT_EQ(dict_entry_numbers(entries, "J"), (std::vector<float>{1, 2}));
  EXPECT_TRUE(dict_entry_numbers(entries, "Z").empty());
}

TEST(DictReaderEntriesTest, NamesAndReferences) {
  const struct {
    const char* text;
    const char* name;
  } names[] = {{"/DeviceRGB", "DeviceRGB"}, {" %c\n/Sep#20x", "Sep x"}, {"/A/B", "A"}, {"/A%x", "A"},
               {"[/A]", ""},                {"/", ""},                   {"A", ""}};
  for (const auto& c : names) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(element_name(c.text), c.name);
  }
  const struct {
    const char* text;
    int num;
  } refs[] = {{"5 0 R", 5}, {" 12 3 R\n", 12}, {"0 0 R", 0}, {"-5 0 R", 0}, {"/A", 0}, {"5 0", 0}};
  for (const auto& c : refs) {
    SCOPED_TRACE(c.text);
    int num = 0;
    EXPECT_EQ(element_object_ref(c.text, num), c.num > 0);
    EXPECT_EQ(num, c.num);
  }
}

// Depth 2, for example, gives "[[1]]".
std::string nested_arrays(size_t depth) { return std::string(depth, '[') + "1" + std::string(depth, ']'); }

TEST(DictReaderEntriesTest, NestingIsCapped) {
  for (size_t depth : {size_t{1}, static_cast<size_t>(kMaxPdfValueNesting)}) {
    const std::string value = nested_arrays(depth);
    size_t pos = 0;
    EXPECT_TRUE(skip_pdf_value(value, pos)) << depth;
    EXPECT_EQ(pos, value.size());
  }
  // One level past the cap fails and leaves pos at its start, 0.
  const std::string past_cap = nested_arrays(kMaxPdfValueNesting + 1);
  size_t pos = 0;
  EXPECT_FALSE(skip_pdf_value(past_cap, pos));
  EXPECT_EQ(pos, 0u);

  // 100,000 nested [ in a colour-space entry: an entry that cannot be read, no deep stack.
  const std::string deep = "<< /A 1 /ColorSpace " + std::string(100000, '[') + " >>";
  // The unreadable entry is dropped while the entry before it is kept.
  EXPECT_EQ(parse_dict_entries_last_wins(deep), (QvDictEntries{{"A", "1"}}));
  EXPECT_TRUE(split_array_elements(std::string(100000, '[')).empty());
}

TEST(DictReaderEntriesTest, EntryAndElementCountsAreCapped) {
  std::string dict = "<<", array = "[";
  // The loops run to <=, adding one item past each cap, and the results stop at the cap.
  for (size_t i = 0; i <= kMaxDictEntries; ++i) dict += " /K" + std::to_string(i) + " 1";
  for (size_t i = 0; i <= kMaxArrayElements; ++i) array += " 1";
  EXPECT_EQ(parse_dict_entries_last_wins(dict + " >>").size(), kMaxDictEntries);
  EXPECT_EQ(split_array_elements(array + "]").size(), kMaxArrayElements);
}

}  // namespace
}  // namespace QvExtract
