/*
 * Tests the dictionary-text readers, which find a key in PDF dictionary text and then read the
 * value after it or find where a dictionary or value ends. A key is found by one of three rules:
 * the first occurrence, a whole name, or the dictionary's own level. Most tests are tables of
 * input text and the expected offset or value, and each row runs under SCOPED_TRACE so that a
 * failure names its input. Readers that follow references take a document from objects_doc.
 */
#include "engine/document/dict_reader_objects.h"
#include "engine/syntax/dict_reader.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/syntax/pdf_number.h"
#include "tests/cpp/document/test_pdf.h"

namespace QvExtract {
namespace {

// Expected offsets use npos for "not found", the value the finders return when no match exists.
constexpr size_t npos = std::string_view::npos;
constexpr QxKeyRule kFirst = QxKeyRule::kFirstOccurrence;
constexpr QxKeyRule kWhole = QxKeyRule::kWholeName;
constexpr QxKeyRule kOwn = QxKeyRule::kOwnLevel;

// The same text read by the three rules: the first occurrence stops inside a longer name or
// a nested value, a whole name inside a nested value, the own level at the dictionary's own
// keys only.
TEST(DictReaderTest, KeyRules) {
  // Each row gives where "/Type" is found under each rule. In the first row, the first occurrence
  // stops at 12 inside "/Type1", while the whole-name and own-level rules pass over it and land on
  // the real key at 19.
  const struct {
    std::string_view text;
    size_t first, whole, own;  // where /Type is found
  } cases[] = {
      {"<< /Subtype /Type1 /Type /Font >>", 12, 19, 19},
      {"<< /A << /Type /X >> /Type /Y >>", 9, 9, 21},
      {"<< /A [/Type] /Type /Y >>", 7, 7, 14},
      {"<< /T (/Type /X) /Type /Y >>", 7, 7, 17},
      {"<< /Typ#65 /Page >>", 3, 3, 3},
      {"<< /Types 1 >>", 3, npos, npos},
      {"<< /A /Type >>", 6, 6, 6},  // a name written as a value counts at the own level
      {"<< /A 1 >> /Type /Y", 11, 11, npos},
      {"/Type /Y", 0, 0, npos},  // no dictionary: no own level
      {"no key", npos, npos, npos},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The same text is checked under all three rules, so a row shows how the rules differ on one
    // input.
    EXPECT_EQ(find_key(c.text, "/Type", kFirst), c.first);
    EXPECT_EQ(find_key(c.text, "/Type", kWhole), c.whole);
    EXPECT_EQ(find_key(c.text, "/Type", kOwn), c.own);
  }
  // The result is the offset of the value, past the key and its spaces: the key starts at 3,
  // "/Type" ends at 8, and two spaces bring it to 10.
  EXPECT_EQ(find_key_value("<< /Type  /Page >>", "/Type", kOwn), 10u);
  // The escaped name matches "/Type". It runs from 3 to 10, and the line feed after it brings the
  // value to 11.
  EXPECT_EQ(find_key_value("<< /Typ#65\n/Page >>", "/Type", kWhole), 11u);
  // With nothing after the key, the value offset is the end of the text, 8.
  EXPECT_EQ(find_key_value("<< /Kids", "/Kids", kFirst), 8u);
  EXPECT_EQ(find_key_value("<< /A 1 /B", "/B", kWhole), 10u);  // a whole name at the end of the text
  EXPECT_EQ(find_key_value("/N 3", "", kFirst), 0u);  // an empty key matches at 0
}

// The page's own /Contents, also with its value written against it, and where readers
// look for it.
TEST(DictReaderTest, OwnContents) {
  const struct {
    std::string_view dict;
    size_t key;
  } cases[] = {
      {"<< /Contents 4 0 R >>", 3},
      {"<< /Contents4 0 R >>", 3},
      {"<< /ContentsX 4 0 R >>", npos},
      {"<< /A << /Contents 4 0 R >> /Contents 5 0 R >>", 28},
      {"<< /A << /Contents 4 0 R >> >>", npos},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dict);
    EXPECT_EQ(find_own_contents_key(c.dict), c.key);
    // Lookup text is the dictionary from its own /Contents key onward, or the whole dictionary
    // when it has no such key.
    EXPECT_EQ(contents_lookup_text(c.dict), c.key == npos ? c.dict : c.dict.substr(c.key));
  }
}

TEST(DictReaderTest, NameAfterKey) {
  // The first occurrence is the prefix of "/Type1"; a "1" follows it, which is no name, so the
  // result is empty.
  EXPECT_EQ(parse_name_after_key("/Subtype /Type1 /Type /Font", "/Type", kFirst), "");  // first hit is in Type1
  EXPECT_EQ(parse_name_after_key("/Subtype /Type1 /Type /Font", "/Type", kWhole), "Font");
  EXPECT_EQ(parse_name_after_key("/BaseFont/ABCDEF+Arial,Bold/Encoding", "/BaseFont", kFirst), "ABCDEF+Arial,Bold");
  EXPECT_EQ(parse_name_after_key("/BaseFont 5 0 R", "/BaseFont", kFirst), "");
  EXPECT_EQ(parse_name_after_key("/Filter /FlateDecode>>", "/Filter", kFirst), "FlateDecode");
  EXPECT_EQ(parse_name_after_key("/Filter />>", "/Filter", kFirst), "");
  EXPECT_EQ(parse_name_after_key("/Filter", "/Filter", kFirst), "");
  // The #20 escape is decoded to a space, and the braces and percent sign stay part of the name.
  EXPECT_EQ(parse_name_after_key("/A /x#20{y}%", "/A", kFirst), "x {y}%");
  EXPECT_EQ(parse_name_after_key("/Typ#65 /Pag#65", "/Type", kFirst), "Page");
  EXPECT_EQ(parse_name_after_key("<</Type/Font/Subtype/Type0>>", "/Subtype", kWhole), "Type0");
}

TEST(DictReaderTest, IntAfterKey) {
  EXPECT_EQ(parse_low32_int_after_key("/Length 5 0 R", "/Length", kFirst, -1), 5);
  EXPECT_EQ(parse_low32_int_after_key("/Length 120", "/Length", kFirst, -1), 120);
  EXPECT_EQ(parse_low32_int_after_key("/Rotate -90", "/Rotate", kFirst, 0), -90);
  EXPECT_EQ(parse_low32_int_after_key("/Rotate /Ninety", "/Rotate", kFirst, 7), 7);
  EXPECT_EQ(parse_low32_int_after_key("/Rotate", "/Rotate", kFirst, 7), 7);
  EXPECT_EQ(parse_low32_int_after_key("/Rotate  ", "/Rotate", kFirst, 7), 7);
  // Reading stops at the dot, so 1.5 gives 1.
  EXPECT_EQ(parse_low32_int_after_key("/W 1.5", "/W", kFirst, 0), 1);
  // 4294967297 is 2^32 + 1; only its low 32 bits are kept, giving 1.
  EXPECT_EQ(parse_low32_int_after_key("/N 4294967297", "/N", kFirst, 0), 1);
  EXPECT_EQ(parse_low32_int_after_key("/N 3", "", kFirst, 9), 9);  // empty key matches at 0: "/N" is no integer
  EXPECT_EQ(parse_low32_int_after_key("<</Size 8/Root 1 0 R>>", "/Root", kFirst, -1), 1);
  // The first-occurrence rule matches the prefix of "/Length1" and reads its trailing "1" as the
  // integer.
  EXPECT_EQ(parse_low32_int_after_key("<< /Length1 10 /Length 20 >>", "/Length", kFirst, -1), 1);  // the 1 of /Length1
  EXPECT_EQ(parse_low32_int_after_key("<< /Length1 10 /Length 20 >>", "/Length", kWhole, -1), 20);
}

// atoi's reading, where the page resources take integers: saturated, 0 for no number.
TEST(DictReaderTest, AtoiSaturates) {
  // The value is -1 when the key is missing or nothing follows it, and 0 when a value is there but
  // is no number.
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
    EXPECT_EQ(parse_saturated_int_after_key(c.text, "/N", kWhole), c.expected);
  }
  EXPECT_EQ(parse_saturated_int_after_key("<< /Name /X /N 3 >>", "/N", kWhole), 3);
  // The whole-name rule finds the nested /N first; the own-level rule on the next line takes the
  // outer one.
  EXPECT_EQ(parse_saturated_int_after_key("<< /X << /N 1 >> /N 2 >>", "/N", kWhole), 1);
  EXPECT_EQ(parse_saturated_int_after_key("<< /X << /N 1 >> /N 2 >>", "/N", kOwn), 2);
  EXPECT_EQ(saturate_to_int(1e300), INT_MAX);
  EXPECT_EQ(saturate_to_int(-1e300), INT_MIN);
  // Conversion truncates toward zero, so -3.9 becomes -3.
  EXPECT_EQ(saturate_to_int(-3.9), -3);
}

