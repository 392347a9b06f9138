// Not built yet: each body raises.

#include "python/document_redaction.h"
#include "python/not_available.h"

namespace py = pybind11;

// Raises before any rectangle is read; the message names the Python method.
py::dict py_document_redact_rects(PyQvDocument&, const std::string&, int, const QvRectList&) {
  not_available("redact_rects");
}
py::dict py_document_redact_pages(PyQvDocument&, const std::string&, const QvPageRectsMap&) {
  not_available("redact_pages");
}
// The bytes-returning form raises in the same way.
py::bytes py_document_redact_pages_bytes(PyQvDocument&, const QvPageRectsMap&) {
  not_available("redact_pages_bytes");
}
