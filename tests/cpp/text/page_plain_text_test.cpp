/*
 * Tests plain-text output and block lists. The cases cover line and block separators, the joining
 * of hyphenated lines, the dropping of invalid code points and of blocks of other types, sorted
 * order, and whole-document text for any worker count. That last test also checks the two-step
 * path: make_page_texts sizes the text, then write_page_texts fills a buffer the caller owns. The
 * BlockListTest cases check the sort comparator under a y-flip matrix and the entries that
 * page_block_list yields.
 */
#include "engine/text/page_plain_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/document/document.h"
#include "engine/text/block_list.h"
#include "tests/cpp/document/test_pdf.h"
#include "tests/cpp/text/built_page.h"

namespace QvExtract {
namespace {

using testing::built_block;
using testing::built_line;
using testing::built_page;

TEST(PagePlainTextTest, Separators) {
  QvTextBlock skipped = built_block({built_line(U"figure", 72, 400)});
  // Only type 0 blocks are written as text, so this block must vanish from the output.
  skipped.type = 1;
  const struct {
    const char* name;
    std::vector<QvTextBlock> blocks;
    std::string text;
  } cases[] = {
      {"a line feed after each line, nothing between blocks",
       {built_block({built_line(U"ab", 72, 700), built_line(U"cd", 72, 680)}), built_block({built_line(U"ef", 72, 600)})},
       "ab\ncd\nef\n"},
      {"a hyphen-joined line loses its U+002D and runs on",
       {built_block({built_line(U"exam-", 72, 700, true), built_line(U"ple", 72, 680)})}, "example\n"},
      {"other hyphens stay, the line still runs on",
       {built_block({built_line(U"exam\u2010", 72, 700, true), built_line(U"ple", 72, 680)})}, "exam\u2010ple\n"},
      {"only the last character is dropped", {built_block({built_line(U"a-b", 72, 700, true)})}, "a-b"},
      {"a hyphen-joined line runs into the next block",
       {built_block({built_line(U"co-", 72, 700, true)}), built_block({built_line(U"op", 72, 600)})}, "coop\n"},
      {"paragraph separators are line feeds, non-scalars vanish",
       {built_block({built_line(std::u32string{U'a', 0x2029, 0, 0xD800, 0x110000, U'b'}, 72, 700)})}, "a\nb\n"},
      {"blocks of another type are left out", {skipped, built_block({built_line(U"text", 72, 300)})}, "text\n"},
  };
  // Each case's text shows that every line ends with a line feed unless it is hyphen-joined, which
  // lets it run into the next line or block.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(page_plain_text(built_page(c.blocks), false), c.text);
  }
}

TEST(PagePlainTextTest, SortOrdersBlocksAndLinesByBottomEdge) {
  // Extraction order: the low block first, its lines bottom-up.
  const QvExtractedPage page = built_page({built_block({built_line(U"low2", 72, 100), built_line(U"low1", 72, 120)}),
                                           built_block({built_line(U"high", 72, 700)})});
  EXPECT_EQ(page_plain_text(page, false), "low2\nlow1\nhigh\n");
  // Sorted, the output runs from the top of the page down: the block at y=700 comes first, then
  // lines at y=120 and y=100.
  EXPECT_EQ(page_plain_text(page, true), "high\nlow1\nlow2\n");
}

// A document whose page i shows "Page i" and i words, so pages cost unevenly.
std::shared_ptr<QvPdfDocument> numbered_document(int pages) {
  testing::TestPdf pdf;
  std::string kids;
  // Page objects take even numbers from 10 and their content streams the next odd number, so a
  // document of any size never collides with objects 1 to 3.
  for (int i = 0; i < pages; ++i) kids += std::to_string(10 + 2 * i) + " 0 R ";
  pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.obj(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  pdf.obj(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  for (int i = 0; i < pages; ++i) {
    std::string content = "BT /F1 12 Tf 72 720 Td (Page " + std::to_string(i) + ") Tj";
    // Each extra word moves down 14 units, giving page i a total of i + 1 lines.
    for (int w = 0; w < i; ++w) content += " 0 -14 Td (word" + std::to_string(w) + ") Tj";
    content += " ET";
    pdf.obj(10 + 2 * i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                        "/Contents " + std::to_string(11 + 2 * i) + " 0 R >>");
    pdf.stream(11 + 2 * i, content);
  }
  return testing::open_text(pdf.build());
}

// Rules: every lock of page_resource_cache.h and document.h, taken in their order by real pages.
TEST(PagePlainTextTest, DocumentTextIsTheSameForAnyNumberOfWorkers) {
  const auto doc = numbered_document(100);
  ASSERT_EQ(doc->count_pages(), 100);
  std::string expected;
  for (int i = 0; i < 100; ++i) {
    // Pages are separated by a form feed, with none after the last page.
    if (i > 0) expected += '\f';
    expected += page_plain_text(extract_page(doc, i), false);
  }
  // The last page must hold its heading and first word, so text from the end of the document was
  // not lost.
  EXPECT_NE(expected.find("Page 99\nword0\n"), std::string::npos);
  const QvPagedText pages = document_plain_text_pages(doc);
  for (size_t workers : {1, 3, 16}) {
    SCOPED_TRACE(workers);
    EXPECT_EQ(document_plain_text(doc, workers), expected);
    QvPageTexts texts = make_page_texts(doc, workers, pages);
    std::string units(texts.whole.code_points, '\0');  // ASCII: one byte a code point
    // The buffer holds exactly the counted code points, so any shortfall or overrun in the count
    // would show as a mismatch.
    write_page_texts(texts, pages, workers, 1, units.data());
    EXPECT_EQ(units, expected);
  }
  // A document with no pages gives empty text.
  EXPECT_EQ(document_plain_text(numbered_document(0)), "");
}

TEST(BlockListTest, Order) {
  // This matrix maps user y to 792 - y, so the comparator works on top-down page coordinates.
  const QvMatrix identity_flip{1, 0, 0, -1, 0, 792};
  const struct {
    const char* name;
    std::array<float, 4> a, b;  // user space
    bool a_first, b_first;
  } cases[] = {
      {"the box reaching lower on the page first", {72, 100, 200, 120}, {72, 700, 200, 720}, true, false},
      {"bottoms within 0.01: the left one", {300, 100.005f, 400, 120}, {72, 100, 200, 120}, false, true},
      {"bottom and left within 0.01: the lower top edge", {72, 100, 200, 110}, {72, 100, 200, 130}, true, false},
      {"the same box: neither", {72, 100, 200, 120}, {72, 100, 200, 120}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each pair is checked in both directions. For equal boxes, both directions must be false, as
    // a strict ordering requires.
    EXPECT_EQ(block_list_order_less(c.a, c.b, identity_flip), c.a_first);
    EXPECT_EQ(block_list_order_less(c.b, c.a, identity_flip), c.b_first);
  }
}

TEST(BlockListTest, Entries) {
  QvTextBlock figure = built_block({built_line(U"fig", 72, 50)});
  figure.type = 2;
  const QvExtractedPage page =
      built_page({built_block({built_line(U"head", 72, 700)}),
                  built_block({built_line(U"p1", 72, 400), built_line(std::u32string{U'p', 0x2028, U'2'}, 72, 380)}),
                  figure});
  const auto unsorted = page_block_list(page, false);
  ASSERT_EQ(unsorted.size(), 3u);
  EXPECT_EQ(unsorted[0].text, "head\n");
  // "head" at baseline 700 maps to bottom 92 (792 - 700). Its four 5-unit characters span x 72 to
  // 92, and the box is 10 units tall.
  EXPECT_EQ(unsorted[0].bbox, (std::array<float, 4>{72, 82, 92, 92}));
  // U+2028 splits "p2" into two lines within the block's text.
  EXPECT_EQ(unsorted[1].text, "p1\np\n2\n");
  EXPECT_EQ(unsorted[2].type, 1);

  // Sorted, the lowest block and line come first; block_no keeps the extraction position.
  const auto sorted = page_block_list(page, true);
  ASSERT_EQ(sorted.size(), 3u);
  // The figure at y=50 is lowest on the page, so it sorts first under the block list's
  // lowest-first rule, even though it was extracted last.
  EXPECT_EQ(sorted[0].block_no, 2);
  EXPECT_EQ(sorted[1].block_no, 1);
  // Lines are sorted lowest first as well: the line at y=380 comes before the line at y=400.
  EXPECT_EQ(sorted[1].text, "p\n2\np1\n");
  EXPECT_EQ(sorted[2].block_no, 0);
}

}  // namespace
}  // namespace QvExtract