TEST(DictReaderTest, IntArrayAfterKey) {
  using V = std::vector<int>;
  EXPECT_EQ(parse_int_array_after_key("/W [1 2 1]", "/W", kFirst), (V{1, 2, 1}));
  EXPECT_EQ(parse_int_array_after_key("/Index[0 1 R]", "/Index", kFirst), (V{0, 1}));
  // The dot splits "2.5" into two integers, 2 and 5.
  EXPECT_EQ(parse_int_array_after_key("/W [1 2.5 1]", "/W", kFirst), (V{1, 2, 5, 1}));
  // The first closing bracket ends the list, so the 3 after the nested array is dropped.
  EXPECT_EQ(parse_int_array_after_key("/W [1 [2] 3]", "/W", kFirst), (V{1, 2}));
  EXPECT_EQ(parse_int_array_after_key("/W [", "/W", kFirst), V{});
  EXPECT_EQ(parse_int_array_after_key("/W 5", "/W", kFirst), V{});
  // An array with no closing bracket still yields the integers read before the text ends.
  EXPECT_EQ(parse_int_array_after_key("/W [1 2", "/W", kFirst), (V{1, 2}));
}

TEST(DictReaderTest, RefIdAfterKey) {
  // A reference needs a positive object number that fits in an int and a generation that is not
  // negative, so "-0" passes. Every failure gives -1.
  const std::pair<const char*, int> cases[] = {
      {"/Length 5 0 R", 5},           {"/Length 120", -1},    {"/Length 0 0 R", -1},  {"/Length -3 0 R", -1},
      {"/Length 3 -1 R", -1},         {"/Length 3 -0 R", 3},  {"/Length /Name", -1},  {"/Other 5 0 R", -1},
      {"/Length 2147483648 0 R", -1}, {"/Length\n 7 0 R", 7}, {"/Length", -1},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parse_ref_id_after_key(text, "/Length", kFirst), expected);
  }
  EXPECT_EQ(parse_ref_id_after_key("<< /FontFile2 7 0 R /FontFile 8 0 R >>", "/FontFile", kFirst), -1);
  EXPECT_EQ(parse_ref_id_after_key("<< /FontFile2 7 0 R /FontFile 8 0 R >>", "/FontFile", kWhole), 8);
}

