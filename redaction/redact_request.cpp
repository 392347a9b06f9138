/*
 * Refuses a request at its first problem, and the order is fixed: every page index is checked
 * before any zone, so a bad index on a later page wins over a NaN zone on an earlier one; the
 * document-wide refusals (encryption, page tree shape, update obstacle) run only once every zone
 * has passed.
 */
#include "redaction/redact_request.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/document/document.h"
#include "engine/document/page_index.h"
#include "redaction/content_rewriter.h"

namespace quorvex {

namespace {

// Any NaN coordinate refuses the zone; infinities pass here and are held at the page's edge later
// by zone_within_reach.
bool places_nothing(const QvRedactZone_TopDown& zone) {
  return std::isnan(zone.x0) || std::isnan(zone.y0) || std::isnan(zone.x1) || std::isnan(zone.y1);
}

const char* tree_refusal(QvExtract::QvPageTreeShape shape) {
  switch (shape) {
    case QvExtract::QvPageTreeShape::kPlain:
      break;
    case QvExtract::QvPageTreeShape::kUntypedKid:
      return "cannot redact: the page tree holds an object without /Type that other readers count as a page, so "
             "they number the pages differently";
    case QvExtract::QvPageTreeShape::kRepeatedKid:
      return "cannot redact: the page tree leads to a page twice, which other readers list twice, so they number "
             "the pages differently";
  }
  // kPlain, and any shape not listed above, gives no refusal.
  return nullptr;
}

}  // namespace

void Quorvex_CheckRedactRequest(QvExtract::QvPdfDocument& doc, const QvRedactRequest& request) {
  for (const auto& entry : request) QvExtract::check_page_index(doc, entry.first, QvExtract::QvPageList::kReadable);
  for (const auto& [page, zones] : request) {
    const auto bad = std::find_if(zones.begin(), zones.end(), places_nothing);
    if (bad == zones.end()) continue;
    // K is the zone's offset from the page's first zone: the third zone of page 2 reads
    // "page_index 2: zone 2 ...".
    throw QvRedactZoneError("page_index " + std::to_string(page) + ": zone " +
                            std::to_string(bad - zones.begin()) + " has a coordinate that is not a number");
  }
  if (doc.is_encrypted()) throw QvRedactionError("cannot redact an encrypted document");
  if (const char* refusal = tree_refusal(doc.page_tree_shape())) throw QvRedactionError(refusal);
  const std::string obstacle = doc.update_obstacle();
  if (!obstacle.empty()) throw QvRedactionError(obstacle);
}

}  // namespace quorvex
