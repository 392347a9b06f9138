#include "engine/resources/font_encoding.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/encoding/symbolic_fonts.h"
#include "engine/resources/page_resource_cache.h"
#include "tests/cpp/resources/font_fixtures.h"
#include "tests/cpp/resources/font_page.h"

namespace QvExtract {
namespace {

using testing::FontPage;

TEST(FontEncodingTest, EncodingDifferences) {
  const struct {
    const char* dict;
    std::map<int, int> expected;  // codes of a base of 64 -> 64 .. 70 -> 70 after the differences
  } cases[] = {
      // An unknown glyph name keeps the base value, and the code still moves on.
      {"<< /Differences [65 /Alpha /foo /Eacute] >>", {{64, 64}, {65, 0x391}, {66, 66}, {67, 0xC9}, {68, 68}}},
      {"<< /Differences [ -1 /A /B ] >>", {{0, 0x42}, {64, 64}}},
      {"<< /Differences [/A 66/C/D] >>", {{64, 64}, {65, 65}, {66, 0x43}, {67, 0x44}}},
      {"<< /Differences [255 /A /B] >>", {{255, 0x41}, {64, 64}}},
      {"<< /Differences [2147483647 /A /B 99999999999 /C] >>", {{64, 64}}},
      {"<< /Differences [66 /C", {{66, 0x43}}},
      {"<< /Differences [66 /C] /X [67 /A] >>", {{66, 0x43}, {67, 67}}},
      {"<< /DifferencesX [66 /C] >>", {{66, 66}}},
      {"<< /Differences /None >>", {{66, 66}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dict);
    QvEncodingMap map;
    for (int code : {0, 64, 65, 66, 67, 68, 255}) map[code] = code;
    parse_encoding_differences(c.dict, map);
    for (const auto& [code, cp] : c.expected) EXPECT_EQ(map.at(code), cp) << code;
    EXPECT_FALSE(map.contains(256));
  }
}

TEST(FontEncodingTest, BaseEncodings) {
  const struct {
    const char* name;
    int code;
    int expected;  // 0: no entry
  } cases[] = {
      {"WinAnsiEncoding", 0x80, 0x20AC},   {"WinAnsiEncoding", 0x81, 0x2022},  {"WinAnsiEncoding", 0x7F, 0x2022},
      {"WinAnsiEncoding", 0xA0, 0x20},     {"WinAnsiEncoding", 0xAD, 0x2D},    {"WinAnsiEncoding", 0x1F, 0},
      {"StandardEncoding", 0x27, 0x2019},  {"StandardEncoding", 0xE1, 0xC6},   {"MacRomanEncoding", 0x80, 0xC4},
      {"MacExpertEncoding", 0x56, 0xFB00}, {"Identity", 0x41, 0},              {"winansiencoding", 0x41, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.code));
    const QvEncodingMap map = base_encoding_unicode_map(c.name);
    const auto it = map.find(c.code);
    EXPECT_EQ(it == map.end() ? 0 : it->second, c.expected);
  }
  const QvEncodingMap identity = identity_encoding_map();
  EXPECT_EQ(identity.size(), 256u);
  EXPECT_EQ(identity.at(0), 0);
  EXPECT_EQ(identity.at(255), 255);
}

std::string program(const unsigned char* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

const std::string kType1 = program(testing::kCustomEncodingType1, sizeof testing::kCustomEncodingType1);
const std::string kCff = program(testing::kDrawnCff, sizeof testing::kDrawnCff);
const std::string kSymbolTtf = program(testing::kSymbolTtf, sizeof testing::kSymbolTtf);

// A font dictionary with the base-font name, /Encoding (none when empty) and descriptor given,
// whose programs are objects 20 (Type 1), 21 (bare CFF) and 22 (symbolic TrueType).
std::shared_ptr<QvPdfDocument> font_doc(const std::string& base_font, const std::string& encoding,
                                        const std::string& descriptor, const std::string& subtype = "Type1") {
  std::string font = "<< /Type /Font /Subtype /" + subtype + " /BaseFont /" + base_font;
  if (!encoding.empty()) font += " /Encoding " + encoding;
  if (!descriptor.empty()) font += " /FontDescriptor " + descriptor;
  return FontPage()
      .obj(10, font + " >>")
      .stream(20, kType1)
      .stream(21, kCff, "/Subtype /Type1C")
      .stream(22, kSymbolTtf)
      .open();
}

TEST(FontEncodingTest, BaseIsTheFirstEncodingThatExists) {
  const auto cp = [](std::vector<int32_t> v) { return std::optional<std::vector<int32_t>>(std::move(v)); };
  const std::string type1 = "<< /Flags 4 /FontFile 20 0 R >>";
  const struct {
    const char* name;
    std::shared_ptr<QvPdfDocument> doc;
    testing::ExpectedEntries expected;
  } cases[] = {
      // The program's own encoding: its glyph names say what each code is; a ligature gives
      // its letters; a code the program leaves out has no entry.
      {"Type 1 program", font_doc("ABCDEF+Arabic", "", type1),
       {{65, cp({0x627})}, {66, cp({0x628})}, {67, cp({'f', 'i'})}, {68, std::nullopt}, {1, std::nullopt}}},
      {"a predefined name comes first", font_doc("Arabic", "/WinAnsiEncoding", type1),
       {{65, cp({'A'})}, {67, cp({'C'})}}},
      {"differences over the program", font_doc("Arabic", "<< /Differences [66 /B] >>", type1),
       {{65, cp({0x627})}, {66, cp({'B'})}}},
      {"bare CFF: its standard encoding", font_doc("Drawn", "", "<< /FontFile3 21 0 R >>"),
       {{65, cp({'A'})}, {66, cp({'B'})}, {67, std::nullopt}}},
      {"symbolic TrueType: (3,0) cmap and glyph names",
       font_doc("Greek", "", "<< /Flags 4 /FontFile2 22 0 R >>", "TrueType"),
       {{0x61, cp({0x3B1})}, {0x62, cp({0x3B2})}, {0x63, std::nullopt}}},
      {"nonsymbolic TrueType: identity", font_doc("Greek", "", "<< /Flags 32 /FontFile2 22 0 R >>", "TrueType"),
       {{0x61, cp({0x61})}, {0x63, cp({0x63})}}},
      {"standard font: StandardEncoding", font_doc("Times-Roman", "", ""),
       {{0x27, cp({0x2019})}, {0x60, cp({0x2018})}, {0xAE, cp({'f', 'i'})}, {0xE9, cp({0xD8})}, {0x80, std::nullopt}}},
      {"standard font: differences without a base", font_doc("Helvetica", "<< /Differences [65 /Eacute] >>", ""),
       {{65, cp({0xC9})}, {0x27, cp({0x2019})}}},
      {"Symbol", font_doc("Symbol", "", ""), {{0x61, cp({0x3B1})}, {0x62, cp({0x3B2})}, {0x63, cp({0x3C7})}}},
      {"ZapfDingbats", font_doc("ZapfDingbats", "", ""), {{0x21, cp({0x2701})}}},
      {"a standard name that embeds a program is no standard font",
       font_doc("Helvetica", "", "<< /FontFile2 11 0 R >>"), {{0x27, cp({0x27})}}},
      // The names other producers give the standard fonts.
      {"Arial,Bold is Helvetica-Bold", font_doc("Arial,Bold", "", "", "TrueType"),
       {{0x27, cp({0x2019})}, {0xE9, cp({0xD8})}}},
      {"TimesNewRomanPS-BoldItalicMT is Times-BoldItalic", font_doc("TimesNewRomanPS-BoldItalicMT", "", ""),
       {{0x60, cp({0x2018})}}},
      {"SymbolMT is Symbol", font_doc("SymbolMT", "", "", "TrueType"), {{0x61, cp({0x3B1})}, {0x63, cp({0x3C7})}}},
      {"another name without a program: identity", font_doc("Verdana", "", ""), {{0x27, cp({0x27})}, {1, cp({1})}}},
      {"Arial Black is no standard font", font_doc("Arial-Black", "", ""), {{0x27, cp({0x27})}}},
      {"an unreadable program: identity", font_doc("Arabic", "", "<< /FontFile 21 0 R >>"), {{65, cp({65})}}},
      // The symbolic table fills what the program leaves open, not what it names.
      {"cmsy table over the program", font_doc("ABCDEF+CMSY10", "", type1),
       {{65, cp({0x627})}, {0x66, cp({'{'})}, {0, cp({0x2212})}}},
      // A TeX math font whose name holds "Symbols" is read by its glyph names, never through
      // the Symbol font's table.
      {"math symbols by their TeX names", font_doc("ABCDEF+LMMathSymbols10-Regular",
                                                   "<< /Differences [104 /angbracketleft /angbracketright] >>", type1),
       {{104, cp({0x27E8})}, {105, cp({0x27E9})}, {66, cp({0x628})}, {0x61, std::nullopt}}},
      {"math italic pieces by their TeX names",
       font_doc("LMMathItalic10-Regular",
                "<< /Differences [44 /arrowhookleft /arrowhookright /triangleright /triangleleft] >>", type1),
       {{44, cp({0x21AA})}, {45, cp({0x21A9})}, {46, cp({0x25B7})}, {47, cp({0x25C1})}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto maps = page_resource_cache(*c.doc).get_page_font_unicode_map(0);
    ASSERT_TRUE(maps.contains("F1"));
    testing::expect_entries(*maps.at("F1"), c.expected);
  }
}

TEST(FontEncodingTest, GlyphNamesSelectTheMeasuredGlyphs) {
  // Code 65 is named fi by /Differences: its width is the fi glyph's, although the program's
  // own encoding puts another glyph at 65 and no glyph stands for the letter f.
  auto doc = font_doc("Arabic", "<< /Differences [65 /fi /beharabic] >>", "<< /Flags 4 /FontFile 20 0 R >>");
  const auto encoding = build_simple_font_encoding(*doc, doc->read_obj(10));
  EXPECT_EQ(encoding->glyph_names.at(65), "fi");
  EXPECT_EQ(encoding->glyph_names.at(67), "fi");
  EXPECT_FALSE(encoding->glyph_names.contains(68));
  const auto widths = page_resource_cache(*doc).get_page_font_width_map(0).at("F1");
  EXPECT_FLOAT_EQ(widths->find(65).value(), testing::kCustomEncodingType1_advance_fi / 1000.0f);
  EXPECT_FLOAT_EQ(widths->find(66).value(), testing::kCustomEncodingType1_advance_beharabic / 1000.0f);
}

// A font that takes a predefined encoding as it stands shares the one table the process keeps;
// /Differences over it change a copy, never the shared table.
TEST(FontEncodingTest, DifferencesNeverReachTheSharedPredefinedEncoding) {
  auto plain = font_doc("Arial", "/WinAnsiEncoding", "");
  auto changed = font_doc("Arial", "<< /BaseEncoding /WinAnsiEncoding /Differences [65 /Eacute] >>", "");
  const auto before = build_simple_font_encoding(*plain, plain->read_obj(10));
  const auto copy = build_simple_font_encoding(*changed, changed->read_obj(10));
  auto again = font_doc("Arial", "/WinAnsiEncoding", "");
  const auto after = build_simple_font_encoding(*again, again->read_obj(10));
  EXPECT_EQ(before, after);
  EXPECT_NE(copy, before);
  EXPECT_EQ(copy->glyph_names.at(65), "Eacute");
  EXPECT_EQ(after->glyph_names.at(65), "A");
  EXPECT_EQ(after->code_points.at(65), 'A');
}

}  // namespace
}  // namespace QvExtract
