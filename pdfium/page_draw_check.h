#pragma once
// Whether PDFium can load and draw a page without running away. PDFium draws a form,
// tiling pattern, soft mask, Type 3 glyph or annotation appearance inside itself as often
// as its content asks, some forty levels deep: a stream that draws itself twice, directly
// or through others, makes it allocate until memory runs out (a pattern that fills with
// itself never ends), and forms that draw each other many times over without a loop hold
// every copy in memory at once. The check follows the streams as PDFium finds them: a
// name is looked up in the stream's own resources (a form without them takes its parent's,
// the others the page's), and in the page's when those have no dictionary of its kind.

#include <cstdint>
#include <string>

#include "pdfium/pdfium_library.h"

namespace QvExtract {
class QvPdfDocument;
}

namespace quorvex {

// Why PDFium must not load the page at `page_index` ("form /X0 draws itself, ..."); empty
// when it may, with `drawn_work`, when given, set to what the page draws (see
// kMaxPdfiumPageDrawnWork).
std::string page_draw_refusal(QvExtract::QvPdfDocument& doc, int page_index, uint64_t* drawn_work = nullptr);

// The same for a page of a PDFium document, looked at in a copy of that page alone that
// PDFium makes and saves: the page checked is the one PDFium loads, whatever the engine
// would number the pages of the document. A refusal too when the copy cannot be made, and
// when the process's address-space limit leaves too little room for what PDFium would hold
// of the page: PDFium cannot give back the memory of a page it failed to load.
std::string page_draw_refusal(FPDF_DOCUMENT document, int page_index);

}  // namespace quorvex
