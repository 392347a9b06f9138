#pragma once
// The checks every insertion call passes before any work.

#include <cstdint>
#include <vector>

#include "insert_text/insert_tasks.h"

namespace QvExtract {
class QvPdfDocument;
}

namespace Quorvex {

// Throws std::runtime_error "cannot insert into an encrypted document" (the writers never
// write one) or "page_index out of range" for an index that names no page of the page
// tree.
void CheckInsertionPages(QvExtract::QvPdfDocument& doc, const std::vector<int32_t>& page_indexes);

template <typename Task>
void CheckInsertionRequest(QvExtract::QvPdfDocument& doc, const QvTaskMap<Task>& tasks) {
  std::vector<int32_t> indexes;
  indexes.reserve(tasks.size());
  for (const auto& entry : tasks) indexes.push_back(entry.first);
  CheckInsertionPages(doc, indexes);
}

}  // namespace Quorvex
