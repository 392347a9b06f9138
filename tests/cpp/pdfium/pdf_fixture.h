#pragma once
// Small PDFs for the PDFium tests, written by the tests' PDF writer.

#include <span>
#include <string>

#include <gtest/gtest.h>

#include "pdfium/pdfium_library.h"
#include "tests/cpp/document/test_pdf.h"

namespace quorvex::test {

// One page of the given size showing `content`, with Helvetica as /F1.
inline std::string one_page_pdf(const std::string& content, int width = 612, int height = 792) {
  return QvExtract::testing::TestPdf()
      .obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
      .obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(width) + " " + std::to_string(height) +
                  "] /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>")
      .stream(4, content)
      .obj(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
      .build();
}

inline std::span<const uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace quorvex::test

#define QV_REQUIRE_PDFIUM()                                                         \
  if (quorvex::pdfium_api() == nullptr) {                                           \
    GTEST_SKIP() << quorvex::pdfium_load_error();                                   \
  }
