// Redaction methods of a Document.

#include "python/document_redaction.h"

#include <stdexcept>

#include "engine/document/document.h"
#include "python/without_interpreter_lock.h"
#include "redaction/redact_pages.h"

namespace py = pybind11;

namespace {

// Nothing is decrypted, so the rewriter would read ciphertext: refused before any work.
void check_redactable(const PyQvDocument& self) {
  if (self.doc->is_encrypted()) throw std::runtime_error("cannot redact an encrypted document");
}

std::vector<quorvex::QvRedactZone_TopDown> zones_of(const QvRectList& rects) {
  std::vector<quorvex::QvRedactZone_TopDown> zones;
  zones.reserve(rects.size());
  for (const auto& [x0, y0, x1, y1] : rects) zones.push_back({x0, y0, x1, y1});
  return zones;
}

quorvex::QvRedactRequest request_of(const QvPageRectsMap& page_rects) {
  quorvex::QvRedactRequest request;
  for (const auto& [page, rects] : page_rects) request.emplace(page, zones_of(rects));
  return request;
}

}  // namespace

py::dict py_document_redact_rects(PyQvDocument& self, const std::string& output_pdf, int page_index,
                                  const QvRectList& rects) {
  if (page_index < 0 || page_index >= self.doc->count_pages()) throw std::runtime_error("page_index out of range");
  check_redactable(self);
  const quorvex::QvRedactedPages redacted = quorvex::Quorvex_RedactPages(*self.doc, {{page_index, zones_of(rects)}}, 1);
  if (!self.doc->save_multiple_pages_content_incremental(redacted.page_contents, output_pdf, redacted.form_streams,
                                                        QvExtract::QvSupersededStreams::kWiped)) {
    throw std::runtime_error("save_multiple_pages_content_incremental failed");
  }
  const py::int_ count(rects.size());
  py::dict result;
  result["scanned_objects"] = count;
  result["removed_text_objects"] = count;
  result["removed_annotations"] = 0;
  return result;
}

py::dict py_document_redact_pages(PyQvDocument& self, const std::string& output_pdf,
                                  const QvPageRectsMap& page_rects) {
  check_redactable(self);
  const quorvex::QvRedactRequest request = request_of(page_rects);
  const bool saved = quorvex::without_interpreter_lock([&] {
    const quorvex::QvRedactedPages redacted = quorvex::Quorvex_RedactPages(*self.doc, request);
    return self.doc->save_multiple_pages_content_incremental(redacted.page_contents, output_pdf,
                                                             redacted.form_streams,
                                                             QvExtract::QvSupersededStreams::kWiped);
  });
  if (!saved) throw std::runtime_error("save_multiple_pages_content_incremental failed");
  return py::dict();
}

py::bytes py_document_redact_pages_bytes(PyQvDocument& self, const QvPageRectsMap& page_rects) {
  check_redactable(self);
  const quorvex::QvRedactRequest request = request_of(page_rects);
  const std::vector<uint8_t> out = quorvex::without_interpreter_lock([&] {
    const quorvex::QvRedactedPages redacted = quorvex::Quorvex_RedactPages(*self.doc, request);
    return self.doc->save_multiple_pages_content_incremental_to_bytes(redacted.page_contents, redacted.form_streams,
                                                                       QvExtract::QvSupersededStreams::kWiped);
  });
  if (out.empty()) throw std::runtime_error("save_multiple_pages_content_incremental_to_bytes failed");
  return py::bytes(reinterpret_cast<const char*>(out.data()), out.size());
}
