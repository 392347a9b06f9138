#include "engine/text/page_extraction.h"

#include <gtest/gtest.h>

#include <algorithm>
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
#include "engine/document/page_space.h"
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
  EXPECT_EQ(extracted.page.fonts[chars[0]->font], "Helvetica");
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
  EXPECT_EQ(extracted.page.fonts[chars[0]->font], "CMR10");
  EXPECT_TRUE(chars[0]->serif);
}

TEST(PageExtractionTest, PdfTexType1WithoutToUnicode) {
  // Without ToUnicode the fonts' own encodings give the text: ligatures, quotes and dashes
  // of CMR10 (the umlaut is an accent of its own, drawn before its letter), and the symbols
  // of CMSY10. CMEX10's glyph names (summationtext, integraltext) stand for no character,
  // so its codes stay.
  const QvExtractedPage extracted = extract_page(open_fixture("pdftex_builtin_encoding.pdf"), 0);
  EXPECT_EQ(plain_text(extracted.page),
            "Definition: the \u201Coffice\u201D differs\u2014fluffy waffles.\n"
            "\u00A8Uber die Stra\u00DFe, pages 1\u20132.\n"
            "{x | x \u2208A} \\ B\u2020, \u27E8a, b\u27E9\u2192c \u2190d, P\n\ni\nR\nf.");
}

TEST(PageExtractionTest, PdfTexLatinModernMathWithoutToUnicode) {
  // The glyph names of the Latin Modern math fonts are those of Computer Modern's, read as
  // CMSY10 and CMMI10 read: LMMathSymbols holds "Symbols" but is no Symbol font (its angle
  // brackets once read as eta and iota). The hook TeX sets before an arrow reads as the
  // hooked arrow, the bar before one as the maps-to arrow.
  const QvExtractedPage extracted = extract_page(open_fixture("pdftex_tex_math_names.pdf"), 0);
  EXPECT_EQ(plain_text(extracted.page), "\u27E8a\u27E9\u21AA\u2192b \u21A6\u2192c, \u2225v\u2225\u22C6\u25C1\u03F1.");
}

TEST(PageExtractionTest, NonEmbeddedSymbolFonts) {
  // Symbol and ZapfDingbats without /Encoding read through their own encodings.
  TestPdf pdf;
  pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /S 5 0 R /Z 6 0 R >> >> "
             "/Contents 4 0 R >>");
  pdf.stream(4, "BT /S 12 Tf 72 700 Td (abcf') Tj <A0E0> Tj /Z 12 Tf 0 -30 Td (34) Tj ET");
  pdf.obj(5, "<< /Type /Font /Subtype /Type1 /BaseFont /SymbolMT >>");
  pdf.obj(6, "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>");
  EXPECT_EQ(plain_text(extract_page(open_text(pdf.build()), 0).page),
            "\u03B1\u03B2\u03C7\u03C6\u220B\u20AC\u25CA\n\n\u2713\u2714");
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
  // The producer draws each paragraph as runs from right to left, each run's glyphs left to
  // right: the runs of one baseline make one line, read from the right, digits included.
  const QvExtractedPage extracted = extract_page(open_fixture("libreoffice_hebrew_arabic.pdf"), 0);
  std::vector<std::string> lines;
  for (const auto& block : extracted.page.blocks) {
    for (const auto& line : block.lines) {
      std::string text;
      for (const auto& ch : line.chars) encode_output_code_point(text, ch.code_point, QvOutputForm::text);
      lines.push_back(text);
    }
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"שלום עולם abc 123", "مرحبا بالعالم ١٢٣ 45"}));
}

// Rules: every lock of page_resource_cache.h and document.h, taken in their order by real pages.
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

// A document whose pages have the resources and contents given, with the fonts 10
// (Helvetica), 11 (Courier) and 12 (Times-Roman) and the forms a test adds.
class FormsPdf {
 public:
  FormsPdf() {
    pdf_.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    for (const auto& [num, base] : {std::pair{10, "Helvetica"}, {11, "Courier"}, {12, "Times-Roman"}})
      pdf_.obj(num, std::string("<< /Type /Font /Subtype /Type1 /BaseFont /") + base + " >>");
  }
  FormsPdf& page(const std::string& resources, const std::string& content) {
    const int num = 100 + 2 * pages_++;
    pdf_.obj(num, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources " + resources +
                      " /Contents " + std::to_string(num + 1) + " 0 R >>");
    pdf_.stream(num + 1, content);
    return *this;
  }
  FormsPdf& form(int num, const std::string& dict, const std::string& content) {
    pdf_.stream(num, content, "/Type /XObject /Subtype /Form " + dict);
    return *this;
  }
  std::shared_ptr<QvPdfDocument> open() {
    std::string kids;
    for (int i = 0; i < pages_; ++i) kids += std::to_string(100 + 2 * i) + " 0 R ";
    pdf_.obj(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages_) + " >>");
    return open_text(pdf_.build());
  }

 private:
  TestPdf pdf_;
  int pages_ = 0;
};

