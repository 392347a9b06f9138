/*
 * Tests how a page's fonts are found and described. The test cases cover several paths: listing
 * font references from /Font dictionary text, trimming prefixes from base font names, parsing
 * six-number matrices, finding /Resources on a page or up its /Parent chain, and the two
 * composite-font tests. Each case builds a document as text with TestPdf, FontPage or one_font and
 * opens it with open_text. Every per-page map is then asked of page_resource_cache(*doc) by page
 * index. The last test checks that one font object named twice on a page gives the same cached
 * entries under both names.
 */
#include "engine/resources/page_resources.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/document/document.h"
#include "engine/encoding/codespace_ranges.h"
#include "engine/resources/font_dictionary.h"
#include "engine/resources/page_resource_cache.h"
#include "tests/cpp/resources/font_page.h"

namespace QvExtract {
namespace {

using testing::FontPage;
using testing::one_font;

TEST(PageResourcesTest, FontResourceEntries) {
  const struct {
    const char* text;
    QvFontTable expected;
  } cases[] = {
      // A font given inline has no entry, but a reference inside it becomes one.
      {"<< /F1 5 0 R /F2 << /Type /Font /BaseFont /Helvetica /Encoding 9 0 R >> >>", {{"F1", 5}, {"Encoding", 9}}},
      {"<< /F1 5 0 R /F1 6 0 R >>", {{"F1", 6}}},
      {"<</F1 5 0 R/F2 7 0 R>>", {{"F1", 5}, {"F2", 7}}},
      {"<< /F1\n  12 0 R >>", {{"F1", 12}}},
      {"<< /F1 0 0 R /F2 -3 0 R /F3 4 0 /F4 /F5 >>", {}},
      {"<< /F#20x 4 0 R >>", {{"F x", 4}}},
      {"<< // 4 0 R >>", {}},
      {"<< /A 2 0 R /B (x /C 3 0 R) >>", {{"A", 2}, {"C", 3}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Only "N G R" with a positive object number counts, and a repeated name keeps the later
    // reference (F1 becomes 6). #20 in a name reads as a space, and an empty name gives nothing. A
    // reference inside an inline font, or even inside a string, becomes an entry under the nearest
    // name before it, as the Encoding and C rows show.
    EXPECT_EQ(parse_font_resource_entries(c.text), c.expected);
  }
}

TEST(PageResourcesTest, NormalizeFontBaseName) {
  const struct {
    const char* name;
    const char* expected;
  } cases[] = {
      {"/ABCDEF+Times-Bold", "Times-Bold"}, {"/Arial,Bold", "Arial,Bold"}, {"ABCDEFGH+Name", "ABCDEFGH+Name"},
      {"ABCDEFG+Name", "Name"},             {"+Name", "+Name"},            {"/+Name", "+Name"},
      {"/Name", "Name"},                    {"A+B+C", "B+C"},              {"//X", "/X"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A prefix of one to seven characters before the first + is removed: ABCDEFG+Name gives Name
    // and A+B+C gives B+C. An eight-character prefix or an empty one stays. A single leading slash
    // is dropped, so //X keeps one.
    EXPECT_EQ(normalize_font_base_name(c.name), c.expected);
  }
}

TEST(PageResourcesTest, MatrixArrays) {
  using M = std::array<float, 6>;
  // Nine in every slot marks an array never written. Each failing row expects all six nines back,
  // so a failure writes no slot at all.
  const M untouched{9, 9, 9, 9, 9, 9};
  const struct {
    const char* text;
    M expected;
  } cases[] = {
      {"[0.001 0 0 0.001 0 0]", {0.001f, 0, 0, 0.001f, 0, 0}},
      {"[1 2 3 4 5 6]", {1, 2, 3, 4, 5, 6}},
      {" [ 1 2 3 4 5 6 7 ] ", {1, 2, 3, 4, 5, 6}},
      {"[1 2 3 4 5]", untouched},
      {"1 2 3 4 5 6]", untouched},
      {"]1 2 3 4 5 6[", untouched},
      {"[1 2 3 4 5 6", untouched},
      {"[1 2 3 4 /x 6]", untouched},
      {"[1 2 3 4 5 inf]", untouched},
      {"[1 2 3 4 5 nan]", untouched},
      {"[1 2 3 4 5 1e39]", untouched},  // no float holds it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    M out = untouched;
    // The result is true exactly when a matrix is expected. The first six numbers after [ are read
    // and extras before ] are ignored. Too few numbers, a missing or misplaced bracket, a name, or
    // a value no float holds (inf, nan, 1e39 past float's largest, about 3.4e38) all fail.
    EXPECT_EQ(parse_matrix_array(c.text, out), c.expected != untouched);
    EXPECT_EQ(out, c.expected);
  }
}

TEST(PageResourcesTest, ResourcesAreFoundOnThePageOrItsParents) {
  const std::string font = "<< /Type /Font /Subtype /TrueType /BaseFont /Arial >>";
  const struct {
    const char* name;
    std::string page_extra;
    std::string pages_extra;  // added to the page-tree root, object 2
    QvFontTable expected;
  } cases[] = {
      {"inline resources, inline fonts", "/Resources << /Font << /F1 10 0 R >> >>", "", {{"F1", 10}}},
      {"resources by reference", "/Resources 12 0 R", "", {{"F1", 10}}},
      {"fonts by reference", "/Resources << /Font 13 0 R >>", "", {{"F2", 10}}},
      {"both by reference", "/Resources 14 0 R", "", {{"F2", 10}}},
      {"inherited from /Parent", "", "/Resources 12 0 R", {{"F1", 10}}},
      {"unreadable reference: the parent's", "/Resources 99 0 R", "/Resources 12 0 R", {{"F1", 10}}},
      {"the page's own first", "/Resources 14 0 R", "/Resources 12 0 R", {{"F2", 10}}},
      {"one object, two names", "/Resources << /Font << /F1 10 0 R /F2 10 0 R >> >>", "", {{"F1", 10}, {"F2", 10}}},
      // The first whole-name /Font is an ExtGState's, neither a reference nor a dictionary.
      {"an earlier /Font", "/Resources << /ExtGState << /GS0 << /Font [7 0 R 12] >> >> /Font << /F1 10 0 R >> >>", "",
       {}},
      {"neither reference nor dictionary", "/Resources [12 0 R]", "", {}},
  };
  // Each row builds a fresh one-page document, so what one row resolves cannot show up in another
  // row's cache.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TestPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 " + c.pages_extra + " >>");
    pdf.obj(3, "<< /Type /Page /Parent 2 0 R " + c.page_extra + " >>");
    pdf.obj(10, font);
    // The names tell which path was taken. F1 means object 12, a resources dictionary with an
    // inline /Font, was read. F2 means object 13, a bare font dictionary, was reached, directly or
    // through 14's /Font reference.
    pdf.obj(12, "<< /Font << /F1 10 0 R >> >>");
    pdf.obj(13, "<< /F2 10 0 R >>");
    pdf.obj(14, "<< /Font 13 0 R >>");
    auto doc = testing::open_text(pdf.build());
    // Page 0 is the only page. The map is the name-to-object table the resources yield, and it is
    // empty when the walk finds no usable /Font.
    EXPECT_EQ(page_resource_cache(*doc).get_page_font_name_to_id(0), c.expected);
  }
}

// Page 3's /Parent is 4 and 4's /Parent is 3, a loop with no /Resources anywhere. The walk must
// stop and give nothing rather than loop.
TEST(PageResourcesTest, ParentCycleEndsTheWalk) {
  testing::TestPdf pdf;
  pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.obj(3, "<< /Type /Page /Parent 4 0 R >>");
  pdf.obj(4, "<< /Type /Pages /Parent 3 0 R >>");
  auto doc = testing::open_text(pdf.build());
  ASSERT_EQ(doc->count_pages(), 1);
  EXPECT_TRUE(find_page_resources(*doc, 0).empty());
  EXPECT_TRUE(page_resource_cache(*doc).get_page_font_code_bytes_map(0).empty());
}

TEST(PageResourcesTest, PagesOutsideThePageTreeHaveNoMaps) {
  auto doc = one_font("<< /Type /Font /Subtype /Type0 /Encoding /Identity-H >>");
  // -1 and 1 lie just outside this one-page document, and each of the eight per-page maps comes
  // back empty for them.
  for (int index : {-1, 1}) {
    SCOPED_TRACE(index);
    EXPECT_TRUE(page_resource_cache(*doc).get_page_font_name_to_id(index).empty());
    EXPECT_TRUE(page_resource_cache(*doc).get_page_font_unicode_map(index).empty());
    EXPECT_TRUE(page_resource_cache(*doc).get_page_font_width_map(index).empty());
    EXPECT_TRUE(page_resource_cache(*doc).get_page_font_vertical_metrics_map(index).empty());
    EXPECT_TRUE(page_resource_cache(*doc).get_page_font_w2_map(index).empty());
    EXPECT_TRUE(page_resource_cache(*doc).get_page_font_code_bytes_map(index).empty());
    EXPECT_TRUE(page_resource_cache(*doc).get_page_font_codespace_map(index).empty());
    EXPECT_TRUE(page_resource_cache(*doc).get_page_font_matrix_map(index).empty());
  }
  // For page 0 the same Type0 font with Identity-H gives two-byte codes. This shows the empty maps
  // above come from the index, not from the font.
  EXPECT_EQ(page_resource_cache(*doc).get_page_font_code_bytes_map(0).at("F1"), 2);
  // A damaged file whose pages come from the fallback scan: bare streams, no resources.
  auto fallback = testing::open_text("%PDF-1.7\n1 0 obj\n<< /Length 21 >>\nstream\nBT /F1 1 Tf (x) Tj ET\nendstream\nendobj\n");
  // The single bare stream still counts as one page, so an empty map below means that page has no
  // resources, not that it does not exist.
  ASSERT_EQ(fallback->count_pages(), 1);
  EXPECT_TRUE(page_resource_cache(*fallback).get_page_font_code_bytes_map(0).empty());
}

TEST(PageResourcesTest, CompositeFontTests) {
  // The broad test (code lengths, widths) and the exact /Subtype test (codespaces, the glyph
  // map) disagree on purpose for the middle rows.
  const struct {
    const char* dict;
    bool composite;
    bool type0;
  } cases[] = {
      {"<< /Subtype /Type0 >>", true, true},
      {"<</Subtype/Type0/Encoding/Identity-V>>", true, true},
      {"<< /Subtype /TrueType /Encoding /Identity-H >>", true, false},
      {"<< /Subtype /Type1 /Encoding/Identity-H >>", true, false},
      {"<< /Subtype /Type0X >>", true, false},  // "/Subtype /Type0" stands in the text
      {"<< /Subtype /TrueType /Encoding /Identity-V >>", false, false},
      {"<< /Subtype /CIDFontType0 >>", false, false},
      {"<< /Subtype2 /Type0 /Subtype /Type1 >>", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dict);
    EXPECT_EQ(is_type0_font_dict(c.dict), c.composite);
    // In these rows, is_type0_font_dict accepts a /Subtype value starting with Type0, even Type0X,
    // and an Identity-H encoding on any subtype. Identity-V counts only under Type0.
    // is_type0_subtype needs the whole name Type0. /Subtype2 is a different key, so its value
    // counts for neither test.
    EXPECT_EQ(is_type0_subtype(c.dict), c.type0);
  }
}

// One row of the code test. bytes is F1's expected code length. ranges lists the expected
// codespace ranges in order. has_ranges says whether F1 has a codespace entry at all. matrix is
// its expected font matrix.
struct CodeCase {
  const char* name;
  std::string font;
  std::string cmap;  // object 11, a stream, when not empty
  int bytes;
  std::vector<QvCodeSpaceRange> ranges;
  bool has_ranges;
  std::array<float, 6> matrix;
};

// Wraps codespace text in the begincmap and endcmap framing of an embedded CMap stream, with
// usecmap allowed in place of ranges.
std::string codespace_cmap(const std::string& ranges) {
  return "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n" + ranges + "\nendcmap end end";
}

TEST(PageResourcesTest, CodeBytesCodespacesAndMatrices) {
  using R = QvCodeSpaceRange;
  const std::array<float, 6> identity{1, 0, 0, 1, 0, 0};
  const std::array<float, 6> thousandth{0.001f, 0, 0, 0.001f, 0, 0};
  const CodeCase cases[] = {
      {"Type0 Identity-H", "<< /Subtype /Type0 /Encoding /Identity-H >>", "", 2, {R{2, 0, 0xFFFF}}, true, identity},
      {"Type0 Identity-V", "<< /Subtype /Type0 /Encoding /Identity-V >>", "", 2, {R{2, 0, 0xFFFF}}, true, identity},
      {"one-byte CMap", "<< /Subtype /Type0 /Encoding 11 0 R >>",
       codespace_cmap("1 begincodespacerange <00> <FF> endcodespacerange"), 2, {R{1, 0, 0xFF}}, true, identity},
      {"mixed CMap", "<< /Subtype /Type0 /Encoding 11 0 R >>",
       codespace_cmap("2 begincodespacerange <00> <80> <8140> <9FFC> endcodespacerange"), 2,
       {R{2, 0x8140, 0x9FFC}, R{1, 0, 0x80}}, true, identity},
      {"three-byte CMap", "<< /Subtype /Type0 /Encoding 11 0 R >>",
       codespace_cmap("1 begincodespacerange <000000> <FFFFFF> endcodespacerange"), 3, {R{3, 0, 0xFFFFFF}}, true,
       identity},
      {"ranges from /ToUnicode", "<< /Subtype /Type0 /Encoding /UniJIS-UTF32-H /ToUnicode 11 0 R >>",
       codespace_cmap("1 begincodespacerange <0000> <FFFF> endcodespacerange"), 2, {R{2, 0, 0xFFFF}}, true, identity},
      {"predefined CMap", "<< /Subtype /Type0 /Encoding /UniJIS-UCS2-H /ToUnicode 11 0 R >>",
       codespace_cmap("1 begincodespacerange <0000> <FFFF> endcodespacerange"), 2,
       {R{2, 0, 0xD7FF}, R{2, 0xE000, 0xFFFF}}, true, identity},
      {"predefined CMap of one- and two-byte codes", "<< /Subtype /Type0 /Encoding /90ms-RKSJ-V >>", "", 2,
       {R{2, 0x8140, 0x9FFC}, R{2, 0xE040, 0xFCFC}, R{1, 0, 0x80}, R{1, 0xA0, 0xDF}}, true, identity},
      {"embedded CMap over a predefined one", "<< /Subtype /Type0 /Encoding 11 0 R >>",
       codespace_cmap("/EUC-H usecmap"), 2, {R{2, 0x8EA0, 0x8EDF}, R{2, 0xA1A1, 0xFEFE}, R{1, 0, 0x80}}, true,
       identity},
      {"Type0 without ranges", "<< /Subtype /Type0 /Encoding /UniJIS-UTF32-H >>", "", 2, {}, true, identity},
      {"TrueType", "<< /Subtype /TrueType /Encoding /WinAnsiEncoding >>", "", 1, {}, false, identity},
      {"TrueType with an Identity-H encoding", "<< /Subtype /TrueType /Encoding /Identity-H >>", "", 2, {}, false,
       identity},
      {"Type3 matrix", "<< /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] >>", "", 1, {}, false, thousandth},
      {"Type3 five numbers", "<< /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0] >>", "", 1, {}, false, identity},
      {"matrix by reference", "<< /Subtype /Type3 /FontMatrix 11 0 R >>", "", 1, {}, false, identity},
      {"descendant's matrix", "<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [12 0 R] >>", "", 2,
       {R{2, 0, 0xFFFF}}, true, thousandth},
      {"unreadable font", "", "", 1, {}, false, identity},
  };
  // The font goes to object 10, which the page names F1. With an empty font, object 10 is never
  // written, giving the unreadable row. Object 12 is always a CIDFontType2 with a 1/1000 matrix,
  // reached only through /DescendantFonts. In the "matrix by reference" row, object 11 is not
  // written, so identity stays.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FontPage page;
    if (!c.font.empty()) page.obj(10, c.font);
    if (!c.cmap.empty()) page.stream(11, c.cmap);
    page.obj(12, "<< /Subtype /CIDFontType2 /FontMatrix [0.001 0 0 0.001 0 0] >>");
    auto doc = page.open();
    // A Type0 font whose only range is one byte still gives 2, and only the three-byte CMap raises
    // it. So the count is not the width of the narrowest range. TrueType with Identity-H also
    // gives 2, without any ranges.
    EXPECT_EQ(page_resource_cache(*doc).get_page_font_code_bytes_map(0).at("F1"), c.bytes);
    const auto codespaces = page_resource_cache(*doc).get_page_font_codespace_map(0);
    // An absent entry (fonts that are not Type0) differs from a present but empty list (Type0 with
    // an unknown predefined CMap and no embedded ranges).
    ASSERT_EQ(codespaces.contains("F1"), c.has_ranges);
    if (c.has_ranges) {
      const std::vector<QvCodeSpaceRange>& ranges = *codespaces.at("F1");
      // Ranges are expected longest codes first, as the mixed rows show. A known predefined CMap
      // gives its own ranges even when /ToUnicode holds different ones, while an unknown one lets
      // /ToUnicode's ranges through.
      ASSERT_EQ(ranges.size(), c.ranges.size());
      for (size_t i = 0; i < ranges.size(); ++i) {
        EXPECT_EQ(ranges[i].nbytes, c.ranges[i].nbytes);
        EXPECT_EQ(ranges[i].low, c.ranges[i].low);
        EXPECT_EQ(ranges[i].high, c.ranges[i].high);
      }
    }
    // A matrix with five numbers, or one given by a missing reference, falls back to identity. A
    // Type0 font takes its descendant's matrix.
    EXPECT_EQ(page_resource_cache(*doc).get_page_font_matrix_map(0).at("F1"), c.matrix);
  }
}

// Object 10 is named both A and B. Equal entries show one build shared by both names, and a second
// call returning the same entry shows the maps are cached across calls.
TEST(PageResourcesTest, OneFontObjectIsBuiltOnceForEveryName) {
  auto doc = FontPage("/Resources << /Font << /A 10 0 R /B 10 0 R >> >>")
                 .obj(10, "<< /Subtype /Type0 /Encoding /Identity-H >>")
                 .open();
  const auto codespaces = page_resource_cache(*doc).get_page_font_codespace_map(0);
  EXPECT_EQ(codespaces.at("A"), codespaces.at("B"));
  EXPECT_EQ(page_resource_cache(*doc).get_page_font_codespace_map(0).at("A"), codespaces.at("A"));
  const auto unicode = page_resource_cache(*doc).get_page_font_unicode_map(0);
  EXPECT_EQ(unicode.at("A"), unicode.at("B"));
  const auto widths = page_resource_cache(*doc).get_page_font_width_map(0);
  EXPECT_EQ(widths.at("A"), widths.at("B"));
  EXPECT_EQ(page_resource_cache(*doc).get_page_font_width_map(0).at("B"), widths.at("A"));
}

}  // namespace
}  // namespace QvExtract
