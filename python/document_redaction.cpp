// Redaction methods of a Document: the request converted, checked and redacted by the
// redaction entry, and the update written or returned.

#include "python/document_redaction.h"

#include <optional>
#include <span>
#include <stdexcept>

#include "engine/document/document.h"
#include "engine/document/writers/atomic_file.h"
#include "python/without_interpreter_lock.h"
#include "redaction/redact_pages.h"

namespace py = pybind11;

namespace {

// Each rectangle's four floats become a zone in the same order, x0, y0, x1, y1, with no reordering
// or check here.
std::vector<quorvex::QvRedactZone_TopDown> zones_of(const QvRectList& rects) {
  std::vector<quorvex::QvRedactZone_TopDown> zones;
  zones.reserve(rects.size());
  for (const auto& [x0, y0, x1, y1] : rects) zones.push_back({x0, y0, x1, y1});
  return zones;
}

// Builds one request entry per page key. Keys in a std::map are unique, so emplace never meets a
// page that is already present.
quorvex::QvRedactRequest request_of(const QvPageRectsMap& page_rects) {
  quorvex::QvRedactRequest request;
  for (const auto& [page, rects] : page_rects) request.emplace(page, zones_of(rects));
  return request;
}

}  // namespace

py::dict py_document_redact_rects(PyQvDocument& self, const std::string& output_pdf, int page_index,
                                  const QvRectList& rects) {
  // Runs with the interpreter lock held, unlike redact_pages, and passes the extra argument 1 to
  // the update.
  const std::vector<uint8_t> out = quorvex::Quorvex_RedactionUpdate(*self.doc, {{page_index, zones_of(rects)}}, 1);
  if (out.empty() || !QvExtract::write_file_atomically(output_pdf, out)) {
    throw std::runtime_error("save_multiple_pages_content_incremental failed");
  }
  // The counts report the number of rectangles given, not anything counted in the document: three
  // rectangles give 3 for scanned_objects and for removed_text_objects.
  const py::int_ count(rects.size());
  py::dict result;
  result["scanned_objects"] = count;
  result["removed_text_objects"] = count;
  result["removed_annotations"] = 0;
  return result;
}

py::dict py_document_redact_pages(PyQvDocument& self, const std::string& output_pdf,
                                  const QvPageRectsMap& page_rects) {
  const quorvex::QvRedactRequest request = request_of(page_rects);
  // Both the update and the file write run without the interpreter lock. Only the bool crosses
  // back, and the error is raised after the lock is taken again.
  const bool saved = quorvex::without_interpreter_lock([&] {
    const std::vector<uint8_t> out = quorvex::Quorvex_RedactionUpdate(*self.doc, request);
    return !out.empty() && QvExtract::write_file_atomically(output_pdf, out);
  });
  if (!saved) throw std::runtime_error("save_multiple_pages_content_incremental failed");
  return py::dict();
}

py::bytes py_document_redact_pages_bytes(PyQvDocument& self, const QvPageRectsMap& page_rects) {
  const quorvex::QvRedactRequest request = request_of(page_rects);
  std::optional<quorvex::QvRedactionUpdate> update;
  // The update is built without the lock, and its size then sets the length of a bytes object made
  // with the lock. The update is written into that object's storage without the lock again; no
  // other code holds the new object yet, so nothing sees it half written.
  quorvex::without_interpreter_lock([&] {
    update.emplace(*self.doc, request);
    return true;
  });
  // An empty update counts as failure.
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
