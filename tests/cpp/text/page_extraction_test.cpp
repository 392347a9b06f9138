#include "engine/text/page_extraction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/document/document.h"
#include "engine/text/output_code_point.h"
#include "engine/text/page_space.h"
#include "engine/text/text_extractor.h"
#include "engine/text/top_down_mapping.h"
#include "tests/cpp/document/corpus.h"
#include "tests/cpp/document/test_pdf.h"

namespace QvExtract {
namespace {

using testing::open_text;
using testing::TestPdf;

std::filesystem::path source_dir() { return std::filesystem::path(QV_SOURCE_DIR); }

std::shared_ptr<QvPdfDocument> open_fixture(const std::string& name) {
  return QvPdfDocument::open((source_dir() / "tests" / "fixtures" / "text" / name).string());
}

// One page whose page dictionary carries `page_extra` (boxes, /Rotate), showing `content`
// with a Helvetica font F1 in WinAnsiEncoding with widths for codes 32 to 126.
std::string one_page(const std::string& content, const std::string& page_extra = "/MediaBox [0 0 612 792]") {
  std::string widths;
  for (int code = 32; code <= 126; ++code) widths += "500 ";
  TestPdf pdf;
  pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.obj(3, "<< /Type /Page /Parent 2 0 R " + page_extra +
                 " /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>");
  pdf.stream(4, content);
  pdf.obj(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding /FirstChar 32 "
             "/LastChar 126 /Widths [" + widths + "] >>");
  return pdf.build();
}

std::vector<const QvTextChar*> chars_of(const QvPage& page) {
  std::vector<const QvTextChar*> out;
  for (const auto& block : page.blocks)
    for (const auto& line : block.lines)
      for (const auto& ch : line.chars) out.push_back(&ch);
  return out;
}

std::string plain_text(const QvPage& page) { return QvTextExtractor().get_text(page); }

TEST(PageExtractionTest, PageIndexOutOfRange) {
  auto doc = open_text(one_page("BT /F1 12 Tf 72 720 Td (Hi) Tj ET"));
  for (int index : {-1, 1}) {
    SCOPED_TRACE(index);
    try {
      extract_page(doc, index);
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "page_index out of range");
    }
  }
  EXPECT_EQ(plain_text(extract_page(doc, 0).page), "Hi");
}

TEST(PageExtractionTest, PageMapsReachTheCharacters) {
  const QvExtractedPage extracted =
      extract_page(open_text(one_page("0 0 1 rg BT /F1 10 Tf 72 720 Td (A B) Tj ET")), 0);
  EXPECT_FLOAT_EQ(extracted.page.width, 612);
  EXPECT_FLOAT_EQ(extracted.page.height, 792);
  const auto chars = chars_of(extracted.page);
  ASSERT_EQ(chars.size(), 3u);
  EXPECT_EQ(chars[0]->font, "Helvetica");
  EXPECT_EQ(chars[0]->color, 0x0000FFu);
  EXPECT_FALSE(chars[0]->serif);
  // Widths from the font: 500/1000 of the size, so the space starts at 77 and B at 82.
  EXPECT_FLOAT_EQ(chars[2]->origin[0], 82);
}

TEST(PageExtractionTest, TopDownSpace) {
  // A character at (72, 720) on a 612 x 792 page, under each /Rotate.
  struct Case {
    const char* page;
    float x;
    float y;
    float width;
    float height;
  } cases[] = {
      {"/MediaBox [0 0 612 792]", 72, 72, 612, 792},
      {"/MediaBox [0 0 612 792] /Rotate 90", 720, 72.0000305f, 792, 612.00006f},
      {"/MediaBox [0 0 612 792] /Rotate 180", 540, 720, 612, 792},
      {"/MediaBox [0 0 612 792] /Rotate 270", 72, 540, 792, 612},
      {"/MediaBox [0 0 612 792] /Rotate -90", 72, 540, 792, 612},
      {"/MediaBox [0 0 612 792] /Rotate 45", 720, 72.0000305f, 792, 612.00006f},
      {"/MediaBox [0 0 612 792] /CropBox [36 36 576 756]", 36, 36, 540, 720},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    const QvExtractedPage extracted = extract_page(open_text(one_page("BT /F1 10 Tf 72 720 Td (A) Tj ET", c.page)), 0);
    const QvMatrix matrix = top_down_page_matrix(extracted.geometry);
    const auto chars = chars_of(extracted.page);
    ASSERT_EQ(chars.size(), 1u);
    const auto origin = transform_point(matrix, chars[0]->origin[0], chars[0]->origin[1]);
    EXPECT_NEAR(origin[0], c.x, 1e-3);
    EXPECT_NEAR(origin[1], c.y, 1e-3);
    const QvPageExtent extent = page_extent(extracted.geometry, matrix);
    EXPECT_NEAR(extent.width, c.width, 1e-3);
    EXPECT_NEAR(extent.height, c.height, 1e-3);
  }
}

TEST(PageExtractionTest, GlyphsAreClippedByTheMediaBoxNotTheCropBox) {
  const QvExtractedPage extracted = extract_page(
      open_text(one_page("BT /F1 10 Tf 10 10 Td (A) Tj 700 0 Td (B) Tj ET",
                         "/MediaBox [0 0 612 792] /CropBox [100 100 500 700]")),
      0);
  EXPECT_EQ(plain_text(extracted.page), "A");
}

TEST(PageExtractionTest, PdfTexType1WithLigaturesAndHyphenation) {
  // Ligature glyphs give their letters; the hyphen at a line end is dropped and the lines
  // joined; the paragraphs, 1.2 sizes apart in one text object, share a block.
  const QvExtractedPage extracted = extract_page(open_fixture("pdftex_ligatures.pdf"), 0);
  EXPECT_EQ(plain_text(extracted.page),
            "The office staff find fluffy\nwaffles difficult to offer.\nExtraordinary circumstances\n"
            "necessitate comprehensive reorganisation.");
  const auto chars = chars_of(extracted.page);
  ASSERT_FALSE(chars.empty());
  EXPECT_EQ(chars[0]->font, "CMR10");
  EXPECT_TRUE(chars[0]->serif);
}

TEST(PageExtractionTest, CompositeAndTrueTypeFonts) {
  struct Case {
    const char* file;
    const char* text;  // the page text without its line breaks
  } cases[] = {
      {"cairo_identity_h.pdf", "中文字体测试 CJK"},
      // Upright glyphs of a vertical page each placed on their own: one line each.
      {"libreoffice_vertical.pdf", "縦書きの文章です。二行目TrueType"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string text = plain_text(extract_page(open_fixture(c.file), 0).page);
    std::erase(text, '\n');
    EXPECT_EQ(text, c.text);
  }
}

TEST(PageExtractionTest, HebrewAndArabicLinesInReadingOrder) {
  // The producer draws each paragraph as visual runs; each run that jumps back becomes a
  // line of its own, and every line reads in logical order, digits included.
  const QvExtractedPage extracted = extract_page(open_fixture("libreoffice_hebrew_arabic.pdf"), 0);
  std::vector<std::string> lines;
  for (const auto& block : extracted.page.blocks) {
    for (const auto& line : block.lines) {
      std::string text;
      for (const auto& ch : line.chars) encode_output_code_point(text, ch.code_point, QvOutputForm::text);
      lines.push_back(text);
    }
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"שלום עולם 123", " ", "abc", "مرحبا بالعالم ", " ١٢٣", "45"}));
}

