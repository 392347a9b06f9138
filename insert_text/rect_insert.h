#pragma once
// Filled rectangles drawn on pages, saved as an incremental update.

#include <cstdint>
#include <vector>

#include "insert_text/insert_tasks.h"
#include "insert_text/page_content.h"

namespace QvExtract {
class QvPdfDocument;
}

namespace Quorvex {

// One uncompressed content stream per page with rectangles, drawn after the page's old
// content (wrapped in q and Q). Returns the document's bytes with the update appended;
// empty for a null document. Throws std::runtime_error for an encrypted document, a page
// index outside the page tree, a page whose /Contents cannot be edited, or a file that
// cannot take an incremental update. The thread count is not used: everything runs on the
// calling thread. Writes a timing summary to standard error.
std::vector<uint8_t> InsertRectsToMultiplePages(QvExtract::QvPdfDocument* doc,
                                                const QvTaskMap<QvInsertRectTask>& tasks, InsertProgress progress,
                                                int thread_count);

}  // namespace Quorvex
