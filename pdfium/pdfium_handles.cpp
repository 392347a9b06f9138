#include "pdfium/pdfium_handles.h"

namespace quorvex {

namespace {

// The path a Document made from bytes reports.
constexpr const char* kMemoryPath = "<memory>";

}  // namespace

ScopedDocument open_document_source(const std::string& path, std::span<const uint8_t> bytes) {
  const PdfiumApi& api = *pdfium_api();
  if (!bytes.empty() || path == kMemoryPath) {
    // An empty source still goes through PDFium, so that its error code is set.
    static constexpr uint8_t kNothing = 0;
    const void* data = bytes.empty() ? &kNothing : bytes.data();
    return ScopedDocument(api.FPDF_LoadMemDocument64(data, bytes.size(), nullptr));
  }
  return ScopedDocument(api.FPDF_LoadDocument(path.c_str(), nullptr));
}

}  // namespace quorvex