TEST(DictReaderTest, NumbersAreFiniteDecimals) {
  const struct {
    const char* value;
    // The last argument, -7, is the default, returned whenever the value is no finite decimal.
    double expected;  // -7: the default
  } cases[] = {
      {"12.5", 12.5}, {"-.5", -0.5}, {"+3", 3},    {"1e3", 1000}, {"4.", 4},     {"0x10", 0},
      {"inf", -7},    {"nan", -7},   {"-INF", -7}, {"1e999", -7}, {"/Name", -7}, {"", -7},
      {"(1)", -7},    {".", -7},     {"- 1", -7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // Each value is wrapped in a dictionary and read with the whole-name rule. "0x10" reads its
    // leading 0 and stops at the x.
    EXPECT_EQ(parse_number_after_key(std::string("<< /V ") + c.value + " >>", "/V", kWhole, -7), c.expected);
  }
  // A 401-digit integer overflows a double and falls back to the default, but 400 fraction digits
  // still parse to about 0.5555.
  const std::string huge = "<< /V 1" + std::string(400, '0') + " >>";
  EXPECT_EQ(parse_number_after_key(huge, "/V", kWhole, -7), -7);
  const std::string long_fraction = "<< /V 0." + std::string(400, '5') + " >>";
  EXPECT_NEAR(parse_number_after_key(long_fraction, "/V", kWhole, -7), 0.5555, 1e-4);
  // The whole-name rule does not stop at "/DW2", so the array is skipped and 500 is read.
  EXPECT_EQ(parse_number_after_key("<< /DW2 [880 -1000] /DW 500 >>", "/DW", kWhole, 1000), 500);
}

TEST(DictReaderTest, NameOrString) {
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
    // Literal strings are unescaped, hex strings decoded and names stripped of their slash. A
    // dictionary or a number gives an empty result.
    EXPECT_EQ(read_name_or_string_after_key(c.text, "/Registry", kWhole), c.expected);
  }
}

