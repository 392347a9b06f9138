#pragma once
// Owners of PDFium handles, each closed by the matching PDFium call on every way out,
// the one way the services open a Document's PDF in PDFium, and saving a document.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "pdfium/pdfium_library.h"

namespace quorvex {

struct DocumentCloser {
  void operator()(FPDF_DOCUMENT document) const { pdfium_api()->FPDF_CloseDocument(document); }
};
struct PageCloser {
  void operator()(FPDF_PAGE page) const { pdfium_api()->FPDF_ClosePage(page); }
};
struct BitmapDestroyer {
  void operator()(FPDF_BITMAP bitmap) const { pdfium_api()->FPDFBitmap_Destroy(bitmap); }
};
struct PageObjectDestroyer {
  void operator()(FPDF_PAGEOBJECT object) const { pdfium_api()->FPDFPageObj_Destroy(object); }
};

using ScopedDocument = std::unique_ptr<fpdf_document_t__, DocumentCloser>;
using ScopedPage = std::unique_ptr<fpdf_page_t__, PageCloser>;
using ScopedBitmap = std::unique_ptr<fpdf_bitmap_t__, BitmapDestroyer>;
using ScopedPageObject = std::unique_ptr<fpdf_pageobject_t__, PageObjectDestroyer>;

// The document as PDFium saves it: a complete file, not an incremental update. False when
// PDFium cannot save it.
bool save_as_copy(FPDF_DOCUMENT document, std::string& bytes);

// The bytes a Document was opened from; none when it was opened from a file. Its path
// does not tell: a Document made from bytes reports "<memory>", a name a file may have.
using SourceBytes = std::optional<std::span<const uint8_t>>;

// Opens a Document's source without a password: its bytes when it was opened from bytes
// (even empty ones), else the file at `path`. Null when PDFium refuses it; the bytes must
// outlive the document.
ScopedDocument open_document_source(const std::string& path, SourceBytes bytes);

}  // namespace quorvex
