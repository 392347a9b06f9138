#pragma once
// Small PDFs for the PDFium tests, with correct cross-reference offsets.

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdfium/pdfium_library.h"

namespace quorvex::test {

// One page of the given size showing `content`, with Helvetica as /F1.
inline std::string one_page_pdf(const std::string& content, int width = 612, int height = 792) {
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(width) + " " + std::to_string(height) +
          "] /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  };
  std::string pdf = "%PDF-1.7\n";
  std::string xref = "xref\n0 6\n0000000000 65535 f \n";
  for (size_t i = 0; i < objects.size(); ++i) {
    char entry[32];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", pdf.size());
    xref += entry;
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t start = pdf.size();
  return pdf + xref + "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + std::to_string(start) + "\n%%EOF\n";
}

inline std::span<const uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace quorvex::test

#define QV_REQUIRE_PDFIUM()                                                         \
  if (quorvex::pdfium_api() == nullptr) {                                           \
    GTEST_SKIP() << quorvex::pdfium_load_error();                                   \
  }