TEST(DictReaderTest, InlineDictionaries) {
  // The output keeps its old text whenever no inline dictionary is found.
  std::string out = "untouched";
  extract_inline_dict_after_key("<< /Font << /F1 1 0 R /X << >> >> /Y 2 >>", "/Font", kWhole, out);
  // Nested pairs are balanced, so the empty inner dictionary does not end the value early.
  EXPECT_EQ(out, "<< /F1 1 0 R /X << >> >>");
  for (const char* text : {"<< /Font 5 0 R >>", "<< /Font << /F1 1 0 R", "<< /Fonts << >> >>"}) {
    SCOPED_TRACE(text);
    out = "untouched";
    extract_inline_dict_after_key(text, "/Font", kWhole, out);
    EXPECT_EQ(out, "untouched");
  }
}

// A catalog with an empty page tree, plus object 10 holding an array, object 11 a dictionary and
// object 12 an array of two references.
std::shared_ptr<QvPdfDocument> objects_doc() {
  testing::TestPdf pdf;
  pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .obj(2, "<< /Type /Pages /Kids [] /Count 0 >>")
      .obj(10, "[1 0 0 1 0 0]")
      .obj(11, "<< /Type /X >>")
      .obj(12, "[13 0 R 14 0 R]");
  return testing::open_text(pdf.build());
}

TEST(DictReaderTest, ArraysDirectOrByReference) {
  auto doc = objects_doc();
  std::string out;
  // A direct array is returned with its nested brackets; a reference to object 10 on the next
  // lines returns that object's array.
  EXPECT_TRUE(read_array_after_key(*doc, "<< /M [ 1 [2] 3 ] >>", "/M", kWhole, out));
  EXPECT_EQ(out, "[ 1 [2] 3 ]");
  EXPECT_TRUE(read_array_after_key(*doc, "<< /M 10 0 R >>", "/M", kWhole, out));
  EXPECT_EQ(out, "[1 0 0 1 0 0]");
  EXPECT_TRUE(read_array_after_key(*doc, "<< /W2 [1 2 3] /W [7 [500]] >>", "/W", kWhole, out));
  EXPECT_EQ(out, "[7 [500]]");
  // The three failures below must leave the output as it was.
  out = "untouched";
  EXPECT_FALSE(read_array_after_key(*doc, "<< /M 11 0 R >>", "/M", kWhole, out));
  EXPECT_FALSE(read_array_after_key(*doc, "<< /M [1 2 >>", "/M", kWhole, out));
  EXPECT_FALSE(read_array_after_key(*doc, "<< /M /Name >>", "/M", kWhole, out));
  EXPECT_EQ(out, "untouched");
  // Deep nesting is a value that cannot be read, never a stack overflow.
  EXPECT_FALSE(read_array_after_key(*doc, "<< /M " + std::string(100000, '[') + " >>", "/M", kWhole, out));
}

