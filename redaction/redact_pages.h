#pragma once
// Redaction of many pages of one document on a pool of worker threads.

#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "engine/document/writers/incremental_update.h"
#include "engine/document/writers/stream_copies.h"
#include "engine/document/writers/superseded_streams.h"
#include "redaction/redact_request.h"

namespace QvExtract {
class QvPdfDocument;
}

namespace quorvex {

// What the incremental update of a redaction holds.
struct QvRedactedPages {
  std::map<int, std::vector<uint8_t>> page_contents;  // by page index
  std::map<int, std::vector<uint8_t>> form_streams;   // by object number, rewritten in place
  QvExtract::QvStreamCopies copies;                   // the pages' own copies of forms drawn elsewhere too
};

// The request checked (Quorvex_CheckRedactRequest, which throws first), then every page of
// it redacted (Quorvex_RedactPage, each with its top-down page matrix) by `workers` threads
// (0: one per hardware thread, 4 when that is unknown; never more than the pages; one runs
// on the calling thread), the same for any number of workers. A form that a page's
// redaction changes becomes the page's own copy (Quorvex_CopySharedForms) where anything else
// draws it too: another page (found by running the pages outside the request whose resources
// may reach it without zones), or an annotation's appearance, a pattern, a soft mask or a
// glyph procedure of any page; so nothing outside the requested pages changes. A failure is
// raised once every worker has stopped: the lowest page's, when several fail.
QvRedactedPages Quorvex_RedactPages(QvExtract::QvPdfDocument& doc, const QvRedactRequest& request,
                                    unsigned workers = 0);

// The redaction as an incremental update: Quorvex_RedactPages laid out by the page-content
// writer, with every stream the update supersedes to be wiped in each revision of the file
// (the streams that page_drawn_streams finds for the requested pages there), written on
// demand into memory of its size. Empty when nothing is written (an empty request). Throws
// as Quorvex_CheckRedactRequest and Quorvex_RedactPages do, and QvRedactionError when the
// wipe cannot finish. It views the document, which must outlive it.
class QvRedactionUpdate {
 public:
  QvRedactionUpdate(QvExtract::QvPdfDocument& doc, const QvRedactRequest& request, unsigned workers = 0);
  QvRedactionUpdate(const QvRedactionUpdate&) = delete;
  QvRedactionUpdate& operator=(const QvRedactionUpdate&) = delete;

  size_t size() const { return update_.size(); }
  // The update's bytes, wiped, into `out` (which holds size() bytes) on up to `workers`
  // threads (0: one per hardware thread).
  void write_to(std::span<uint8_t> out, unsigned workers = 0) const;

 private:
  QvExtract::QvPdfDocument& doc_;
  QvRedactedPages redacted_;  // what the update views
  QvExtract::QvIncrementalUpdate update_;
  QvExtract::QvSupersededStreams superseded_;
};

// The update's bytes, written by `workers` threads as described above.
std::vector<uint8_t> Quorvex_RedactionUpdate(QvExtract::QvPdfDocument& doc, const QvRedactRequest& request,
                                             unsigned workers = 0);

}  // namespace quorvex
