/*
 * Throws kPageIndexOutOfRange unless the index names a page: under kReadable it must fall within
 * count_pages, and under kPageTree it must have a positive page object number.
 */
#include "engine/document/page_index.h"

#include <stdexcept>

#include "engine/document/caller_messages.h"
#include "engine/document/document.h"

namespace QvExtract {

void check_page_index(const QvPdfDocument& doc, int index, QvPageList list) {
  const bool named = list == QvPageList::kReadable ? index >= 0 && index < doc.count_pages()
                                                   : doc.page_object_number(index) > 0;
  if (!named) throw std::runtime_error(kPageIndexOutOfRange);
}

}  // namespace QvExtract
