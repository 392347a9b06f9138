#pragma once
// Plain text of extracted pages: one page, and every page of a document on a worker pool.

#include <cstddef>
#include <memory>
#include <string>

#include "engine/text/document_text_pool.h"
#include "engine/text/page_extraction.h"

namespace QvExtract {

// Each line's characters followed by "\n", blocks run straight on. A hyphen-joined line
// loses a trailing U+002D (other hyphens stay) and runs into the next line without a break.
// `sort` orders blocks, and lines within each block, by reading_order_less.
std::string page_plain_text(const QvExtractedPage& page, bool sort);

// page_plain_text of every page (unsorted), joined by "\f"; "" for a document without pages.
QvPagedText document_plain_text_pages(const std::shared_ptr<QvPdfDocument>& document);

// document_plain_text_pages made on `workers` threads (0: the hardware's count). A page's
// failure is raised once every worker has stopped.
std::string document_plain_text(const std::shared_ptr<QvPdfDocument>& document, size_t workers = 0);

}  // namespace QvExtract
