/*
 * Checks the Unicode map each page font receives. The sources are /ToUnicode (checked for
 * repairs), /Encoding with its base encoding and /Differences, tables picked by the symbolic
 * font's name, and CJK collection maps reached through a descendant's CIDSystemInfo or a CMap
 * name. Each case builds a page whose /F1 is object 10, adds stream 11 and object 12 when given,
 * and checks the chosen codes with expect_entries, where nullopt requires that no entry exist. Two
 * further tests check that a collection map is taken unchanged, and that the symbolic-table
 * completion works on a copy while every caller keeps getting the cached map.
 */
#include "engine/resources/font_unicode.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "engine/encoding/builtin_cmaps.h"
#include "engine/encoding/symbolic_fonts.h"
#include "engine/resources/page_resource_cache.h"
#include "tests/cpp/resources/font_page.h"

namespace QvExtract {
namespace {

using testing::FontPage;

using Expect = testing::ExpectedEntries;
using testing::expect_entries;

// Wraps a bfchar or cidrange body in the CMap header and trailer, declaring a one-byte codespace.
std::string cmap(const std::string& body) {
  return "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
         "1 begincodespacerange <00> <FF> endcodespacerange\n" +
         body + "\nendcmap end end";
}

// An empty string means that object is left out of the document.
struct FontCase {
  const char* name;
  std::string font;  // object 10
  std::string cmap;  // object 11, a stream, when not empty
  std::string extra;  // object 12, when not empty
  Expect expected;
};

TEST(FontUnicodeTest, SourcesInOrderOfPrecedence) {
  const std::vector<int32_t> none;
  // Wraps one code point in the optional vector form that Expect holds.
  const auto cp = [](int32_t v) { return std::optional<std::vector<int32_t>>(std::vector<int32_t>{v}); };
  // WinAnsi maps 0x80 to U+20AC, maps 0x7F and 0x8D to U+2022, and maps 0xA0 to a space, with no
  // entry below 32. In the Differences case, /Alpha at 65 gives U+0391, the unknown /foo leaves 66
  // as 'B', and /Eacute gives 67 U+00C9. In "repair and refill", 0x92 becomes U+2019 and the
  // unlisted code 5 takes its identity value. A control character the repair drops, such as 0003
  // for 0x41, is refilled from the encoding.
  const FontCase cases[] = {
      {"WinAnsi without /ToUnicode", "<< /Subtype /TrueType /Encoding /WinAnsiEncoding >>", "", "",
       {{0x20, cp(0x20)}, {0x41, cp(0x41)}, {0x80, cp(0x20AC)}, {0x7F, cp(0x2022)}, {0xA0, cp(0x20)},
        {0x8D, cp(0x2022)}, {0, std::nullopt}, {31, std::nullopt}}},
      {"inline differences", "<< /Subtype /TrueType /Encoding << /BaseEncoding /WinAnsiEncoding "
       "/Differences [65 /Alpha /foo /Eacute] >> >>", "", "",
       {{65, cp(0x391)}, {66, cp(0x42)}, {67, cp(0xC9)}, {0x80, cp(0x20AC)}}},
      {"encoding by reference", "<< /Subtype /Type1 /Encoding 12 0 R >>", "",
       "<< /Type /Encoding /BaseEncoding /MacRomanEncoding /Differences [32 /alpha] >>",
       {{32, cp(0x3B1)}, {0x80, cp(0xC4)}, {1, std::nullopt}}},
      {"no encoding: identity, control codes included", "<< /Subtype /Type1 /BaseFont /Foo >>", "", "",
       {{0, cp(0)}, {9, cp(9)}, {0x80, cp(0x80)}, {255, cp(255)}, {256, std::nullopt}}},
      {"unreadable font object", "", "", "", {{0, cp(0)}, {255, cp(255)}}},
      {"repair and refill", "<< /Subtype /TrueType /ToUnicode 11 0 R >>",
       cmap("4 beginbfchar <01> <0001> <02> <0092> <03> <0081> <04> <0009> endbfchar"), "",
       {{1, cp(1)}, {2, cp(0x2019)}, {3, cp(0x81)}, {4, cp(9)}, {5, cp(5)}}},
      {"repair drops, the encoding refills", "<< /Subtype /TrueType /Encoding /WinAnsiEncoding /ToUnicode 11 0 R >>",
       cmap("1 beginbfchar <41> <0003> endbfchar"), "", {{0x41, cp(0x41)}}},
      {"ToUnicode by name", "<< /Subtype /Type0 /Encoding /Identity-H /ToUnicode /Adobe-Korea1-UCS2 >>", "", "",
       {{100, std::vector<int32_t>(load_system_unicode_cmap_by_name("Adobe-Korea1-UCS2").at(100))},
        {8752, std::nullopt}}},  // U+0016 there: the repair drops control characters
      {"unknown ToUnicode name", "<< /Subtype /Type0 /ToUnicode /NoSuchCMap >>", "", "", {{1, std::nullopt}}},
      {"collection of the descendant", "<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [12 0 R] >>", "",
       "<< /Subtype /CIDFontType0 /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 6 >> >>",
       {{61, std::vector<int32_t>(load_collection_unicode_cmap("Adobe-Japan1").at(61))}}},
      // A code of a predefined CMap selects a CID (U+005C: CID 97), which the collection maps.
      {"collection through a predefined CMap",
       "<< /Subtype /Type0 /Encoding /UniJIS-UCS2-H /DescendantFonts [12 0 R] >>", "",
       "<< /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) >> >>",
       {{0x5C, cp(0x5C)}, {0x65E5, cp(0x65E5)}, {0xD800, std::nullopt}}},
      {"collection of a legacy CMap", "<< /Subtype /Type0 /Encoding /90ms-RKSJ-H /DescendantFonts [12 0 R] >>", "",
       "<< /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) >> >>",
       {{0x93FA, cp(0x65E5)}, {0x41, cp(0x41)}, {0xFFFF, std::nullopt}}},
      {"collection of the CMap without a descendant", "<< /Subtype /Type0 /Encoding /KSC-EUC-H >>", "", "",
       {{0xC7D1, cp(0xD55C)}}},
      {"collection through an embedded CMap", "<< /Subtype /Type0 /Encoding 11 0 R /DescendantFonts [12 0 R] >>",
       cmap("1 begincidrange <0041> <0042> 1200 endcidrange"),
       "<< /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) >> >>",
       {{0x41, std::vector<int32_t>(load_collection_unicode_cmap("Adobe-Japan1").at(1200))}}},
      {"unknown CMap named for UCS2 codes: no collection",
       "<< /Subtype /Type0 /Encoding /UniJIS-UCS2-Q /DescendantFonts [12 0 R] >>", "",
       "<< /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) >> >>", {{61, std::nullopt}}},
      {"control characters only: the collection", "<< /Subtype /Type0 /ToUnicode 11 0 R /DescendantFonts [12 0 R] >>",
       cmap("1 beginbfchar <0001> <0001> endbfchar"), "<< /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) >> >>",
       {{61, std::vector<int32_t>(load_collection_unicode_cmap("Adobe-Japan1").at(61))}}},
      {"Type3 fallback over the identity base", "<< /Subtype /Type3 /ToUnicode 11 0 R >>",
       cmap("1 beginbfchar <41> <FFFD> endbfchar"), "", {{65, cp(0x41)}}},
      {"no Type3 fallback over WinAnsi", "<< /Subtype /Type3 /Encoding /WinAnsiEncoding /ToUnicode 11 0 R >>",
       cmap("1 beginbfchar <41> <FFFD> endbfchar"), "", {{65, cp(0xFFFD)}, {5, std::nullopt}}},
      {"cmsy: control codes from the table", "<< /Subtype /Type1 /BaseFont /ABCDEF+CMSY10 >>", "", "",
       {{0, cp(get_oms_mapping().at(0))}, {0x41, cp(0x41)}}},
      {"cmmi", "<< /Subtype /Type1 /BaseFont /CMMI10 >>", "", "", {{0x0F, cp(0x03F5)}}},
      {"SymbolMT: open codes only", "<< /Subtype /TrueType /BaseFont /SymbolMT /ToUnicode 11 0 R >>",
       cmap("2 beginbfchar <61> <FFFD> <62> <0062> endbfchar"), "", {{0x61, cp(0x3B1)}, {0x62, cp(0x62)}}},
      {"ZapfDingbats", "<< /Subtype /Type1 /BaseFont /ZapfDingbats /ToUnicode 11 0 R >>",
       cmap("1 beginbfchar <21> <FFFD> endbfchar"), "", {{0x21, cp(get_zapf_dingbats_mapping().at(0x21))}}},
      {"descendant's name selects the table", "<< /Subtype /Type0 /DescendantFonts [12 0 R] >>", "",
       "<< /BaseFont /Symbol >>", {{0x61, cp(0x3B1)}}},
      {"Symbol with a subset tag and a style", "<< /Subtype /TrueType /BaseFont /ABCDEF+Symbol,Bold /ToUnicode 11 0 R >>",
       cmap("1 beginbfchar <61> <FFFD> endbfchar"), "", {{0x61, cp(0x3B1)}}},
      {"OpenSymbol: no table", "<< /Subtype /TrueType /BaseFont /OpenSymbol /ToUnicode 11 0 R >>",
       cmap("1 beginbfchar <61> <FFFD> endbfchar"), "", {{0x61, cp(0xFFFD)}}},
      {"Wingdings: no table", "<< /Subtype /TrueType /BaseFont /Wingdings-Regular /ToUnicode 11 0 R >>",
       cmap("1 beginbfchar <61> <FFFD> endbfchar"), "", {{0x61, cp(0xFFFD)}}},
  };
  // Under Type3, FFFD over the identity base becomes the code's own value, but over WinAnsi it
  // stays. SymbolMT replaces only FFFD entries with the table, so 0x61 gives U+03B1 while the
  // explicit 0x62 is kept. OpenSymbol and Wingdings keep FFFD.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FontPage page;
    // If the font text is empty, object 10 is never added and /F1 points at nothing.
    if (!c.font.empty()) page.obj(10, c.font);
    if (!c.cmap.empty()) page.stream(11, c.cmap);
    if (!c.extra.empty()) page.obj(12, c.extra);
    const auto maps = page_resource_cache(*page.open()).get_page_font_unicode_map(0);
    // The ASSERT ends a case before .at could throw when no map is keyed "F1".
    ASSERT_TRUE(maps.contains("F1"));
    expect_entries(*maps.at("F1"), c.expected);
  }
}

// CIDSystemInfo given by reference (object 13) is followed. With Identity-H and no /ToUnicode, the
// map equals the Adobe-CNS1 collection map entry for entry.
TEST(FontUnicodeTest, CollectionMapIsTakenWhole) {
  auto doc = FontPage()
                 .obj(10, "<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [12 0 R] >>")
                 .obj(12, "<< /CIDSystemInfo 13 0 R >>")
                 .obj(13, "<< /Registry (Adobe) /Ordering (CNS1) >>")
                 .open();
  EXPECT_EQ(*page_resource_cache(*doc).get_page_font_unicode_map(0).at("F1"),
            load_collection_unicode_cmap("Adobe-CNS1"));
}

TEST(FontUnicodeTest, SymbolicTableCompletesACopyOfTheCachedMap) {
  // The subset-tag rule hides "CMSY" from the page builder; the completion reads /BaseFont as
  // it stands. The font's cached map stays the one every caller gets.
  auto doc = FontPage()
                 .obj(10, "<< /Subtype /TrueType /BaseFont /CMSY+X /Encoding /WinAnsiEncoding /ToUnicode 11 0 R >>")
                 .stream(11, cmap("2 beginbfchar <61> <FFFD> <01> <0020> endbfchar"))
                 .open();
  QvPageResourceCache& cache = page_resource_cache(*doc);
  // Before get_page_font_unicode_map has run, this returns null, and it returns a map only after
  // that call.
  EXPECT_EQ(cache.font_unicode_map_with_symbolic_table(10), nullptr);
  const auto before = cache.get_page_font_unicode_map(0).at("F1");
  EXPECT_EQ(before->at(0x61), std::vector<int32_t>{0xFFFD});
  const auto completed = cache.font_unicode_map_with_symbolic_table(10);
  ASSERT_NE(completed, nullptr);
  // 0x61 held FFFD in the cached map and now takes the CMSY table value. 0x01, which the ToUnicode
  // maps to a space, keeps that value.
  EXPECT_EQ(completed->at(0x61), std::vector<int32_t>{0x22A3});
  EXPECT_EQ(completed->at(0x01), std::vector<int32_t>{0x20});
  // Pointer equality below shows the completed map is a separate object. The cached map keeps FFFD
  // and is still the one returned by id and by page.
  EXPECT_EQ(before->at(0x61), std::vector<int32_t>{0xFFFD});
  EXPECT_EQ(cache.get_font_unicode_map_by_id(10), before);
  EXPECT_EQ(cache.get_page_font_unicode_map(0).at("F1"), before);
}

}  // namespace
}  // namespace QvExtract
