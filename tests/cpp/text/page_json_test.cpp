/*
 * Tests the JSON written for one page and for a whole document. The page tests cover the key order
 * and the number forms, the shortest doubles that read back exactly, the encoding of characters
 * and font names, the sort that reorders blocks, and that every value stays finite on a page as
 * wide as the float range. Pages come from the built_page helpers or from small PDFs made with
 * TestPdf, and the JSON library parses the output back to check types and values. The document
 * tests require that output from many workers matches output from one worker, and that it matches
 * the single pages joined in order. In these calls page_json takes the page, its number, a flag
 * that adds per-character entries and a flag that sorts blocks.
 */
#include "engine/text/page_json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/document/document.h"
#include "engine/text/json_text.h"
#include "engine/text/page_plain_text.h"
#include "engine/text/page_tree.h"
#include "tests/cpp/document/corpus.h"
#include "tests/cpp/document/test_pdf.h"
#include "tests/cpp/text/built_page.h"

namespace QvExtract {
namespace {

using nlohmann::json;
using testing::built_block;
using testing::built_line;
using testing::built_page;

// One red "A" at (72, 700) with exact metrics, so every number prints exactly.
QvExtractedPage one_char_page() {
  QvTextLine line = built_line(U"A", 72, 700);
  // 0xFF0000 must come out as the unsigned integer 16711680, not as a float or a signed value.
  line.chars[0].color = 0xFF0000;
  line.chars[0].ascender = 0.75f;
  line.chars[0].descender = -0.25f;
  return built_page({built_block({line})});
}

TEST(PageJsonTest, KeysInByteOrderAndNumberForms) {
  // Keys appear in byte order at every level, for example "ascender" before "bbox" and "bidi"
  // before "c". Whole floats keep ".0". The origin's y is 92 because 792 - 700 = 92: user space is
  // flipped to top-down page space.
  EXPECT_EQ(page_json(one_char_page(), 3, true, false),
            R"({"blocks":[{"bbox":[72.0,82.0,77.0,92.0],"lines":[{"bbox":[72.0,82.0,77.0,92.0],"dir":[1.0,0.0],)"
            R"("spans":[{"ascender":0.75,"bbox":[72.0,82.0,77.0,92.0],"chars":[{"bbox":[72.0,82.0,77.0,92.0],)"
            R"("bidi":0,"c":"A","flags":0,"origin":[72.0,92.0],"u":65,"wmode":0}],"color":16711680,)"
            R"("descender":-0.25,"flags":0,"font":"F1","origin":[72.0,92.0],"size":12.0,"text":"A"}],)"
            R"("wmode":0}],"type":0}],"height":792.0,"page_num":3,"width":612.0})");
  // With the third argument false, spans carry no "chars" array, and the checks below pin the JSON
  // type of each kind of number.
  const json page = json::parse(page_json(one_char_page(), 0, false, false));
  const json& span = page["blocks"][0]["lines"][0]["spans"][0];
  EXPECT_FALSE(span.contains("chars"));
  EXPECT_TRUE(span["color"].is_number_unsigned());
  EXPECT_TRUE(span["flags"].is_number_integer());
  EXPECT_TRUE(page["width"].is_number_float());
  // An empty page still writes "blocks" as an empty array, along with its size and number.
  EXPECT_EQ(page_json(built_page({}), 0, true, false),
            R"({"blocks":[],"height":792.0,"page_num":0,"width":612.0})");
}

// Each double as the shortest text that reads back as it, the nearest of those (ties to
// even), laid out as the JSON library lays numbers out.
TEST(PageJsonTest, Doubles) {
  // Plain notation holds from 0.0001 up to 1e14, and exponents take two digits at least ("1e-05",
  // "1e+15"), as the cases below show.
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {612.0000610351562, "612.0000610351562"},  // the float 612.00006103515625: a tie, to even
      {792.0, "792.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {-0.25, "-0.25"},
      {12.199999809265137, "12.199999809265137"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {1.5e-7, "1.5e-07"},
      {1e14, "100000000000000.0"},
      {1e15, "1e+15"},
      {1234567890123456.0, "1.234567890123456e+15"},
      {0.001234, "0.001234"},
      {1e-100, "1e-100"},
      {5e-324, "5e-324"},
      {123456789012345680.0, "1.2345678901234568e+17"},
      {3.4028234663852886e+38, "3.4028234663852886e+38"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string out;
    append_json_double(out, c.value);
    EXPECT_EQ(out, c.text);
    // NaN is written as null, which does not parse back to a double, so the round trip is checked
    // only for finite values.
    if (std::isfinite(c.value)) {
      EXPECT_EQ(json::parse(out).get<double>(), c.value);
    }
  }
}

TEST(PageJsonTest, CharacterForms) {
  // The text holds a paragraph separator, a NUL, a value past U+10FFFF and a quote. The text field
  // keeps only "a", a line feed for U+2029 and the quote, while each char entry keeps its raw code
  // in "u".
  QvExtractedPage page = built_page({built_block({built_line(std::u32string{U'a', 0x2029, 0, 0x110000, U'"'}, 72, 700)})});
  // The length 3 is passed explicitly so the std::string keeps the byte after the embedded NUL.
  page.page.fonts[0] = std::string("F\0x", 3);
  const json span = json::parse(page_json(page, 0, true, false))["blocks"][0]["lines"][0]["spans"][0];
  EXPECT_EQ(span["text"], "a\n\"");
  EXPECT_EQ(span["font"], std::string("F\0x", 3));  // the whole name; the dict stops at the NUL
  const struct {
    const char* c;
    int32_t u;
  } chars[] = {{"a", 'a'}, {"\u2029", 0x2029}, {"", 0}, {"", 0x110000}, {"\"", '"'}};
  ASSERT_EQ(span["chars"].size(), std::size(chars));
  for (size_t i = 0; i < std::size(chars); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(span["chars"][i]["c"], chars[i].c);
    EXPECT_EQ(span["chars"][i]["u"], chars[i].u);
  }
}

TEST(PageJsonTest, FontNamesAreWrittenAsUtf8) {
  // Names come decoded from the reader: a "#" left in one stands for itself.
  const struct {
    const char* font;
    const char* written;
  } cases[] = {
      {"F\xff", "F\u00FF"},           // not UTF-8: each byte its Latin-1 character
      {"Caf\xe9", "Caf\u00E9"},
      {"Caf\xc3\xa9", "Caf\u00E9"},  // UTF-8 as it is
      {"Caf#e9", "Caf#e9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.font);
    QvExtractedPage page = one_char_page();
    // Non-UTF-8 bytes are read as Latin-1, valid UTF-8 passes through unchanged, and "#e9" is not
    // unescaped.
    page.page.fonts[0] = c.font;
    const json written = json::parse(page_json(page, 0, false, false));
    EXPECT_EQ(written["blocks"][0]["lines"][0]["spans"][0]["font"], c.written);
  }
}

TEST(PageJsonTest, SortReordersBlocksNotLines) {
  const QvExtractedPage page = built_page({built_block({built_line(U"b2", 72, 100), built_line(U"b1", 72, 120)}),
                                           built_block({built_line(U"a", 72, 700)})});
  // The block at y=700 moves to the front, but the lines inside the other block keep extraction
  // order, b2 before b1.
  const json sorted = json::parse(page_json(page, 0, false, true));
  EXPECT_EQ(sorted["blocks"][0]["lines"][0]["spans"][0]["text"], "a");
  EXPECT_EQ(sorted["blocks"][1]["lines"][0]["spans"][0]["text"], "b2");
  EXPECT_EQ(sorted["blocks"][1]["lines"][1]["spans"][0]["text"], "b1");
}

// Every float the tree hands on.
class FloatRecorder final : public QvPageTreeVisitor {
 public:
  // Values are collected in visit order, two or four floats per call.
  std::vector<float> values;

  void begin_page(const QvTreePage& page) override { add(std::array<float, 2>{page.width, page.height}); }
  void begin_block(const QvTreeBlock& block) override { add(block.bbox); }
  void begin_line(const QvTreeLine& line) override {
    add(line.bbox);
    add(line.dir);
  }
  void span(const QvTreeSpan& span) override {
    add(span.bbox);
    add(span.origin);
    for (const QvTreeChar& ch : span.chars) {
      add(ch.bbox);
      add(ch.origin);
    }
  }
  void end_line() override {}
  void end_block() override {}
  void end_page() override {}

 private:
  template <size_t N>
  void add(const std::array<float, N>& more) {
    values.insert(values.end(), more.begin(), more.end());
  }
};

// A page as wide as the float range: its extent and mapped boxes overflow a float.
TEST(PageTreeTest, ValuesStayFinite) {
  const float huge = std::numeric_limits<float>::max();
  QvExtractedPage page = built_page({built_block({built_line(U"x", -huge, 0)})});
  page.page.blocks[0].lines[0].chars[0].quad = {-huge, 10, huge, 10, -huge, -huge, huge, -huge};
  page.page.blocks[0].lines[0].bbox = {-huge, -huge, huge, 10};
  page.page.blocks[0].bbox = page.page.blocks[0].lines[0].bbox;
  page.geometry.media_box = {-huge, -huge, huge, huge};
  page.geometry.crop_box = page.geometry.media_box;
  // Rotation 90 swaps axes in the mapping, so both orientations are checked for overflow.
  for (int rotate : {0, 90}) {
    SCOPED_TRACE(rotate);
    page.geometry.rotate = rotate;
    FloatRecorder recorder;
    visit_page_tree(page, 0, true, true, recorder);
    // The total of 24 is 2 for the page size, 4 for the block box, 4 + 2 for the line box and
    // direction, 4 + 2 for the span box and origin, and 4 + 2 for its single char.
    EXPECT_EQ(recorder.values.size(), 2u + 4 + 4 + 2 + 4 + 2 + 4 + 2);
    for (float v : recorder.values) EXPECT_TRUE(std::isfinite(v)) << v;
    // A non-finite double would be written as null, so the absence of "null" shows the JSON stayed
    // finite too.
    EXPECT_EQ(page_json(page, 0, true, false).find("null"), std::string::npos);
  }
}

TEST(PageJsonTest, DocumentJsonJoinsPagesInOrder) {
  testing::TestPdf pdf;
  pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  // The pages are objects 4, 6 and 8, with content streams 5, 7 and 9 and the shared font 3.
  pdf.obj(2, "<< /Type /Pages /Kids [4 0 R 6 0 R 8 0 R] /Count 3 >>");
  pdf.obj(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  for (int i = 0; i < 3; ++i) {
    pdf.obj(4 + 2 * i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                       "/Contents " + std::to_string(5 + 2 * i) + " 0 R >>");
    pdf.stream(5 + 2 * i, "BT /F1 12 Tf 72 700 Td (p" + std::to_string(i) + ") Tj ET");
  }
  const auto doc = testing::open_text(pdf.build());
  std::string expected = "[";
  for (int i = 0; i < 3; ++i) {
    if (i > 0) expected += ',';
    // The expected output is the per-page JSON, joined with commas inside brackets, in page order.
    expected += page_json(extract_page(doc, i), i, true, false);
  }
  expected += "]";
  for (size_t workers : {1, 3}) EXPECT_EQ(document_json(doc, true, false, workers), expected);
  EXPECT_EQ(json::parse(expected)[2]["page_num"], 2);
}

// The sanitizer builds run many times slower: there the sweep takes every fifth file.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr size_t kCorpusStride = 5;
#else
// In normal builds the sweep takes every corpus file.
constexpr size_t kCorpusStride = 1;
#endif

// The whole-document text of a fresh document, or the failure it raised.
std::string whole_document(const std::filesystem::path& path, size_t workers) {
  // Each call opens its own document, so every run starts with empty caches.
  const auto doc = QvPdfDocument::open(path.string());
  try {
    return document_json(doc, true, false, workers) + document_plain_text(doc, workers);
  } catch (const std::exception& error) {
    return std::string("failed: ") + error.what();
  }
}

// Workers filling a fresh document's caches at once give what one worker gives.
// Rules: every lock of page_resource_cache.h and document.h, taken in their order by real pages.
TEST(DocumentJsonCorpusTest, ManyWorkersGiveWhatOneGives) {
  const auto dir = testing::corpus_dir();
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "corpus not found at " << dir;
  const std::vector<std::filesystem::path> files = testing::corpus_pdfs(dir);
  for (size_t f = 0; f < files.size(); f += kCorpusStride) {
    // A document with fewer than two pages gives eight workers nothing to share, so it is skipped.
    if (QvPdfDocument::open(files[f].string())->count_pages() < 2) continue;
    SCOPED_TRACE(files[f].string());
    EXPECT_EQ(whole_document(files[f], 8), whole_document(files[f], 1));
  }
}

}  // namespace
}  // namespace QvExtract