// Each line as "text font x,y size" (the first character's), in page order.
std::vector<std::string> lines_of(const QvPage& page) {
  std::vector<std::string> out;
  for (const auto& block : page.blocks) {
    for (const auto& line : block.lines) {
      std::string text;
      for (const auto& ch : line.chars) encode_output_code_point(text, ch.code_point, QvOutputForm::text);
      const QvTextChar& first = line.chars.front();
      char buf[64];
      std::snprintf(buf, sizeof buf, " %g,%g %g", first.origin[0], first.origin[1], first.size);
      out.push_back(text + " " + page.fonts[first.font] + buf);
    }
  }
  return out;
}

TEST(PageExtractionFormTest, FormsNestedThreeDeep) {
  // A draws B, B draws C. B names no font, so it shows A's; C has its own; the matrices
  // and the CTM each form is drawn under compose.
  auto doc = FormsPdf()
                 .page("<< /Font << /F1 10 0 R >> /XObject << /A 20 0 R >> >>",
                       "BT /F1 10 Tf 72 720 Td (Page) Tj ET q 1 0 0 1 72 600 cm /A Do Q")
                 .form(20, "/Resources << /Font << /F1 11 0 R >> /XObject << /B 21 0 R >> >>",
                       "BT /F1 10 Tf (One) Tj ET 1 0 0 1 0 -20 cm /B Do")
                 .form(21, "/Matrix [2 0 0 2 0 0] /Resources << /XObject << /C 22 0 R >> >>",
                       "BT /F1 5 Tf (Two) Tj ET 1 0 0 1 0 -10 cm /C Do")
                 .form(22, "/Resources << /Font << /F1 12 0 R >> >>", "BT /F1 5 Tf (Three) Tj ET")
                 .open();
  EXPECT_EQ(lines_of(extract_page(doc, 0).page),
            (std::vector<std::string>{"Page Helvetica 72,720 10", "One Courier 72,600 10", "Two Courier 72,580 10",
                                      "Three Times-Roman 72,560 10"}));
}

TEST(PageExtractionFormTest, FormSharedByTwoPagesAndDrawnTwice) {
  // The form names no resources: on each page it shows that page's F1. The second page
  // draws it twice under different matrices.
  auto doc = FormsPdf()
                 .page("<< /Font << /F1 10 0 R >> /XObject << /X 20 0 R >> >>", "q 1 0 0 1 100 700 cm /X Do Q")
                 .page("<< /Font << /F1 11 0 R >> /XObject << /X 20 0 R >> >>",
                       "q 1 0 0 1 300 100 cm /X Do Q q 2 0 0 2 300 400 cm /X Do Q")
                 .form(20, "", "BT /F1 10 Tf (Shared) Tj ET")
                 .open();
  EXPECT_EQ(lines_of(extract_page(doc, 0).page), (std::vector<std::string>{"Shared Helvetica 100,700 10"}));
  EXPECT_EQ(lines_of(extract_page(doc, 1).page),
            (std::vector<std::string>{"Shared Courier 300,100 10", "Shared Courier 300,400 20"}));
}

TEST(PageExtractionFormTest, FormFontsAndColourSpacesOverrideThePages) {
  // Inside the form F1 and CS0 are the form's; F2 stays the page's. After Do the page's
  // font and colour are back.
  auto doc = FormsPdf()
                 .page("<< /Font << /F1 10 0 R /F2 11 0 R >> /ColorSpace << /CS0 /DeviceRGB >> "
                       "/XObject << /X 20 0 R >> >>",
                       "/CS0 cs 0.2 0.4 0.6 sc BT /F1 10 Tf 72 720 Td (p) Tj ET /X Do "
                       "BT /F1 10 Tf 72 600 Td (q) Tj ET")
                 .form(20, "/Resources << /Font << /F1 12 0 R >> /ColorSpace << /CS0 /DeviceGray >> >>",
                       "/CS0 cs 0.5 sc BT /F1 10 Tf 72 680 Td (a) Tj ET BT /F2 10 Tf 72 640 Td (b) Tj ET")
                 .open();
  const QvExtractedPage extracted = extract_page(doc, 0);
  std::vector<std::string> looks;
  for (const QvTextChar* ch : chars_of(extracted.page)) {
    char buf[16];
    std::snprintf(buf, sizeof buf, " %06x", ch->color);
    looks.push_back(static_cast<char>(ch->code_point) + (" " + extracted.page.fonts[ch->font]) + buf);
  }
  EXPECT_EQ(looks, (std::vector<std::string>{"p Helvetica 336699", "a Times-Roman 808080", "b Courier 808080",
                                             "q Helvetica 336699"}));
}

