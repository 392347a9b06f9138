#include "pdfium/pdfium_editor_doc.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "pdfium/page_preview.h"
#include "tests/cpp/pdfium/pdf_fixture.h"

namespace {

using quorvex::test::bytes_of;
using quorvex::test::one_page_pdf;

TEST(PyPdfiumEditorDoc, PlacedImageRendersItsPixels) {
  QV_REQUIRE_PDFIUM();
  auto doc = PyPdfiumEditorDoc::from_bytes(one_page_pdf("", 40, 40));
  // Two columns: red on the left, blue on the right; the top row sits at y1.
  const std::string rgba("\xff\x00\x00\xff\x00\x00\xff\xff\xff\x00\x00\xff\x00\x00\xff\xff", 16);
  doc->insert_image_rgba(0, 2, 2, rgba, {0, 0, 40, 40});
  const std::string saved = doc->save();
  quorvex::PreviewImage image;
  ASSERT_TRUE(quorvex::RenderPdfPagePreview("", bytes_of(saved), 0, 1, std::nullopt, image, nullptr, false));
  EXPECT_EQ(image.samples[(20 * 40 + 5) * 4], 255);
  EXPECT_EQ(image.samples[(20 * 40 + 5) * 4 + 2], 0);
  EXPECT_EQ(image.samples[(20 * 40 + 35) * 4], 0);
  EXPECT_EQ(image.samples[(20 * 40 + 35) * 4 + 2], 255);
}

TEST(PyPdfiumEditorDoc, ImportFromItselfAndClose) {
  QV_REQUIRE_PDFIUM();
  auto doc = PyPdfiumEditorDoc::from_bytes(one_page_pdf("0 0 1 rg 1 1 5 5 re f"));
  doc->import_pages(*doc, "");
  // Each import from itself leaves the document one copy to read from: the one before goes.
  const std::weak_ptr<quorvex::SharedDocument> before = doc->document;
  doc->import_pages(*doc, "1,2");
  EXPECT_TRUE(before.expired());
  const std::string saved = doc->save();
  auto reloaded = PyPdfiumEditorDoc::from_bytes(saved);
  EXPECT_EQ(quorvex::pdfium_api()->FPDF_GetPageCount(reloaded->document->handle()), 4);
  doc->close();
  doc->close();
  EXPECT_EQ(doc->document, nullptr);
  EXPECT_THROW(doc->save(), std::runtime_error);
}

TEST(PyPdfiumEditorDoc, ImportedSourcesCloseWithTheLastHolderAndNeverHoldEachOther) {
  QV_REQUIRE_PDFIUM();
  auto a = PyPdfiumEditorDoc::from_bytes(one_page_pdf("0 0 1 rg 1 1 5 5 re f"));
  auto b = PyPdfiumEditorDoc::from_bytes(one_page_pdf("1 0 0 rg 1 1 5 5 re f"));
  a->import_pages(*b, "");
  b->import_pages(*a, "");  // b becomes a reloaded copy, which a does not hold
  a->import_pages(*b, "1");  // and so does a
  EXPECT_TRUE(a->document->holds(*b->document));
  EXPECT_FALSE(b->document->holds(*a->document));
  const std::weak_ptr<quorvex::SharedDocument> b_document = b->document;
  b->close();
  EXPECT_FALSE(b_document.expired());  // a's pages point into it
  EXPECT_EQ(quorvex::pdfium_api()->FPDF_GetPageCount(a->document->handle()), 3);
  a->close();
  EXPECT_TRUE(b_document.expired());
}

TEST(PyPdfiumEditorDoc, WriteBlockAppends) {
  QV_REQUIRE_PDFIUM();
  auto doc = PyPdfiumEditorDoc::from_bytes(one_page_pdf(""));
  const std::string saved = doc->save();
  EXPECT_EQ(saved.rfind("%PDF-", 0), 0u);
  EXPECT_NE(saved.find("%%EOF"), std::string::npos);
}

}  // namespace
