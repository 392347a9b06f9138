/*
 * Tests ContentsWrapper and WrapPageContents, which wrap a page's existing content between a q
 * stream and a Q stream and then append a new stream. They do this by rewriting the /Contents
 * value in the page object's text. Each test builds a small two-page PDF in memory, passes a
 * page's whole object text to wrap, and compares the text it returns. A /Contents array held in an
 * object of its own is rewritten through the changed map when only one page uses it. When pages
 * share it, each page instead gets an inline copy, and those copies are capped in total bytes.
 */
#include "insert_text/contents_wrap.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "../document/test_pdf.h"
#include "engine/document/document.h"
#include "insert_text/insert_limits.h"

namespace Quorvex {
namespace {

using QvExtract::QvPdfDocument;
using QvExtract::testing::TestPdf;

constexpr OldContentWrap kPlainWrap{111, false};  // the call's q and Q streams around the old content

// Pages 3 and 5 under tree 2, with content streams 12 and 13 and the given extra objects.
std::shared_ptr<QvPdfDocument> document(const std::string& page3, const std::string& page5,
                                        const std::map<int, std::string>& extra = {}) {
  // Streams 12 and 13 exist so references to them resolve; extra lets a test place a /Contents
  // array in an object of its own.
  TestPdf pdf;
  pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.obj(2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>");
  pdf.obj(3, page3);
  pdf.obj(5, page5);
  pdf.stream(12, "BT ET");
  pdf.stream(13, "BT ET");
  for (const auto& [num, body] : extra) pdf.obj(num, body);
  const std::string text = pdf.build();
  return QvPdfDocument::open_from_memory({text.begin(), text.end()});
}

// wrap takes and returns the whole indirect object, header and endobj included, so expectations
// are built the same way.
std::string page_text(const std::string& dict) { return "3 0 obj\n" + dict + "\nendobj\n"; }

TEST(ContentsWrap, ContentsRewrittenAroundTheOldContent) {
  struct Case {
    const char* name;
    std::string page;      // page 3's dictionary
    std::string expected;  // after wrapping with q 111, Q 112 and stream 113
  };
  // Everything outside the /Contents value is kept as it was. With no /Contents, the key is
  // appended after the last entry, which leaves two spaces before it. A /Contents inside a nested
  // annotation dictionary is not taken for the page's own.
  const Case cases[] = {
      {"one stream", "<< /Type /Page /Parent 2 0 R /Contents 12 0 R >>",
       "<< /Type /Page /Parent 2 0 R /Contents [ 111 0 R 12 0 R 112 0 R 113 0 R ] >>"},
      {"direct array", "<< /Type /Page /Contents [12 0 R 13 0 R] /Parent 2 0 R >>",
       "<< /Type /Page /Contents [ 111 0 R 12 0 R 13 0 R 112 0 R 113 0 R ] /Parent 2 0 R >>"},
      {"array without a space before it", "<< /Type /Page /Contents[12 0 R] >>",
       "<< /Type /Page /Contents[ 111 0 R 12 0 R 112 0 R 113 0 R ] >>"},
      {"no content", "<< /Type /Page /Parent 2 0 R >>", "<< /Type /Page /Parent 2 0 R  /Contents 113 0 R >>"},
      {"an annotation's /Contents comes first",
       "<< /Type /Page /Annots [<< /Contents (note 12 0 R) >>] /Parent 2 0 R /Contents 12 0 R >>",
       "<< /Type /Page /Annots [<< /Contents (note 12 0 R) >>] /Parent 2 0 R /Contents [ 111 0 R 12 0 R 112 0 R "
       "113 0 R ] >>"},
      {"unclosed array left alone", "<< /Type /Page /Contents [12 0 R >>", "<< /Type /Page /Contents [12 0 R >>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = document(c.page, "<< /Type /Page /Parent 2 0 R >>");
    std::map<int, std::string> changed;
    ContentsWrapper wrapper(*doc, 111);
    EXPECT_EQ(wrapper.wrap(page_text(c.page), 113, kPlainWrap, changed), page_text(c.expected));
    // changed stays empty because each of these values is written straight into the page text.
    EXPECT_TRUE(changed.empty());
  }
}

TEST(ContentsWrap, ArrayObjectOfOnePageIsRewritten) {
  const std::string page = "<< /Type /Page /Parent 2 0 R /Contents 20 0 R >>";
  // Only page 3 refers to object 20, so the array object itself is rewritten and the page text
  // comes back unchanged.
  auto doc = document(page, "<< /Type /Page /Parent 2 0 R /Contents 13 0 R >>", {{20, "[12 0 R 13 0 R]"}});
  std::map<int, std::string> changed;
  ContentsWrapper wrapper(*doc, 111);
  EXPECT_EQ(wrapper.wrap(page_text(page), 113, kPlainWrap, changed), page_text(page));
  ASSERT_EQ(changed.size(), 1u);
  const std::string& array = changed.at(20);
  EXPECT_TRUE(array.starts_with("20 0 obj\n"));
  EXPECT_TRUE(array.ends_with("\nendobj\n"));
  EXPECT_NE(array.find("[ 111 0 R 12 0 R 13 0 R 112 0 R 113 0 R ]"), std::string::npos) << array;
}

TEST(ContentsWrap, SharedArrayObjectGivesEachPageItsOwnArray) {
  const std::string page3 = "<< /Type /Page /Parent 2 0 R /Contents 20 0 R >>";
  const std::string page5 = "<< /Type /Page /Parent 2 0 R /Contents 20 0 R >>";
  // Both pages refer to object 20, so editing it would hand page 5 page 3's wrapping. Each page
  // instead gets an inline copy ending in its own stream, 113 or 114, and object 20 is left
  // untouched.
  auto doc = document(page3, page5, {{20, "[12 0 R 13 0 R]"}});
  std::map<int, std::string> changed;
  ContentsWrapper wrapper(*doc, 111);
  EXPECT_EQ(wrapper.wrap(page_text(page3), 113, kPlainWrap, changed),
            page_text("<< /Type /Page /Parent 2 0 R /Contents [ 111 0 R 12 0 R 13 0 R 112 0 R 113 0 R ] >>"));
  EXPECT_EQ(wrapper.wrap("5 0 obj\n" + page5 + "\nendobj\n", 114, kPlainWrap, changed),
            "5 0 obj\n<< /Type /Page /Parent 2 0 R /Contents [ 111 0 R 12 0 R 13 0 R 112 0 R 114 0 R ] >>\nendobj\n");
  EXPECT_TRUE(changed.empty());
}

TEST(ContentsWrap, SharedArrayCopiesAreCapped) {
  // One MiB of array shared by 65 pages: 64 copies reach the cap, the 65th passes it.
  TestPdf pdf;
  std::string kids;
  for (int i = 0; i < 65; ++i) kids += std::to_string(100 + i) + " 0 R ";
  pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.obj(2, "<< /Type /Pages /Kids [" + kids + "] /Count 65 >>");
  for (int i = 0; i < 65; ++i) pdf.obj(100 + i, "<< /Type /Page /Parent 2 0 R /Contents 20 0 R >>");
  pdf.stream(12, "BT ET");
  // Each inline copy adds `inner` bytes, so 64 copies stay within kMaxSharedContentsCopyBytes and
  // the 65th passes it.
  const size_t inner = QvExtract::kMaxSharedContentsCopyBytes / 64;
  pdf.obj(20, "[ 12 0 R" + std::string(inner - 7, ' ') + "]");  // exactly `inner` bytes between the brackets
  const std::string text = pdf.build();
  auto doc = QvPdfDocument::open_from_memory({text.begin(), text.end()});
  std::map<int, std::string> changed;
  ContentsWrapper wrapper(*doc, 111);
  const std::string page = "100 0 obj\n<< /Type /Page /Parent 2 0 R /Contents 20 0 R >>\nendobj\n";
  // The count of copied bytes is kept by the one wrapper across calls, so wrapping the same page
  // text repeatedly adds up.
  for (int i = 0; i < 64; ++i) EXPECT_NO_THROW(wrapper.wrap(page, 113 + i, kPlainWrap, changed));
  // Passing the cap throws instead of writing the array anywhere, so changed is still empty.
  EXPECT_THROW(wrapper.wrap(page, 200, kPlainWrap, changed), std::runtime_error);
  EXPECT_TRUE(changed.empty());
}

TEST(ContentsWrap, UnreadableValueOrPageFailsTheCall) {
  // A broken reference must not be completed by a later "0 R" (here /Parent's).
  const std::string broken = "<< /Type /Page /Contents 12 /Parent 2 0 R >>";
  auto doc = document(broken, "<< /Type /Page /Parent 2 0 R >>");
  std::map<int, std::string> changed;
  ContentsWrapper wrapper(*doc, 111);
  EXPECT_THROW(wrapper.wrap(page_text(broken), 113, kPlainWrap, changed), std::runtime_error);
  // A null /Contents and an object with no dictionary also throw rather than being read as having
  // no content.
  EXPECT_THROW(wrapper.wrap(page_text("<< /Type /Page /Contents null >>"), 113, kPlainWrap, changed), std::runtime_error);
  EXPECT_THROW(wrapper.wrap("3 0 obj\n\nendobj\n", 113, kPlainWrap, changed), std::runtime_error);
}

TEST(ContentsWrap, WrapperAndContentObjectsNumberedInPageOrder) {
  auto doc = document("<< /Type /Page /Parent 2 0 R /Contents 12 0 R >>", "<< /Type /Page /Parent 2 0 R >>");
  std::map<int, std::string> changed = {{3, page_text("<< /Type /Page /Parent 2 0 R /Contents 12 0 R >>")},
                                        {5, "5 0 obj\n<< /Type /Page /Parent 2 0 R >>\nendobj\n"}};
  std::map<int, std::string> added;
  // Objects are numbered from 111: q is 111, Q is 112, then one stream per page in page order.
  // Entry 0 (page 3) therefore gets 113 and entry 1 (page 5) gets 114, though the list gives them
  // in reverse.
  WrapPageContents(111, {{1, {'y', 'y'}}, {0, {'x'}}}, {}, changed, added, *doc);
  // q and Q are stored without a filter, with a newline on each side of the operator, for a length
  // of 3. Page bytes are written as given under /FlateDecode.
  EXPECT_EQ(added.at(111), "111 0 obj\n<< /Length 3 >>\nstream\n\nq\n\nendstream\nendobj\n");
  EXPECT_EQ(added.at(112), "112 0 obj\n<< /Length 3 >>\nstream\n\nQ\n\nendstream\nendobj\n");
  EXPECT_EQ(added.at(113), "113 0 obj\n<< /Filter /FlateDecode /Length 1 >>\nstream\nx\nendstream\nendobj\n");
  EXPECT_EQ(added.at(114), "114 0 obj\n<< /Filter /FlateDecode /Length 2 >>\nstream\nyy\nendstream\nendobj\n");
  EXPECT_EQ(added.size(), 4u);
  EXPECT_EQ(changed.at(3), page_text("<< /Type /Page /Parent 2 0 R /Contents [ 111 0 R 12 0 R 112 0 R 113 0 R ] >>"));
  // Page 5 had no /Contents, so it gets only its own stream, with no q and Q around it.
  EXPECT_EQ(changed.at(5), "5 0 obj\n<< /Type /Page /Parent 2 0 R  /Contents 114 0 R >>\nendobj\n");
}

}  // namespace
}  // namespace Quorvex