TEST(PageExtractionFormTest, FormsDrawingTheNextTwiceStayWithinTheBudget) {
  // Forty forms, each drawing the next twice: 2^32 runs to the depth limit. The page ends
  // within the form budget; the first form's text and the page's text after it are there.
  FormsPdf pdf;
  pdf.page("<< /Font << /F1 10 0 R >> /XObject << /N 20 0 R >> >>", "/N Do BT /F1 10 Tf 72 600 Td (Page) Tj ET");
  for (int num = 20; num < 60; ++num) {
    const std::string next = "<< /XObject << /N " + std::to_string(num + 1) + " 0 R >> >>";
    pdf.form(num, "/Resources " + next, (num == 20 ? "BT /F1 10 Tf 72 720 Td (First) Tj ET " : "") +
                                            std::string("/N Do /N Do"));
  }
  EXPECT_EQ(plain_text(extract_page(pdf.open(), 0).page), "First\n\nPage");
}

// Each line of lines_of with the colour of each of its characters.
std::vector<std::string> coloured_lines_of(const QvPage& page) {
  std::vector<std::string> out = lines_of(page);
  size_t line = 0;
  for (const auto& block : page.blocks) {
    for (const auto& each : block.lines) {
      for (const auto& ch : each.chars) {
        char buf[16];
        std::snprintf(buf, sizeof buf, " %06x", ch.color);
        out[line] += buf;
      }
      ++line;
    }
  }
  return out;
}

// Every page of a document with shared and nested forms, extracted on many threads at
// once from one cold document, gives what one thread gives. B, drawn inside A, takes the
// colour space A selected from its own resources; drawn by the page, the page's.
// Rules: every lock of page_resource_cache.h and document.h, taken in their order by real pages.
TEST(PageExtractionFormTest, PagesWithFormsOnManyThreads) {
  auto build = [] {
    FormsPdf pdf;
    for (int i = 0; i < 12; ++i) {
      const std::string font = std::to_string(10 + i % 3);
      pdf.page("<< /Font << /F1 " + font + " 0 R >> /XObject << /A 20 0 R /B 21 0 R >> >>",
               "BT /F1 10 Tf 72 720 Td (Page " + std::to_string(i) + ") Tj ET q 1 0 0 1 0 -" + std::to_string(40 * i) +
                   " cm /A Do Q /B Do");
    }
    pdf.form(20,
             "/Resources << /XObject << /B 21 0 R >> /ColorSpace << /Spot [/Separation /Spot /DeviceCMYK "
             "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 0 0.3 0.25] /N 1 >>] >> >>",
             "q /Spot cs 0.5 sc BT /F1 10 Tf 72 600 Td (A) Tj ET /B Do Q BT /F1 10 Tf 72 560 Td (a) Tj ET");
    pdf.form(21, "/Resources << /Font << /F1 12 0 R >> >> /Matrix [1 0 0 1 0 -100]",
             "BT /F1 10 Tf 72 600 Td (B) Tj ET 0.75 sc BT /F1 10 Tf 72 580 Td (b) Tj ET");
    return pdf.open();
  };
  auto reference = build();
  std::vector<std::vector<std::string>> expected;
  for (int i = 0; i < reference->count_pages(); ++i)
    expected.push_back(coloured_lines_of(extract_page(reference, i).page));
  // Inside A: the spot colour at tints 0.5 and 0.75 (B keeps A's space); then the page's
  // gray, black and 0.75.
  EXPECT_EQ(std::vector<std::string>(expected[0].begin() + 1, expected[0].end()),
            (std::vector<std::string>{"A Helvetica 72,600 10 60dfb9", "B Times-Roman 72,500 10 60dfb9",
                                      "b Times-Roman 72,480 10 10cf96", "a Helvetica 72,560 10 000000",
                                      "B Times-Roman 72,500 10 000000", "b Times-Roman 72,480 10 bfbfbf"}));

  auto doc = build();
  const int threads = 16;
  std::vector<std::vector<std::vector<std::string>>> results(threads);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      for (int k = 0; k < doc->count_pages(); ++k) {
        const int i = (k + t) % doc->count_pages();
        results[t].resize(doc->count_pages());
        results[t][i] = coloured_lines_of(extract_page(doc, i).page);
      }
    });
  }
  for (auto& worker : workers) worker.join();
  for (const auto& result : results) EXPECT_EQ(result, expected);
}

// The sanitizer builds run many times slower: there the sweep takes every third file (in
// path order), and the release build sweeps them all.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr size_t kCorpusStride = 3;
#else
constexpr size_t kCorpusStride = 1;
#endif

// Every page of every corpus file extracts: no crash, no sanitizer report, finite boxes.
TEST(PageExtractionCorpusTest, EveryPageExtracts) {
  const auto dir = testing::corpus_dir();
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "corpus not found at " << dir;
  const std::vector<std::filesystem::path> files = testing::corpus_pdfs(dir);
  int pages = 0;
  for (size_t f = 0; f < files.size(); f += kCorpusStride) {
    SCOPED_TRACE(files[f].string());
    auto doc = QvPdfDocument::open(files[f].string());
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