TEST(DictReaderTest, RefArraysDirectOrByReference) {
  auto doc = objects_doc();
  using V = std::vector<int>;
  EXPECT_EQ(parse_ref_array_after_key(*doc, "<< /K [3 0 R 4 0 R] >>", "/K", kFirst), (V{3, 4}));
  EXPECT_EQ(parse_ref_array_after_key(*doc, "<< /K 12 0 R >>", "/K", kFirst), (V{13, 14}));
  // A reference to an object that is no array yields that object's own number.
  EXPECT_EQ(parse_ref_array_after_key(*doc, "<< /K 11 0 R >>", "/K", kFirst), (V{11}));
  EXPECT_EQ(parse_ref_array_after_key(*doc, "<< /K [1 2] >>", "/K", kFirst), V{});
  // "/Kx" is no match for the whole key, and the first-occurrence rule gives up on it rather than
  // searching on.
  EXPECT_EQ(parse_ref_array_after_key(*doc, "<< /Kx [3 0 R] /K [4 0 R] >>", "/K", kFirst), V{});  // "x" follows
  EXPECT_EQ(parse_ref_array_after_key(*doc, "<< /Kx [3 0 R] /K [4 0 R] >>", "/K", kWhole), (V{4}));
  EXPECT_EQ(dict_after_key(*doc, "<< /D 11 0 R >>", "/D", kWhole), "<< /Type /X >>");
  EXPECT_EQ(dict_after_key(*doc, "<< /D << /A 1 >> >>", "/D", kWhole), "<< /A 1 >>");
  // The reference resolves to an array, which is no dictionary, so the result is empty.
  EXPECT_EQ(dict_after_key(*doc, "<< /D 10 0 R >>", "/D", kWhole), "");
}

