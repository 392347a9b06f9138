#pragma once
// The page JSON: the page tree written straight into a string, one page or every page of a
// document on a worker pool. Objects keep their keys in byte order; the text is what the
// JSON library's compact dump of the same tree would be, doubles aside (json_text.h).

#include <cstddef>
#include <memory>
#include <string>

#include "engine/text/document_text_pool.h"
#include "engine/text/page_extraction.h"

namespace QvExtract {

// Touches no Python object; runs on any thread. Chars only with `include_chars`; `sort`
// orders the blocks by reading_order_less. Every string in it is UTF-8, font names included
// (output_font_name).
std::string page_json(const QvExtractedPage& page, int page_num, bool include_chars, bool sort);

// "[" + the JSON of every page in page order joined by "," + "]" ("[]" without pages).
QvPagedText document_json_pages(const std::shared_ptr<QvPdfDocument>& document, bool include_chars, bool sort);

// document_json_pages made on `workers` threads (0: the hardware's count). A page's failure
// is raised once every worker has stopped.
std::string document_json(const std::shared_ptr<QvPdfDocument>& document, bool include_chars, bool sort,
                          size_t workers = 0);

}  // namespace QvExtract
