#pragma once
// Rendering and the drawing list of a Document, through PDFium.

#include <pybind11/pybind11.h>

#include "python/document.h"

pybind11::dict py_document_render_page(PyQvDocument& self, int page_index, float scale,
                                       const pybind11::object& clip);
pybind11::list py_document_get_drawings(PyQvDocument& self, int page_index);

// PDFium brings its own C++ library: an allocation that fails inside it throws an exception
// of a type no other code can name, which Python would get as no error at all. The module's
// methods raise MemoryError for it.
void register_pdfium_failures();
