/*
 * Tests the readers that find a key in raw PDF dictionary text and read the value after it:
 * integers, finite decimals, names or strings, object references, inline dictionaries, and arrays
 * given directly or by reference. Each reader takes the dictionary text and a key with its leading
 * slash. When a value is missing or unreadable, each one gives a fallback: the caller's default,
 * -1 or 0 for integers, an empty string or npos, or false. On false, an output argument keeps what
 * it held.
 */
#include "engine/resources/key_values.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "engine/document/lexer.h"
#include "engine/resources/pdf_number.h"
#include "tests/cpp/resources/font_page.h"

namespace QvExtract {
namespace {

// A key is found only as a whole name: the byte after it ends the name.
TEST(KeyValuesTest, KeysMatchOnlyAsWholeNames) {
  // The document is there only because read_array_after_key takes one to resolve references. The
  // dictionary text below holds none, so the font does not matter.
  auto doc = testing::one_font("<< >>");
  std::string array;
  // /W2 comes first and begins with /W, so a prefix match would give [1 2 3]. The expected [7
  // [500]] shows that the byte after /W must end the name.
  EXPECT_TRUE(read_array_after_key(*doc, "<< /W2 [1 2 3] /W [7 [500]] >>", "/W", array));
  EXPECT_EQ(array, "[7 [500]]");
  EXPECT_EQ(parse_number_after_key("<< /DW2 [880 -1000] /DW 500 >>", "/DW", 1000), 500);
  EXPECT_EQ(read_int_after_key("<< /Name /X /N 3 >>", "/N"), 3);
  // /FontFile2 7 0 R is skipped as a longer name, so the reference read is the later 8.
  EXPECT_EQ(ref_after_key("<< /FontFile2 7 0 R /FontFile 8 0 R >>", "/FontFile"), 8);
  EXPECT_EQ(read_int_after_key("<< /Length1 10 /Length 20 >>", "/Length"), 20);
  // Ended by a delimiter or by the end of the text.
  EXPECT_EQ(name_after_key("<</Type/Font/Subtype/Type0>>", "/Subtype"), "Type0");
  // The result is the index just past the key. In "<< /A 1 /B", /B sits at 8 and 9, so the result
  // is 10, which is the text's length.
  EXPECT_EQ(find_value_after_whole_key("<< /A 1 /B", "/B"), 10u);
  // /B is only a prefix of /BB, so npos comes back rather than any position.
  EXPECT_EQ(find_value_after_whole_key("<< /BB 1 >>", "/B"), std::string::npos);
  // The first whole-name occurrence wins, nested or not.
  EXPECT_EQ(read_int_after_key("<< /X << /N 1 >> /N 2 >>", "/N"), 1);
}

TEST(KeyValuesTest, NumbersAreFiniteDecimals) {
  const struct {
    const char* value;
    double expected;  // -7: the default
  } cases[] = {
      {"12.5", 12.5}, {"-.5", -0.5}, {"+3", 3},      {"1e3", 1000},   {"4.", 4},     {"0x10", 0},
      {"inf", -7},    {"nan", -7},   {"-INF", -7},   {"1e999", -7},   {"/Name", -7}, {"", -7},
      {"(1)", -7},    {".", -7},     {"- 1", -7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // Each value is wrapped as << /V value >>, so the space and >> end the token. The test expects
    // 0x10 to read as 0, not 16 and not the default. inf, nan, 1e999, a lone dot and "- 1" with a
    // space all give the default.
    EXPECT_EQ(parse_number_after_key(std::string("<< /V ") + c.value + " >>", "/V", -7), c.expected);
  }
  // A 1 followed by 400 zeros is 1e400, past the largest double, so it falls back to the default
  // like 1e999.
  const std::string huge = "<< /V 1" + std::string(400, '0') + " >>";
  EXPECT_EQ(parse_number_after_key(huge, "/V", -7), -7);
  // 400 fractional digits still make a finite value near 0.5555, so long input is read rather than
  // rejected for its length.
  const std::string long_fraction = "<< /V 0." + std::string(400, '5') + " >>";
  EXPECT_NEAR(parse_number_after_key(long_fraction, "/V", -7), 0.5555, 1e-4);
}

TEST(KeyValuesTest, IntegersSaturate) {
  const struct {
    const char* text;
    int expected;
  } cases[] = {
      {"<< /N 99999999999 >>", INT_MAX}, {"<< /N -99999999999 >>", INT_MIN}, {"<< /N 2147483648 >>", INT_MAX},
      {"<< /N -2147483648 >>", INT_MIN}, {"<< /N 12.7 >>", 12},             {"<< /N /X >>", 0},
      {"<< /N +-1 >>", 0},               {"<< /N", -1},                      {"<< /M 1 >>", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Values past int range clamp to INT_MAX or INT_MIN, and 12.7 truncates to 12. A value that is
    // no number gives 0, while a key that is absent or has nothing after it gives -1.
    EXPECT_EQ(read_int_after_key(c.text, "/N"), c.expected);
  }
  EXPECT_EQ(saturate_to_int(1e300), INT_MAX);
  EXPECT_EQ(saturate_to_int(-1e300), INT_MIN);
  // Conversion truncates toward zero, so -3.9 gives -3, not -4.
  EXPECT_EQ(saturate_to_int(-3.9), -3);
}

TEST(KeyValuesTest, NameOrString) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"<< /Registry (Adobe) >>", "Adobe"}, {"<< /Registry <41646F6265> >>", "Adobe"},
      {"<< /Registry /Adobe >>", "Adobe"},  {"<< /Registry (A\\(d\\)) >>", "A(d)"},
      {"<< /Registry << >> >>", ""},        {"<< /Registry 12 >>", ""},
      {"<< /Other (x) >>", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // A literal string with escapes, a hex string and a name all give the same text. A dictionary,
    // a number or an absent key give the empty string.
    EXPECT_EQ(read_name_or_string_after_key(c.text, "/Registry"), c.expected);
  }
}

TEST(KeyValuesTest, InlineDictionaries) {
  std::string out = "untouched";
  extract_inline_dict_after_key("<< /Font << /F1 1 0 R /X << >> >> /Y 2 >>", "/Font", out);
  // The copy runs to the >> that matches the first <<, counting the nested << >> of /X, so /Y 2
  // stays outside.
  EXPECT_EQ(out, "<< /F1 1 0 R /X << >> >>");
  for (const char* text : {"<< /Font 5 0 R >>", "<< /Font << /F1 1 0 R", "<< /Fonts << >> >>"}) {
    SCOPED_TRACE(text);
    out = "untouched";
    extract_inline_dict_after_key(text, "/Font", out);
    // A reference, an unclosed dictionary, and a key that matches only as a prefix each leave the
    // output as it was rather than clearing it.
    EXPECT_EQ(out, "untouched");
  }
}

TEST(KeyValuesTest, ArraysDirectOrByReference) {
  // Object 10 is an array and object 11 a dictionary, so references to them check that a
  // referenced value is taken only when it is an array.
  auto doc = testing::FontPage().obj(10, "[1 0 0 1 0 0]").obj(11, "<< /Type /X >>").open();
  std::string out;
  EXPECT_TRUE(read_array_after_key(*doc, "<< /M [ 1 [2] 3 ] >>", "/M", out));
  // Nested brackets are counted to find the end, and inner spacing is kept as written.
  EXPECT_EQ(out, "[ 1 [2] 3 ]");
  EXPECT_TRUE(read_array_after_key(*doc, "<< /M 10 0 R >>", "/M", out));
  EXPECT_EQ(out, "[1 0 0 1 0 0]");
  out = "untouched";
  EXPECT_FALSE(read_array_after_key(*doc, "<< /M 11 0 R >>", "/M", out));
  EXPECT_FALSE(read_array_after_key(*doc, "<< /M [1 2 >>", "/M", out));
  EXPECT_FALSE(read_array_after_key(*doc, "<< /M /Name >>", "/M", out));
  // None of the three failures above wrote to out, though the first was given an existing object.
  EXPECT_EQ(out, "untouched");
  // Deep nesting is a value that cannot be read, never a stack overflow.
  EXPECT_FALSE(read_array_after_key(*doc, "<< /M " + std::string(100000, '[') + " >>", "/M", out));
}

}  // namespace
}  // namespace QvExtract
