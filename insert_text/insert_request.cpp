/*
 * Holds the checks an insertion makes before it writes anything, and the final save. The page
 * checks refuse an encrypted document, an index outside the page tree and a page that cannot be
 * copied whole. The box checks throw invalid_argument naming the first task whose box misses its
 * page. SaveInsertionUpdate turns an empty update into a runtime_error carrying the document's
 * reason.
 */
#include "insert_text/insert_request.h"

#include <array>
#include <stdexcept>

#include "engine/document/document.h"
#include "engine/document/page_index.h"
#include "engine/document/page_space.h"
#include "insert_text/content_numbers.h"

namespace Quorvex {
namespace {

using Box = std::array<float, 4>;

// Both task kinds are read as x0, y0, x1, y1 so one check serves both.
Box box_of(const QvInsertTextTask& task) { return task.rect; }
Box box_of(const QvInsertRectTask& task) { return {task.x0, task.y0, task.x1, task.y1}; }

// A box that shares no area with the page draws nothing anyone sees.
template <typename Task>
void check_boxes(QvExtract::QvPdfDocument& doc, const QvTaskMapResult<Task>& read) {
  for (const auto& [index, tasks] : read.tasks) {
    if (tasks.empty()) continue;
    // The extent is taken in crop-box page space, the space the task boxes are compared in.
    const QvExtract::QvPageGeometry geometry = doc.get_page_geometry(index);
    const QvExtract::QvPageExtent page = QvExtract::page_extent(geometry, QvExtract::crop_box_page_matrix(geometry));
    const auto key = read.page_keys.find(index);
    for (size_t k = 0; k < tasks.size(); ++k) {
      const auto [x0, y0, x1, y1] = box_of(tasks[k]);
      // The comparisons are strict, so a box that only touches an edge counts as outside. For
      // example, on a 612 by 792 page, a box with x0 = 612 or with x1 = 0 throws.
      if (x0 < page.width && x1 > 0 && y0 < page.height && y1 > 0) continue;
      // The place names the task by its page key, or by an empty key when the page has none, and
      // by its index k among the page's tasks.
      const QvTaskPlace place{key == read.page_keys.end() ? std::string_view() : std::string_view(key->second), k};
      throw std::invalid_argument(TaskErrorMessage(
          place, "rect", "lies outside the page (0, 0, " + FormatFixed(page.width, 3) + ", " +
                             FormatFixed(page.height, 3) + ")"));
    }
  }
}

}  // namespace

void CheckInsertionPages(QvExtract::QvPdfDocument& doc, const std::vector<int32_t>& page_indexes) {
  if (doc.is_encrypted()) throw std::runtime_error("cannot insert into an encrypted document");
  // Every index is checked before any copy obstacle is asked for, so a bad index throws first.
  for (int32_t index : page_indexes) QvExtract::check_page_index(doc, index, QvExtract::QvPageList::kPageTree);
  // A page written back partly would lose its keys, or keep showing its old content.
  for (int32_t index : page_indexes) {
    const std::string obstacle = doc.page_copy_obstacle(index);
    if (!obstacle.empty()) throw std::runtime_error(obstacle);
  }
}

void CheckTaskBoxesOnPages(QvExtract::QvPdfDocument& doc, const QvTaskMapResult<QvInsertTextTask>& read) {
  check_boxes(doc, read);
}

void CheckTaskBoxesOnPages(QvExtract::QvPdfDocument& doc, const QvTaskMapResult<QvInsertRectTask>& read) {
  check_boxes(doc, read);
}

std::vector<uint8_t> SaveInsertionUpdate(QvExtract::QvPdfDocument& doc,
                                         const std::map<int, std::string>& changed_objects,
                                         const std::map<int, std::string>& new_objects) {
  std::vector<uint8_t> update = doc.save_incremental_update(changed_objects, new_objects);
  // An empty update means the save failed; the document's own reason is used when it gives one.
  if (!update.empty()) return update;
  const std::string obstacle = doc.update_obstacle();
  throw std::runtime_error(obstacle.empty() ? "the file cannot take an incremental update" : obstacle);
}

}  // namespace Quorvex
