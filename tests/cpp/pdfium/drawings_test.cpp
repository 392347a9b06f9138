/*
 * Runs GetPageDrawings through PDFium on one-page PDFs built from a content string. The checks: a
 * path that is both filled and stroked comes back as two records, and each carries only its own
 * colour and dash style. Inputs that cannot be read give an empty result with no error, while an
 * out-of-range page index is reported as an error. init_pdfium_for_drawings must succeed before
 * pages are read.
 */
#include "pdfium/drawings.h"

#include <gtest/gtest.h>

#include "tests/cpp/pdfium/pdf_fixture.h"

namespace Quorvex {
namespace {

using quorvex::test::bytes_of;
using quorvex::test::one_page_pdf;

TEST(GetPageDrawings, FillThenStrokeOfOnePath) {
  QV_REQUIRE_PDFIUM();
  ASSERT_TRUE(init_pdfium_for_drawings());
  // B both fills and strokes the path, so the red fill and the blue, dashed stroke become separate
  // records.
  const std::string pdf = one_page_pdf("1 0 0 rg 0 0 1 RG [4 1] 2 d 10 10 m 30 10 l 30 40 10 40 20 20 c h B");
  const std::vector<DrawingRecord> records = GetPageDrawings("", bytes_of(pdf), 0).records;
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].type, "fill");
  EXPECT_EQ(records[1].type, "stroke");
  EXPECT_EQ(records[0].fill.components, (std::vector<float>{1, 0, 0}));
  EXPECT_TRUE(records[0].stroke.components.empty());
  EXPECT_TRUE(records[0].style.dashes.empty());
  EXPECT_EQ(records[1].style.dashes, (std::vector<float>{4, 1}));
  EXPECT_EQ(records[1].style.dash_phase, 2.0f);
  // Both records share the same sequence of path items, even though style differs between them.
  const std::vector<int> kinds = {0, 1, 3, 1, 4};
  for (const DrawingRecord& record : records) {
    ASSERT_EQ(record.items.size(), kinds.size());
    for (size_t i = 0; i < kinds.size(); ++i) {
      EXPECT_EQ(record.items[i].kind, kinds[i]);
    }
    // The y values are 792 minus the content-stream y, and x stays the same: for example 40
    // becomes 752 and 20 becomes 772.
    EXPECT_EQ(record.items[2].p, (std::array<float, 6>{30, 752, 10, 752, 20, 772}));
  }
}

TEST(GetPageDrawings, NothingToRead) {
  QV_REQUIRE_PDFIUM();
  ASSERT_TRUE(init_pdfium_for_drawings());
  const std::string pdf = one_page_pdf("0 0 1 rg 1 1 5 5 re f");
  EXPECT_TRUE(GetDrawingsFromPdfium(nullptr).empty());
  // Garbage bytes, an empty buffer and a missing file all give no records and an empty error
  // string.
  for (const PageDrawings& unread : {GetPageDrawings("", bytes_of("garbage"), 0),
                                     GetPageDrawings("", std::span<const uint8_t>{}, 0),
                                     GetPageDrawings("/nonexistent/file.pdf", {}, 0)}) {
    EXPECT_TRUE(unread.records.empty());
    EXPECT_EQ(unread.error, "");
  }
  // On a one-page document only index 0 is in range.
  for (int outside : {-1, 1}) {
    EXPECT_EQ(GetPageDrawings("", bytes_of(pdf), outside).error, "page_index out of range") << outside;
  }
  EXPECT_EQ(GetPageDrawings("", bytes_of(pdf), 0).records.size(), 1u);
}

}  // namespace
}  // namespace Quorvex
