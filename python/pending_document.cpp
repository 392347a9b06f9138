// Not built yet: each body raises.

#include "python/document.h"
#include "python/not_available.h"

namespace py = pybind11;

std::unique_ptr<PyQvDocument> py_document_init_from_bytes(const py::bytes&) { not_available("Document(bytes)"); }
std::unique_ptr<PyQvDocument> py_document_init_from_path(const std::string&) { not_available("Document(path)"); }
int PyQvDocument::page_count() const { not_available("page_count"); }
bool PyQvDocument::is_encrypted() const { not_available("is_encrypted"); }
void PyQvDocument::clear_page_cache() { not_available("clear_page_cache"); }
std::array<float, 4> py_document_page_rect(PyQvDocument&, int) { not_available("page_rect"); }
py::dict py_document_get_page_font_basenames(PyQvDocument&, int) { not_available("get_page_font_basenames"); }