// Where a dictionary ends, by each rule: brackets counted as pairs (strings and comments
// not skipped), or tokens walked.
TEST(DictReaderTest, DictionaryEnds) {
  // By pairs, "<<" and ">>" are counted wherever they appear, so the ">>" ending a hex string or
  // sitting inside a string or comment closes the dictionary. By tokens, strings and comments are
  // read whole first.
  const struct {
    const char* name;
    const char* text;
    const char* by_pairs;
    const char* by_tokens;
  } cases[] = {
      {"nested", "1 0 obj << /A << /B 1 >> /C 2 >> endobj", "<< /A << /B 1 >> /C 2 >>", "<< /A << /B 1 >> /C 2 >>"},
      {"hex string before the end", "<< /A <0A0B>>>\nendobj", "<< /A <0A0B>>", "<< /A <0A0B>>>"},
      {"string holding a delimiter", "<< /T (a >> b \\) c) >> tail", "<< /T (a >>", "<< /T (a >> b \\) c) >>"},
      {"nested parentheses", "<< /T (a (>>) b) >>", "<< /T (a (>>", "<< /T (a (>>) b) >>"},
      {"comment holding a delimiter", "<< /A 1 % >>\n>>", "<< /A 1 % >>", "<< /A 1 % >>\n>>"},
      {"never closes", "<< /A << /B 1 >>", "", ""},
      {"unclosed string", "<< /T (abc >>", "<< /T (abc >>", ""},
      {"none", "/A 1", "", ""},
      {"too short", "<", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(first_dict(c.text, QxDictEnd::kBracketPairs), c.by_pairs);
    EXPECT_EQ(first_dict(c.text, QxDictEnd::kTokens), c.by_tokens);
  }
  // Given the offset of "<<", the result is one past the closing ">>", here 7. Offset 1 is a
  // space, so nothing is found.
  EXPECT_EQ(dict_end("x << >>", 2, QxDictEnd::kTokens), 7u);
  EXPECT_EQ(dict_end("x << >>", 1, QxDictEnd::kTokens), npos);
  EXPECT_EQ(dict_end("x << >>", npos, QxDictEnd::kBracketPairs), npos);
}

// An object's dictionary as read and as written back.
TEST(DictReaderTest, ObjectDictionaries) {
  QvPdfObject obj;
  obj.body = "<< /ID <0A0B>>>\nstream\n<< /X >>\nendstream";
  obj.has_stream = true;
  obj.dict = std::string(first_dict(obj.body, QxDictEnd::kBracketPairs));
  // The pairs rule returns the dictionary stored on the object. The token rule reads the body
  // again and includes the third ">" that ends the hex string.
  EXPECT_EQ(object_dict(obj, QxDictEnd::kBracketPairs), "<< /ID <0A0B>>");
  EXPECT_EQ(object_dict(obj, QxDictEnd::kTokens), "<< /ID <0A0B>>>");
  obj.body = "<< /T (x >>\nstream\ndata\nendstream";
  obj.dict = std::string(first_dict(obj.body, QxDictEnd::kBracketPairs));
  // The view is empty for this body, while the token rule on the next line still reads the
  // dictionary through the unclosed string.
  EXPECT_EQ(object_dict_view(obj), "");
  EXPECT_EQ(object_dict(obj, QxDictEnd::kTokens), "<< /T (x >>");
  // The object is reset, so its stored dict is empty and the dictionary is taken from the body,
  // without the spaces around it.
  obj = {};
  obj.body = " << /A 1 >> ";
  EXPECT_EQ(object_dict(obj, QxDictEnd::kBracketPairs), "<< /A 1 >>");
}

TEST(DictReaderTest, ExtractArrayText) {
  const std::string text = "/K [1 [2 3] 4] /X";
  std::string out = "unchanged";
  // Offset 3 is the "[", and the array is read to its balanced closing bracket.
  EXPECT_TRUE(extract_array_text(text, 3, out));
  EXPECT_EQ(out, "[1 [2 3] 4]");
  out = "unchanged";
  // Offset 0 is no "[". The npos, end-of-text and unclosed cases also fail, and none of them
  // writes the output.
  EXPECT_FALSE(extract_array_text(text, 0, out));
  EXPECT_FALSE(extract_array_text(text, std::string::npos, out));
  EXPECT_FALSE(extract_array_text(text, text.size(), out));
  EXPECT_FALSE(extract_array_text("[1 [2]", 0, out));
  EXPECT_EQ(out, "unchanged");
}

// Where a writer ends the value it replaces.
TEST(DictReaderTest, ValueEnd) {
  const struct {
    std::string_view text;
    size_t end;
  } cases[] = {
      {"4 0 R /B", 5},     {"[4 0 R 5 0 R] /B", 13}, {"<< /A [1] >> /B", 12}, {"(a ] b) /B", 7},
      {"/Name /B", 5},     {"] /B", 0},              {"[1 (2", 5},            {"-1 0 R", 2},
      {"<0A> /B", 4},      {"%c\n12 /B", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The result is the offset just past the value. A reference spans three tokens (5). A closing
    // bracket is no value (0). An unclosed array runs to the limit (5). A negative number is not
    // taken as a reference (2). A comment before the value is skipped (5).
    EXPECT_EQ(value_end(c.text, 0, c.text.size()), c.end);
  }
  // The limit caps the result even inside an array.
  EXPECT_EQ(value_end("[1 2] /B", 0, 3), 3u);  // never past the limit
}

}  // namespace
}  // namespace QvExtract
