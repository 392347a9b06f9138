/*
 * Drives InsertRectsToMultiplePages on a four-page PDF built in memory and reads the update it
 * appends after the source bytes. The tests check three things: the q/Q wrapper streams and
 * per-page rectangle streams take new object numbers after the highest one, each page gets a new
 * /Contents array, and the top-down boxes are flipped and rotated into user space. They also check
 * the progress calls and the inputs that are refused.
 */
#include "insert_text/rect_insert.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "../document/test_pdf.h"
#include "engine/document/document.h"

namespace Quorvex {
namespace {

using QvExtract::QvPdfDocument;
using QvExtract::testing::TestPdf;

// Pages 3, 4, 5 and 6 (the last with /Rotate 90), each with content stream 7; highest
// object 9.
std::string four_page_pdf(const std::string& trailer = "/Root 1 0 R") {
  TestPdf pdf;
  pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R] /Count 4 /MediaBox [0 0 200 100] >>");
  for (int page = 3; page <= 5; ++page) pdf.obj(page, "<< /Type /Page /Parent 2 0 R /Contents 7 0 R >>");
  pdf.obj(6, "<< /Type /Page /Parent 2 0 R /Rotate 90 /Contents 7 0 R >>");
  pdf.stream(7, "0 0 m 10 10 l S");
  // Object 9 sets the highest object number, and it is also the /Encrypt target in
  // RefusedRequests.
  pdf.obj(9, "<< >>");
  return pdf.build(trailer);
}

std::shared_ptr<QvPdfDocument> open(const std::string& text) {
  return QvPdfDocument::open_from_memory({text.begin(), text.end()});
}

std::shared_ptr<QvPdfDocument> four_pages(const std::string& trailer = "/Root 1 0 R") {
  return open(four_page_pdf(trailer));
}

std::string text_of(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

QvInsertRectTask rect(float x0, float y0, float x1, float y1, int r, int g, int b) {
  return {x0, y0, x1, y1, r, g, b};
}

TEST(RectInsert, StreamsAndPagesInPageOrder) {
  const std::string source = four_page_pdf();
  auto doc = open(source);
  std::vector<std::pair<int, int>> progress;
  // The map is keyed by page index, and page 1's empty list must not touch its page. The callback
  // gets (page, total), where total is the map's size.
  const std::vector<uint8_t> out = InsertRectsToMultiplePages(
      doc.get(), {{2, {rect(10, 20, 30, 50, 300, -5, 128)}}, {0, {rect(0, 0, 200, 100, 0, 0, 255)}}, {1, {}}},
      [&](int page, int total) { progress.emplace_back(page, total); }, 0);
  // Only the bytes after the unchanged source are checked, which is the incremental update.
  const std::string update = text_of(out).substr(source.size());
  // q 10, Q 11, page 0's stream 12, page 2's stream 13; page 1 (no rectangles) untouched.
  EXPECT_NE(update.find("10 0 obj\n<< /Length 3 >>\nstream\n\nq\n\nendstream\nendobj\n"), std::string::npos);
  EXPECT_NE(update.find("11 0 obj\n<< /Length 3 >>\nstream\n\nQ\n\nendstream\nendobj\n"), std::string::npos);
  // Blue 255 becomes 1.000. The box covers the whole 200 x 100 page: re takes x, y, width and
  // height.
  const std::string page0 = "0.000 0.000 1.000 rg\n0.000 0.000 200.000 100.000 re\nf\n";
  EXPECT_NE(update.find("12 0 obj\n<< /Length " + std::to_string(page0.size()) + " >>\nstream\n" + page0 +
                        "\nendstream\nendobj\n"),
            std::string::npos);
  // Colour clamped; the top-down box 10 20 30 50 is y 50 to 80 in user space.
  EXPECT_NE(update.find("stream\n1.000 0.000 0.502 rg\n10.000 50.000 20.000 30.000 re\nf\n\nendstream"),
            std::string::npos);
  // The old stream 7 sits between q and Q, so the rectangle stream that follows draws from the
  // page's graphics state as it was before that content ran.
  EXPECT_NE(update.find("3 0 obj\n<< /Type /Page /Parent 2 0 R /Contents [ 10 0 R 7 0 R 11 0 R 12 0 R ] >>"),
            std::string::npos);
  EXPECT_NE(update.find("5 0 obj\n<< /Type /Page /Parent 2 0 R /Contents [ 10 0 R 7 0 R 11 0 R 13 0 R ] >>"),
            std::string::npos);
  // Page index 1 (object 4) has no rectangles and is not rewritten.
  EXPECT_EQ(update.find("\n4 0 obj"), std::string::npos);
  // Calls come only for pages that get rectangles, in ascending order: 0 then 2, out of 3 entries.
  EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{0, 3}, {2, 3}}));
  // The output has to open again with all four pages.
  auto reopened = QvPdfDocument::open_from_memory(out);
  EXPECT_EQ(reopened->count_pages(), 4);
}

TEST(RectInsert, RotatedPageGetsTheRectangleShownThere) {
  auto doc = four_pages();
  // /Rotate 90 on a 200 x 100 page: displayed 100 wide and 200 high; the top-down box
  // (10, 20)-(30, 50) is user x 20 to 50, y 10 to 30.
  const std::string out = text_of(InsertRectsToMultiplePages(doc.get(), {{3, {rect(10, 20, 30, 50, 0, 0, 0)}}}, {}, 0));
  // The re operands are x 20, y 10, width 30 and height 20.
  EXPECT_NE(out.find("0.000 0.000 0.000 rg\n20.000 10.000 30.000 20.000 re\nf\n"), std::string::npos) << out;
}

TEST(RectInsert, EmptyMapStillWritesTheWrappers) {
  auto doc = four_pages();
  // Even with no rectangles, objects 10 and 11 are written, and /Size becomes 12, covering objects
  // 0 to 11.
  const std::string out = text_of(InsertRectsToMultiplePages(doc.get(), {}, {}, 0));
  EXPECT_NE(out.find("10 0 obj\n<< /Length 3 >>"), std::string::npos);
  EXPECT_NE(out.find("11 0 obj\n<< /Length 3 >>"), std::string::npos);
  EXPECT_NE(out.find("trailer\n<< /Size 12 "), std::string::npos);
}

TEST(RectInsert, RefusedRequests) {
  auto doc = four_pages();
  // A document of four pages accepts indexes 0 to 3 only.
  for (int index : {-1, 4}) {
    SCOPED_TRACE(index);
    try {
      InsertRectsToMultiplePages(doc.get(), {{index, {rect(0, 0, 1, 1, 0, 0, 0)}}}, {}, 0);
      ADD_FAILURE() << "not refused";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "page_index out of range");
    }
  }
  // A trailer /Encrypt entry makes the document count as encrypted.
  auto encrypted = four_pages("/Root 1 0 R /Encrypt 9 0 R");
  ASSERT_TRUE(encrypted->is_encrypted());
  try {
    InsertRectsToMultiplePages(encrypted.get(), {{0, {rect(0, 0, 1, 1, 0, 0, 0)}}}, {}, 0);
    ADD_FAILURE() << "not refused";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "cannot insert into an encrypted document");
  }
  // A null document gives empty output rather than an exception.
  EXPECT_TRUE(InsertRectsToMultiplePages(nullptr, {}, {}, 0).empty());
}

}  // namespace
}  // namespace Quorvex
