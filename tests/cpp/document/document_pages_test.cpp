// The page list, page content and page geometry.

#include <gtest/gtest.h>

#include <map>

#include "engine/document/document.h"
#include "tests/cpp/document/test_pdf.h"

namespace QvExtract {
namespace {

using testing::as_text;
using testing::big_endian;
using testing::open_text;
using testing::TestPdf;

std::vector<int> page_numbers(const std::shared_ptr<QvPdfDocument>& doc) {
  // Each page's content stream is object page + 100 holding "page N".
  std::vector<int> out;
  for (int i = 0; i < doc->count_pages(); ++i) {
    const std::string content = as_text(doc->get_page_content(i));
    out.push_back(std::stoi(content.substr(5)));
  }
  return out;
}

TestPdf& page(TestPdf& pdf, int num, const std::string& extra = "") {
  pdf.obj(num, "<< /Type /Page /Contents " + std::to_string(num + 100) + " 0 R " + extra + " >>");
  return pdf.stream(num + 100, "page " + std::to_string(num));
}

TEST(DocumentPagesTest, TreeWalk) {
  TestPdf pdf;
  pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  // Kids in order; 7 listed twice; 8 is a node that lists its own parent; 9 reaches its
  // kids through an array object; 10 is a single kid reference; a page with /Kids is a
  // leaf; a node without /Type is walked.
  pdf.obj(2, "<< /Type /Pages /Kids [3 0 R 7 0 R 8 0 R 7 0 R 9 0 R 10 0 R 12 0 R] >>");
  page(pdf, 3);
  page(pdf, 7);
  pdf.obj(8, "<< /Type /Pages /Kids [2 0 R 4 0 R] >>");
  page(pdf, 4, "/Kids [5 0 R]");
  pdf.obj(9, "<< /Type /Pages /Kids 20 0 R >>").obj(20, "[5 0 R 6 0 R]");
  page(pdf, 5);
  page(pdf, 6);
  pdf.obj(10, "<< /Kids 11 0 R >>");
  page(pdf, 11, "/MediaBox [0 0 1 1]");
  pdf.obj(12, "<< /Kids [13 0 R] >>").obj(13, "<< /Type /Pages /Kids [] >>");
  auto doc = open_text(pdf.build());
  EXPECT_EQ(page_numbers(doc), (std::vector<int>{3, 7, 4, 5, 6, 11}));
}

// Shapes that other readers number differently; the page list stays as it is.
TEST(DocumentPagesTest, TreeShape) {
  const auto tree = [](const std::string& kids, const std::map<int, std::string>& extra_objects) {
    TestPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>").obj(2, "<< /Type /Pages /Kids [" + kids + "] >>");
    page(pdf, 3);
    page(pdf, 4);
    pdf.obj(5, "<< /Type /Pages /Kids [4 0 R] >>").obj(6, "[3 0 R]");
    for (const auto& [num, body] : extra_objects) pdf.obj(num, body);
    return open_text(pdf.build());
  };
  const struct {
    const char* name;
    std::string kids;
    std::map<int, std::string> extra;
    QvPageTreeShape shape;
    std::vector<int> pages;
  } cases[] = {
      {"plain", "3 0 R 5 0 R", {}, QvPageTreeShape::kPlain, {3, 4}},
      {"kid without /Type", "3 0 R 7 0 R 4 0 R", {{7, "<< /MediaBox [0 0 9 9] >>"}}, QvPageTreeShape::kUntypedKid,
       {3, 4}},
      {"page listed twice", "3 0 R 4 0 R 3 0 R", {}, QvPageTreeShape::kRepeatedKid, {3, 4}},
      {"node listed twice", "5 0 R 3 0 R 5 0 R", {}, QvPageTreeShape::kRepeatedKid, {4, 3}},
      {"page under two nodes", "3 0 R 5 0 R 8 0 R", {{8, "<< /Kids [4 0 R] >>"}}, QvPageTreeShape::kRepeatedKid,
       {3, 4}},
      {"kids array shared by two nodes", "8 0 R 9 0 R", {{8, "<< /Kids 6 0 R >>"}, {9, "<< /Kids 6 0 R >>"}},
       QvPageTreeShape::kRepeatedKid, {3}},
      {"node listing its parent", "3 0 R 8 0 R", {{8, "<< /Type /Pages /Kids [2 0 R 4 0 R] >>"}},
       QvPageTreeShape::kRepeatedKid, {3, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = tree(c.kids, c.extra);
    EXPECT_EQ(doc->page_tree_shape(), c.shape);
    EXPECT_EQ(page_numbers(doc), c.pages);
  }
}

TEST(DocumentPagesTest, SingleKidWhoseFirstArrayIsContentsIsNotListed) {
  TestPdf pdf;
  pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>").obj(2, "<< /Type /Pages /Kids 3 0 R >>");
  pdf.obj(3, "<< /Type /Page /Contents [4 0 R] >>").stream(4, "BT (x) Tj ET");
  // 3 is walked through its first array, which names only the content stream.
  EXPECT_EQ(open_text(pdf.build())->count_pages(), 1);  // the stream, as a fallback page
}

// A page tree as deep as the file has objects must not exhaust the stack.
TEST(DocumentPagesTest, DeepTreeAndLongContentChain) {
  TestPdf pdf;
  constexpr int kDepth = 100000;
  pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  for (int n = 2; n < kDepth; ++n) pdf.obj(n, "<< /Kids [" + std::to_string(n + 1) + " 0 R] >>");
  pdf.obj(kDepth, "<< /Type /Page /Contents " + std::to_string(kDepth + 1) + " 0 R >>");
  for (int n = kDepth + 1; n < 2 * kDepth; ++n) {
    std::string array = "[";  // appended step by step: GCC 12 warns falsely on "[" + std::string
    array += std::to_string(n + 1);
    array += " 0 R]";
    pdf.obj(n, array);
  }
  pdf.stream(2 * kDepth, "deep");
  auto doc = open_text(pdf.build());
  ASSERT_EQ(doc->count_pages(), 1);
  EXPECT_EQ(as_text(doc->get_page_content(0)), "deep\n");
}

// A /Kids array object entered again from below, while the walk is still inside it: its
// kids not yet visited come next, before the kids of the node in between, as walking a
// fresh copy of the array there gives (page 7 before page 6).
TEST(DocumentPagesTest, SharedKidsArrayEnteredAgainKeepsTheWalkOrder) {
  TestPdf pdf;
  pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>").obj(2, "<< /Type /Pages /Kids [3 0 R] >>");
  pdf.obj(3, "<< /Type /Pages /Kids 4 0 R >>").obj(4, "[5 0 R 7 0 R]");
  pdf.obj(5, "<< /Type /Pages /Kids [8 0 R 6 0 R] >>").obj(8, "<< /Type /Pages /Kids 4 0 R >>");
  page(pdf, 6);
  page(pdf, 7);
  EXPECT_EQ(page_numbers(open_text(pdf.build())), (std::vector<int>{7, 6}));
}

// An index that lists one page-tree node, and one /Contents array, under thousands of
// numbers, each listed again in that node's /Kids (the array's elements): every number
// is visited, but the one object is expanded once, not once per number.
TEST(DocumentPagesTest, AliasedNodesAreExpandedOnce) {
  constexpr int kAliases = 20000;
  constexpr int kFirstAlias = 10;
  std::string refs;
  for (int n = kFirstAlias; n < kFirstAlias + kAliases; ++n) refs += std::to_string(n) + " 0 R ";
  TestPdf pdf;
  pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.obj(2, "<< /Type /Pages /Kids [" + refs + "3 0 R] >>");
  pdf.obj(3, "<< /Type /Page /Contents 4 0 R >>");
  pdf.obj(4, "[" + refs + "5 0 R]");
  pdf.stream(5, "q Q");
  const size_t at = pdf.size();
  std::string index;
  for (const int num : {1, 2, 3, 4, 5}) index += big_endian(pdf.offset(num), 4);
  // Aliases of the node on even numbers, of the array on odd ones.
  for (int n = kFirstAlias; n < kFirstAlias + kAliases; ++n) index += big_endian(pdf.offset(n % 2 ? 4 : 2), 4);
  pdf.raw("9 0 obj\n<< /Type /XRef /W [0 4 0] /Index [1 5 " + std::to_string(kFirstAlias) + " " +
          std::to_string(kAliases) + "] /Root 1 0 R /Length " + std::to_string(index.size()) + " >>\nstream\n" +
          index + "\nendstream\nendobj\n");
  pdf.startxref(std::to_string(at));
  auto doc = open_text(pdf.text());
  ASSERT_EQ(doc->count_pages(), 1);
  EXPECT_EQ(as_text(doc->get_page_content(0)), "q Q\n");
  // Each array is paid once: expanding them once per alias would cost thousands of times the file.
  EXPECT_LT(doc->work_done(), 8 * pdf.size());
}

TEST(DocumentPagesTest, FallbackPages) {
  TestPdf pdf;
  pdf.obj(1, "<< /Type /Catalog >>");
  pdf.stream(12, "BT /F1 1 Tf ET").stream(5, "q BT (a) Tj ET Q").stream(9, "BT 1 0 0 1 0 0 Tm ET");
  pdf.stream(6, std::string(4096, ' ') + "BT (late) Tj ET").stream(7, "BT ET").stream(8, "q Q", "/Filter /DCTDecode");
  auto doc = open_text(pdf.build());
  ASSERT_EQ(doc->count_pages(), 3);
  EXPECT_EQ(as_text(doc->get_page_content(0)), "q BT (a) Tj ET Q");  // object 5, no line feed added
  EXPECT_EQ(as_text(doc->get_page_content(2)), "BT /F1 1 Tf ET");
  EXPECT_TRUE(doc->get_page_content(3).empty());
  EXPECT_EQ(doc->get_page_geometry(0).rotate, 0);  // defaults for fallback pages
}

// An index that lists one stream under thousands of numbers, at its header or a few bytes
// before it: each number is a fallback page, but the stream is read and decoded once, not
// once per number (a few kilobytes of index would otherwise cost gigabytes and minutes).
TEST(DocumentPagesTest, FallbackPagesOfOneStreamUnderManyNumbers) {
  constexpr int kNumbers = 8000;
  std::string runs = "\x0b" "BT (x) Tj ET";  // a literal run of 12 bytes, then 1 MiB of spaces
  for (int i = 0; i < 8192; ++i) runs += "\x81 ";
  TestPdf pdf;
  pdf.stream(1, runs, "/Filter /RunLengthDecode");
  for (const size_t offset : {pdf.offset(1), size_t{0}}) {
    SCOPED_TRACE(offset);
    TestPdf copy = pdf;
    const size_t at = copy.size();
    std::string index;
    for (int i = 0; i < kNumbers; ++i) index += std::string("\x00", 1) + static_cast<char>(offset);
    // Numbered outside the index, so that no number it lists is found elsewhere by the scan.
    copy.raw(std::to_string(kNumbers + 1) + " 0 obj\n<< /Type /XRef /W [0 2 0] /Index [1 " + std::to_string(kNumbers) +
             "] /Length " + std::to_string(index.size()) + " >>\nstream\n" + index + "\nendstream\nendobj\n");
    copy.startxref(std::to_string(at));
    auto doc = open_text(copy.text());
    ASSERT_EQ(doc->count_pages(), kNumbers);
    EXPECT_EQ(as_text(doc->get_page_content(kNumbers - 1)).substr(0, 13), "BT (x) Tj ET ");
    // One decode of the stream (1 MiB) serves every number; a decode per number would
    // spend the whole budget.
    EXPECT_LT(doc->work_done(), size_t{3} << 20);
  }
}

TEST(DocumentPagesTest, Contents) {
  TestPdf pdf;
  pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>").obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R 7 0 R] >>");
  pdf.obj(3, "<< /Type /Page /Contents [10 0 R 11 0 R 10 0 R 12 0 R] >>");
  pdf.obj(4, "<< /Type /Page /Contents 20 0 R >>").obj(20, "[11 0 R 20 0 R 10 0 R]");
  pdf.obj(5, "<< /Type /Page /Contents 13 0 R >>");
  pdf.obj(6, "<< /Type /Page >>");
  // An inline annotation's /Contents string comes first; the page's own key counts.
  pdf.obj(7, "<< /Type /Page /Annots [<< /Subtype /Text /Contents (note) >>] /Contents 10 0 R >>");
  pdf.stream(10, "first").stream(11, "second", "/Filter /JBIG2Decode").stream(13, "7E>", "/Filter /AHx");
  pdf.obj(12, "<< /Length 0 >>\nstream\nendstream");
  auto doc = open_text(pdf.build());
  EXPECT_EQ(as_text(doc->get_page_content(0)), "first\nsecond\n");  // 12 has no bytes: nothing, no line feed
  EXPECT_EQ(as_text(doc->get_page_content(1)), "second\nfirst\n");
  EXPECT_EQ(as_text(doc->get_page_content(2)), "~\n");
  EXPECT_TRUE(doc->get_page_content(3).empty());
  EXPECT_EQ(as_text(doc->get_page_content(4)), "first\n");
  EXPECT_TRUE(doc->get_page_content(-1).empty());
  EXPECT_TRUE(doc->get_page_content(5).empty());
}

struct GeometryCase {
  const char* name;
  std::string page;    // the page's own dictionary entries
  std::string parent;  // the parent node's entries
  Rect media, crop;
  int rotate;
};

void expect_rect(const Rect& actual, const Rect& expected) {
  EXPECT_EQ(actual.x0, expected.x0);
  EXPECT_EQ(actual.y0, expected.y0);
  EXPECT_EQ(actual.x1, expected.x1);
  EXPECT_EQ(actual.y1, expected.y1);
}

TEST(DocumentPagesTest, Geometry) {
  const Rect a4{0, 0, 595, 842}, letter{0, 0, 612, 792};
  const GeometryCase cases[] = {
      {"inherited", "", "/MediaBox [0 0 612 792] /Rotate 90", letter, letter, 90},
      {"own crop, parent media", "/CropBox [10 20 300 400.5]", "/MediaBox [0 0 612 792]", letter, {10, 20, 300, 400.5f}, 0},
      {"bad crop falls back", "/CropBox [10 10 200]", "/MediaBox [0 0 612 792]", letter, letter, 0},
      {"bad crop, parent crop", "/CropBox [10 10 200]", "/CropBox [1 2 3 4]", a4, {1, 2, 3, 4}, 0},
      {"indirect media", "/MediaBox 30 0 R", "", letter, letter, 0},
      {"commas", "/MediaBox [0,0,612,792]", "", a4, a4, 0},
      {"lower case", "/mediabox [0 0 612 792]", "", letter, letter, 0},
      {"rotation as stored", "/Rotate -90", "/Rotate 450", a4, a4, -90},
      {"rotation 450", "", "/Rotate 450", a4, a4, 450},
      // Corners in another order are normalised.
      {"reversed corners", "/MediaBox [612 792 0 0] /CropBox [300 10 100 200]", "", letter, {100, 10, 300, 200}, 0},
      {"exponent and sign", "/MediaBox [+0 -0 6.12e2 .5]", "", {0, 0, 612, 0.5f}, {0, 0, 612, 0.5f}, 0},
      // A number too large for a float makes the box missing, not infinite.
      {"infinite media", "/MediaBox [0 0 1e39 792]", "", a4, a4, 0},
      {"infinite media, parent media", "/MediaBox [0 0 612 -1e39]", "/MediaBox [0 0 612 792]", letter, letter, 0},
      {"infinite crop", "/MediaBox [0 0 612 792] /CropBox [0 0 1e300 10]", "", letter, letter, 0},
      {"largest float", "/MediaBox [0 0 3.4e38 792]", "", {0, 0, 3.4e38f, 792}, {0, 0, 3.4e38f, 792}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>").obj(2, "<< /Type /Pages /Kids [3 0 R] " + c.parent + " >>");
    pdf.obj(3, "<< /Type /Page /Parent 2 0 R " + c.page + " >>").obj(30, "[0 0 612 792]");
    const QvPageGeometry g = open_text(pdf.build())->get_page_geometry(0);
    expect_rect(g.media_box, c.media);
    expect_rect(g.crop_box, c.crop);
    EXPECT_EQ(g.rotate, c.rotate);
  }
}

// Two nodes that are each other's /Parent: each page inherits from its own parent first,
// then from the other node, whichever page is asked first.
TEST(DocumentPagesTest, GeometryThroughAParentCycle) {
  TestPdf pdf;
  pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>").obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] >>");
  pdf.obj(3, "<< /Type /Page /Parent 10 0 R >>").obj(4, "<< /Type /Page /Parent 11 0 R >>");
  pdf.obj(5, "<< /Type /Page /Parent 11 0 R /Rotate 270 >>");
  pdf.obj(10, "<< /Parent 11 0 R /Rotate 90 /CropBox [1 2 3 4] >>");
  pdf.obj(11, "<< /Parent 10 0 R /MediaBox [0 0 612 792] /CropBox [5 6 7 8] >>");
  const std::string text = pdf.build();
  for (const std::vector<int>& order : {std::vector<int>{0, 1, 2}, std::vector<int>{2, 1, 0}}) {
    auto doc = open_text(text);
    for (const int index : order) {
      SCOPED_TRACE(index);
      const QvPageGeometry g = doc->get_page_geometry(index);
      expect_rect(g.media_box, {0, 0, 612, 792});
      expect_rect(g.crop_box, index == 0 ? Rect{1, 2, 3, 4} : Rect{5, 6, 7, 8});
      EXPECT_EQ(g.rotate, index == 2 ? 270 : 90);
    }
  }
}

TEST(DocumentPagesTest, GeometryParentCycleAndBadIndex) {
  TestPdf pdf;
  pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>").obj(2, "<< /Type /Pages /Kids [3 0 R] /Parent 3 0 R >>");
  pdf.obj(3, "<< /Type /Page /Parent 2 0 R /Rotate 180 >>");
  auto doc = open_text(pdf.build());
  EXPECT_EQ(doc->get_page_geometry(0).rotate, 180);
  EXPECT_EQ(doc->get_page_geometry(1).media_box.x1, 595);
  EXPECT_EQ(doc->get_page_geometry(-1).crop_box.y1, 842);
}

}  // namespace
}  // namespace QvExtract
