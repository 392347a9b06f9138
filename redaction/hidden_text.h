#pragma once
// Text that the page draws where the content rewriter does not look: in tiling patterns,
// soft mask groups, Type 3 glyph procedures and annotation appearances. Redaction cannot
// remove it there, so a page with zones that such text may reach is refused.

#include <vector>

#include "redaction/redact_zone.h"

namespace QvExtract {
class QvPdfDocument;
}

namespace quorvex {

// Throws QvRedactionError when the page has `zones` (in user space) and one of its streams
// outside the content and its forms may show text under one: a pattern, soft mask or
// glyph procedure wherever it is, an annotation's appearance when its /Rect meets a zone.
void refuse_hidden_text(QvExtract::QvPdfDocument& doc, int page_index, const std::vector<QvZoneBox>& zones);

}  // namespace quorvex
