#pragma once
// The whole-document text outputs: one text per page, made on a worker pool, then joined.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/text/utf8_code_units.h"

namespace QvExtract {

class QvPdfDocument;

// A whole-document text: the text of every page in page order, joined by `separator`
// between `open` and `close`.
struct QvPagedText {
  std::string_view open, separator, close;
  std::function<std::string(int)> page_text;  // of the page at an index
};

// The page texts of a whole-document text, each measured on the thread that made it.
struct QvPageTexts {
  std::vector<std::string> pages;
  std::vector<size_t> page_code_points;
  QvUtf8Measure whole;  // of the joined text
};

// page_text(i) for every page i of `document` on `workers` threads (0: the hardware's count;
// none for a document without pages), each into a slot of its own. A page's failure is
// raised once every worker has stopped.
QvPageTexts make_page_texts(const std::shared_ptr<QvPdfDocument>& document, size_t workers, const QvPagedText& paged);

// The joined text, written from `out` as code units of `unit_size` bytes (write_code_units:
// `texts.whole` valid, the units wide enough for its largest code point) page by page on
// `workers` threads, each page's text freed once written.
void write_page_texts(QvPageTexts& texts, const QvPagedText& paged, size_t workers, size_t unit_size, void* out);

// The joined text as UTF-8, each page's text freed once copied.
std::string join_page_texts(QvPageTexts& texts, const QvPagedText& paged);

// The joined text as UTF-8 of pages made on `workers` threads (make_page_texts).
std::string document_text(const std::shared_ptr<QvPdfDocument>& document, size_t workers, const QvPagedText& paged);

}  // namespace QvExtract
