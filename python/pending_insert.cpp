// Not built yet: each body raises.

#include "python/document_insert.h"
#include "python/not_available.h"

namespace py = pybind11;

// Raises with the Python method name before either JSON string is read, so no py::bytes result is
// ever produced.
py::bytes py_document_insert_text_to_pages_json(PyQvDocument&, const std::string&, const std::string&) {
  not_available("insert_text_to_pages_json");
}
py::bytes py_document_insert_text_to_pages_fit_spacing_json(PyQvDocument&, const std::string&,
                                                            const std::string&) {
  not_available("insert_text_to_pages_fit_spacing_json");
}
// Rectangle insertion raises the same way, and its single JSON argument is ignored.
py::bytes py_document_insert_rects_to_pages_json(PyQvDocument&, const std::string&) {
  not_available("insert_rects_to_pages_json");
}
