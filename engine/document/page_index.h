#pragma once
// The check every caller's page index passes, under the one of two page lists it means.

namespace QvExtract {

class QvPdfDocument;

// The pages an index may name.
enum class QvPageList {
  kReadable,  // those count_pages counts: the page tree's, else the fallback pages
  kPageTree,  // the page tree's alone: pages with a page object, which an update can change
};

// Throws std::runtime_error "page_index out of range" (kPageIndexOutOfRange) when `index`
// names no page of `list`.
void check_page_index(const QvPdfDocument& doc, int index, QvPageList list);

}  // namespace QvExtract
