#include "insert_text/insert_request.h"

#include <stdexcept>

#include "engine/document/document.h"

namespace Quorvex {

void CheckInsertionPages(QvExtract::QvPdfDocument& doc, const std::vector<int32_t>& page_indexes) {
  if (doc.is_encrypted()) throw std::runtime_error("cannot insert into an encrypted document");
  for (int32_t index : page_indexes)
    if (doc.page_object_number(index) <= 0) throw std::runtime_error("page_index out of range");
}

}  // namespace Quorvex
