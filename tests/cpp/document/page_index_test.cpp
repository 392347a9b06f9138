#include "engine/document/page_index.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "engine/document/document.h"
#include "tests/cpp/document/test_pdf.h"

namespace QvExtract {
namespace {

using testing::open_text;
using testing::TestPdf;

// Whether check_page_index takes the index; it refuses with the callers' one message.
bool taken(const QvPdfDocument& doc, int index, QvPageList list) {
  try {
    check_page_index(doc, index, list);
    return true;
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "page_index out of range");
    return false;
  }
}

// The two lists side by side: a page tree of two pages, where both agree, and a file whose
// pages are fallback streams, which only the readable list holds.
TEST(PageIndexTest, ReadablePagesAndPageTreePages) {
  TestPdf tree;
  tree.obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>")
      .obj(3, "<< /Type /Page /Parent 2 0 R >>")
      .obj(4, "<< /Type /Page /Parent 2 0 R >>");
  TestPdf fallback;
  fallback.obj(1, "<< /Type /Catalog >>").stream(5, "BT (a) Tj ET").stream(6, "BT (b) Tj ET");
  const struct {
    const char* name;
    std::string pdf;
    int index;
    bool readable;
    bool page_tree;
  } cases[] = {
      {"tree, first", tree.build(), 0, true, true},
      {"tree, last", tree.build(), 1, true, true},
      {"tree, past the end", tree.build(), 2, false, false},
      {"tree, negative", tree.build(), -1, false, false},
      {"fallback, first", fallback.build(), 0, true, false},
      {"fallback, last", fallback.build(), 1, true, false},
      {"fallback, past the end", fallback.build(), 2, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto doc = open_text(c.pdf);
    EXPECT_EQ(taken(*doc, c.index, QvPageList::kReadable), c.readable);
    EXPECT_EQ(taken(*doc, c.index, QvPageList::kPageTree), c.page_tree);
  }
}

}  // namespace
}  // namespace QvExtract
