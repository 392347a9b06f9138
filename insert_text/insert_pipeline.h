#pragma once
// Text insertion: text boxes placed on pages in fonts of a fonts directory (shaped,
// subsetted and embedded), saved as an incremental update of the document.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "insert_text/insert_tasks.h"
#include "insert_text/page_content.h"

namespace QvExtract {
class QvPdfDocument;
}

namespace Quorvex {

// The document's bytes with the update appended; empty when nothing was done (a null
// document, an empty task map, FreeType failing to start). A single line too wide for its
// box is drawn at a smaller size. `thread_count` page workers (0 or less: the hardware's
// concurrency) run at once, at most one per page. Throws std::runtime_error for an
// encrypted document, a page index outside the page tree, no font in the fonts directory
// or the built-in folders, a file that cannot take an incremental update, and any failure
// of a page worker (raised once all are joined). Calls are serialised through the
// process's font cache. Writes a timing summary to standard error.
std::vector<uint8_t> InsertTextToMultiplePages(QvExtract::QvPdfDocument* doc,
                                               const QvTaskMap<QvInsertTextTask>& tasks,
                                               const std::string& fonts_dir, InsertProgress progress,
                                               int thread_count);
// The same, with a single line too wide for its box squeezed horizontally instead.
std::vector<uint8_t> InsertTextToMultiplePagesFitSpacing(QvExtract::QvPdfDocument* doc,
                                                         const QvTaskMap<QvInsertTextTask>& tasks,
                                                         const std::string& fonts_dir, InsertProgress progress,
                                                         int thread_count);

// Page workers for a requested count and a number of pages: the request when positive,
// else the hardware's concurrency (4 when unknown), at most one per page.
size_t PageWorkerCount(int thread_count, size_t pages);

// "<" and the glyph id as at least four upper-case hex digits, ">".
std::string create_hex_string_single(uint32_t glyph_id);

}  // namespace Quorvex
