#pragma once
// A redaction request and the checks it passes before any work.

#include <map>
#include <stdexcept>
#include <vector>

#include "redaction/redact_zone.h"

namespace QvExtract {
class QvPdfDocument;
}

namespace quorvex {

// Page index to the zones of that page, in the top-down page space.
using QvRedactRequest = std::map<int, std::vector<QvRedactZone_TopDown>>;

// A zone that places nothing.
class QvRedactZoneError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// Refuses, before any work, a request for pages the document does not have, with zones that
// place nothing, or whose redaction could leave the text readable: nothing is decrypted, so
// the rewriter would read ciphertext, and a page tree that other readers number differently
// would have them see another page redacted. In this order, the first that applies:
// - std::runtime_error "page_index out of range" for any index outside the pages that
//   count_pages counts;
// - QvRedactZoneError "page_index N: zone K has a coordinate that is not a number", K
//   counting the page's zones from 0;
// - QvRedactionError "cannot redact an encrypted document", the page tree's shapes
//   (QvPageTreeShape) that other readers number differently, and why the file takes no
//   update (QvPdfDocument::update_obstacle).
void Quorvex_CheckRedactRequest(QvExtract::QvPdfDocument& doc, const QvRedactRequest& request);

}  // namespace quorvex
