// Redaction methods of a Document.

#include "python/document_redaction.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <stdexcept>

#include "engine/document/caller_messages.h"
#include "engine/document/document.h"
#include "engine/document/writers/atomic_file.h"
#include "python/without_interpreter_lock.h"
#include "redaction/redact_pages.h"

namespace py = pybind11;

namespace {

// Refusals made before any work: pages the document does not have, zones that place
// nothing, and documents whose redaction could leave the text readable. Nothing is decrypted,
// so the rewriter would read ciphertext; a page tree that other readers number differently
// would have the wrong page redacted.
void check_request(PyQvDocument& self, const QvPageRectsMap& page_rects) {
  for (const auto& [page, rects] : page_rects) {
    if (page < 0 || page >= self.doc->count_pages()) throw std::runtime_error(QvExtract::kPageIndexOutOfRange);
  }
  for (const auto& [page, rects] : page_rects) {
    for (size_t i = 0; i < rects.size(); ++i) {
      if (std::any_of(rects[i].begin(), rects[i].end(), [](float v) { return std::isnan(v); })) {
        throw py::value_error("page_index " + std::to_string(page) + ": zone " + std::to_string(i) +
                              " has a coordinate that is not a number");
      }
    }
  }
  if (self.doc->is_encrypted()) throw std::runtime_error("cannot redact an encrypted document");
  switch (self.doc->page_tree_shape()) {
    case QvExtract::QvPageTreeShape::kPlain:
      break;
    case QvExtract::QvPageTreeShape::kUntypedKid:
      throw std::runtime_error("cannot redact: the page tree holds an object without /Type that other readers "
                               "count as a page, so they number the pages differently");
    case QvExtract::QvPageTreeShape::kRepeatedKid:
      throw std::runtime_error("cannot redact: the page tree leads to a page twice, which other readers list "
                               "twice, so they number the pages differently");
  }
  const std::string obstacle = self.doc->update_obstacle();
  if (!obstacle.empty()) throw std::runtime_error(obstacle);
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
  check_request(self, {{page_index, rects}});
  const std::vector<uint8_t> out = quorvex::Quorvex_RedactionUpdate(*self.doc, {{page_index, zones_of(rects)}}, 1);
  if (out.empty() || !QvExtract::write_file_atomically(output_pdf, out)) {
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
  check_request(self, page_rects);
  const quorvex::QvRedactRequest request = request_of(page_rects);
  const bool saved = quorvex::without_interpreter_lock([&] {
    const std::vector<uint8_t> out = quorvex::Quorvex_RedactionUpdate(*self.doc, request);
    return !out.empty() && QvExtract::write_file_atomically(output_pdf, out);
  });
  if (!saved) throw std::runtime_error("save_multiple_pages_content_incremental failed");
  return py::dict();
}

py::bytes py_document_redact_pages_bytes(PyQvDocument& self, const QvPageRectsMap& page_rects) {
  check_request(self, page_rects);
  const quorvex::QvRedactRequest request = request_of(page_rects);
  std::optional<quorvex::QvRedactionUpdate> update;
  quorvex::without_interpreter_lock([&] {
    update.emplace(*self.doc, request);
    return true;
  });
  if (update->size() == 0) throw std::runtime_error("save_multiple_pages_content_incremental_to_bytes failed");
  PyObject* made = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(update->size()));
  if (made == nullptr) throw py::error_already_set();
  py::bytes bytes = py::reinterpret_steal<py::bytes>(made);
  const std::span<uint8_t> data(reinterpret_cast<uint8_t*>(PyBytes_AS_STRING(made)), update->size());
  quorvex::without_interpreter_lock([&] {
    update->write_to(data);
    return true;
  });
  return bytes;
}
