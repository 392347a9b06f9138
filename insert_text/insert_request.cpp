#include "insert_text/insert_request.h"

#include <stdexcept>

#include "engine/document/caller_messages.h"
#include "engine/document/document.h"

namespace Quorvex {

void CheckInsertionPages(QvExtract::QvPdfDocument& doc, const std::vector<int32_t>& page_indexes) {
  if (doc.is_encrypted()) throw std::runtime_error("cannot insert into an encrypted document");
  for (int32_t index : page_indexes)
    if (doc.page_object_number(index) <= 0) throw std::runtime_error(QvExtract::kPageIndexOutOfRange);
}

std::vector<uint8_t> SaveInsertionUpdate(QvExtract::QvPdfDocument& doc,
                                         const std::map<int, std::string>& changed_objects,
                                         const std::map<int, std::string>& new_objects) {
  std::vector<uint8_t> update = doc.save_incremental_update(changed_objects, new_objects);
  if (!update.empty()) return update;
  const std::string obstacle = doc.update_obstacle();
  throw std::runtime_error(obstacle.empty() ? "the file cannot take an incremental update" : obstacle);
}

}  // namespace Quorvex
