#pragma once
// A page's own copies of the forms its redaction rewrote where something else draws them
// too: the copies are new objects, and the page's resources (and those of the forms on the
// way to them, copied or rewritten in turn) name them, so that the other pages, annotations
// and patterns keep drawing the forms as they were.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/document/work_budget.h"
#include "engine/document/writers/stream_copies.h"
#include "engine/resources/form_xobject.h"

namespace QvExtract {
class QvPdfDocument;
}

namespace quorvex {

// What draws a form: the pages (by index), each with how it does ("drawn by page_index P",
// "the content stream of page_index P"), and the first annotation appearance, pattern, soft
// mask or glyph procedure that draws it ("the tiling pattern /P0 (object 12)"), if any.
struct QvFormUsers {
  std::map<int, std::string> pages;
  std::string hidden;
};
using QvFormUserMap = std::map<int, QvFormUsers>;  // by form object number

// The forms that the redaction of page `page_index` rewrote (`forms`, by object number, the
// page's content stream included where it is a form), made the page's own where something
// else draws them: moved into `copies` as new objects numbered from `next` on, with the
// forms that draw them on the way from the page copied (where drawn elsewhere) or rewritten
// with their resources naming the copies, and the page given a /Resources value naming them
// (a copy of its resources, a new object where they were one). A page's content stream that
// is drawn elsewhere as a form is left as it is: the page gets a new content stream anyway.
// Throws QvRedactionError (that the form is also drawn elsewhere) where the copies cannot be
// made faithfully: resources that cannot be copied whole, forms nested too deep, a walk cut
// short, a drawing the copies do not reach, or forms copied as they were (on the way, not
// rewritten) past `budget`, which the pages of one request share.
void Quorvex_CopySharedForms(QvExtract::QvPdfDocument& doc, int page_index,
                             std::map<int, std::vector<uint8_t>>& forms, const QvFormUserMap& users,
                             QvExtract::QvStreamCopies& copies, int& next, QvExtract::QvWorkBudget& budget);

// The map's forms, through the forms they draw, include one of `forms`, or may do so where
// the walk of its resources stopped short.
bool Quorvex_DrawsAnyForm(const QvExtract::QvFormXObjectMap* map, const std::set<int>& forms);

}  // namespace quorvex
