#pragma once
// The checks every insertion call passes before any work, and the update it ends with.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "insert_text/insert_tasks.h"

namespace QvExtract {
class QvPdfDocument;
}

namespace Quorvex {

// Throws std::runtime_error "cannot insert into an encrypted document" (the writers never
// write one), "page_index out of range" for an index that names no page of the page tree,
// or the reason a page's dictionary cannot be copied faithfully (page_copy_obstacle).
void CheckInsertionPages(QvExtract::QvPdfDocument& doc, const std::vector<int32_t>& page_indexes);

template <typename Task>
void CheckInsertionRequest(QvExtract::QvPdfDocument& doc, const QvTaskMap<Task>& tasks) {
  std::vector<int32_t> indexes;
  indexes.reserve(tasks.size());
  for (const auto& entry : tasks) indexes.push_back(entry.first);
  CheckInsertionPages(doc, indexes);
}

// Throws std::invalid_argument naming the page key, the task's position and "rect" for a
// task whose box does not overlap its page (the top-down CropBox). The pages must exist.
void CheckTaskBoxesOnPages(QvExtract::QvPdfDocument& doc, const QvTaskMapResult<QvInsertTextTask>& read);
void CheckTaskBoxesOnPages(QvExtract::QvPdfDocument& doc, const QvTaskMapResult<QvInsertRectTask>& read);

// The document's bytes with the objects appended as an incremental update. When the writer
// gives nothing, throws std::runtime_error with the reason the file cannot take an update
// (no cross-reference section, catalog or page tree to chain to), else "the file cannot
// take an incremental update": the caller must not take that for an unchanged document.
std::vector<uint8_t> SaveInsertionUpdate(QvExtract::QvPdfDocument& doc,
                                         const std::map<int, std::string>& changed_objects,
                                         const std::map<int, std::string>& new_objects);

}  // namespace Quorvex
