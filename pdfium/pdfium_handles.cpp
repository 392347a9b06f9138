#include "pdfium/pdfium_handles.h"

namespace quorvex {

namespace {

// What FPDF_SaveAsCopy writes into: PDFium's writer record, which PDFium hands back to
// the block writer, followed by the bytes gathered so far.
struct SaveSink : FPDF_FILEWRITE {
  SaveSink() : FPDF_FILEWRITE{1, &write_block} {}
  std::string bytes;

  // Appends a block; always succeeds.
  static int write_block(FPDF_FILEWRITE* sink, const void* data, unsigned long size) {
    if (size > 0) {
      static_cast<SaveSink*>(sink)->bytes.append(static_cast<const char*>(data), size);
    }
    return 1;
  }
};

}  // namespace

bool save_as_copy(FPDF_DOCUMENT document, std::string& bytes) {
  SaveSink sink;
  if (!pdfium_api()->FPDF_SaveAsCopy(document, &sink, 0)) {
    return false;
  }
  bytes = std::move(sink.bytes);
  return true;
}

ScopedDocument open_document_source(const std::string& path, SourceBytes bytes) {
  const PdfiumApi& api = *pdfium_api();
  if (bytes) {
    // Empty bytes still go through PDFium, so that its error code is set.
    static constexpr uint8_t kNothing = 0;
    const void* data = bytes->empty() ? &kNothing : bytes->data();
    return ScopedDocument(api.FPDF_LoadMemDocument64(data, bytes->size(), nullptr));
  }
  return ScopedDocument(api.FPDF_LoadDocument(path.c_str(), nullptr));
}

}  // namespace quorvex
