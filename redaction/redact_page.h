#pragma once
// Redaction of one page: its content stream, and the form XObjects it draws, rewritten so
// that no glyph under the zones is shown while the others keep their places.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "redaction/content_rewriter.h"
#include "redaction/redact_zone.h"

namespace QvExtract {
class QvPdfDocument;
class QvGlyphInkReaders;
}

namespace quorvex {

// The forms, by object number, that a page's redaction finds losing glyphs, and how it draws
// its forms.
struct QvFormLosses {
  std::set<int> losing;  // on entry, those known to lose glyphs: sequences around them lose their keys
  QvFormDrawingMap drawings;  // how the page draws its forms, the page's are merged in
};

// The page's new content; empty when the page has no content (or names no page). Forms are
// rewritten into `form_streams` (by object number), further from the version already
// there; so is the page's content stream where it is also a form XObject; `losses` gains
// the page's. `page_matrix` maps user space to the top-down page space the zones are given
// in. `inks` are the calling thread's glyph ink readers for the pages of one request. Throws
// QvRedactionError when text under a zone cannot be reached: the page's content cannot be
// read, or a form within reach of a zone cannot be entered or decoded.
std::vector<uint8_t> Quorvex_RedactPage(QvExtract::QvPdfDocument& doc, int page_index,
                                        const std::vector<QvRedactZone_TopDown>& zones,
                                        std::map<int, std::vector<uint8_t>>& form_streams,
                                        const std::optional<std::array<float, 6>>& page_matrix,
                                        QvExtract::QvGlyphInkReaders& inks, QvFormLosses& losses);

// A page outside the request run with no zones, knowing the forms that lost glyphs
// (`losing`): its marked-content sequences around them lose their /ActualText, /Alt and /E.
// Only what changes is written: the forms into `form_streams`, further from the version
// there, and the page's new content returned (empty when it does not change); how it draws
// its forms is merged into `drawings`. Throws QvRedactionError when the page's content cannot
// be read.
std::vector<uint8_t> Quorvex_StripPageTextKeys(QvExtract::QvPdfDocument& doc, int page_index,
                                               const std::set<int>& losing,
                                               std::map<int, std::vector<uint8_t>>& form_streams,
                                               QvFormDrawingMap& drawings);

}  // namespace quorvex
