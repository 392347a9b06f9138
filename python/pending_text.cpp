// Not built yet: each body raises.

#include "python/document_text.h"
#include "python/not_available.h"

namespace py = pybind11;

// Raises before the document pointer or the page index is used.
std::string py_document_get_text_plain(std::shared_ptr<QvExtract::QvPdfDocument>, int, bool) {
  not_available("get_text_plain");
}
// Each text output raises with its own method name, so a caller can tell which one was reached.
py::object py_document_get_dict(PyQvDocument&, int, bool) { not_available("get_dict"); }
py::object py_document_get_rawdict(PyQvDocument&, int, bool) { not_available("get_rawdict"); }
py::object py_document_get_blocks(PyQvDocument&, int, bool) { not_available("get_blocks"); }
std::string py_document_extract_text(PyQvDocument&, int) { not_available("extract_text"); }
// The whole-document forms raise without walking any page.
std::string py_document_get_all_text(PyQvDocument&) { not_available("get_all_text"); }
std::string py_document_get_json(PyQvDocument&, int, bool, bool) { not_available("get_json"); }
std::string py_document_get_all_dicts_json(PyQvDocument&, bool, bool) { not_available("get_all_dicts_json"); }
