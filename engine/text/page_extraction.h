#pragma once
// Page extraction: the common first step of every text output. Runs the content
// interpreter over one page with all of the page's resource maps and returns its blocks,
// lines and characters (PDF user space) with the page's boxes.

#include <memory>

#include "engine/document/page_geometry.h"
#include "engine/text/text_page.h"

namespace QvExtract {

class QvPdfDocument;

struct QvExtractedPage {
  QvPage page;              // width and height: the MediaBox size
  QvPageGeometry geometry;  // /Rotate as stored
};

// Throws std::runtime_error "page_index out of range" for an index outside the pages,
// before anything is read. Glyphs are clipped against the MediaBox. Calls no Python and
// takes no lock of its own: several threads may extract pages of one document at once.
QvExtractedPage extract_page(const std::shared_ptr<QvPdfDocument>& document, int page_index);

}  // namespace QvExtract