TEST(PageExtractionTest, PagesOnManyThreadsMatchOneThread) {
  auto doc = open_fixture("pdftex_ligatures.pdf");
  const std::string expected = plain_text(extract_page(doc, 0).page);
  std::vector<std::string> results(8);
  std::vector<std::thread> workers;
  for (size_t i = 0; i < results.size(); ++i)
    workers.emplace_back([&, i] { results[i] = plain_text(extract_page(doc, 0).page); });
  for (auto& worker : workers) worker.join();
  for (const std::string& result : results) EXPECT_EQ(result, expected);
}

// Every page of every corpus file extracts: no crash, no sanitizer report, finite boxes.
TEST(PageExtractionCorpusTest, EveryPageExtracts) {
  const auto dir = testing::corpus_dir();
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "corpus not found at " << dir;
  int pages = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".pdf") continue;
    SCOPED_TRACE(entry.path().string());
    auto doc = QvPdfDocument::open(entry.path().string());
    ASSERT_NE(doc, nullptr);
    for (int i = 0; i < doc->count_pages(); ++i, ++pages) {
      const QvExtractedPage extracted = extract_page(doc, i);
      for (const auto& block : extracted.page.blocks)
        for (float v : block.bbox) ASSERT_TRUE(std::isfinite(v));
    }
  }
  EXPECT_GT(pages, 0);
}

}  // namespace
}  // namespace QvExtract
