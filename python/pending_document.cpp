// Not built yet: each body raises.

#include "python/document.h"
#include "python/not_available.h"

namespace py = pybind11;

py::dict py_document_get_page_font_basenames(PyQvDocument&, int) { not_available("get_page_font_basenames"); }
