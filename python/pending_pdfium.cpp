// Not built yet: each body raises.

#include "pdfium/pdfium_editor_doc.h"
#include "python/document_pdfium.h"
#include "python/not_available.h"

namespace py = pybind11;

// Rendering and drawing calls raise regardless of the page index, the scale or the extra object
// argument.
py::dict py_document_render_page(PyQvDocument&, int, float, const py::object&) { not_available("render_page"); }
py::list py_document_get_drawings(PyQvDocument&, int) { not_available("get_drawings"); }

// The constructor raises, so Python cannot create a PdfiumEditorDoc through it.
PyPdfiumEditorDoc::PyPdfiumEditorDoc() { not_available("PdfiumEditorDoc()"); }
PyPdfiumEditorDoc::~PyPdfiumEditorDoc() = default;
// Both factories raise before the bytes or the path are touched.
std::unique_ptr<PyPdfiumEditorDoc> PyPdfiumEditorDoc::from_bytes(std::string_view) {
  not_available("PdfiumEditorDoc(bytes)");
}
std::unique_ptr<PyPdfiumEditorDoc> PyPdfiumEditorDoc::from_path(const std::string&) {
  not_available("PdfiumEditorDoc(path)");
}
// Every editing and saving method raises with its own name, for example "save is not available
// yet".
void PyPdfiumEditorDoc::close() { not_available("close"); }
void PyPdfiumEditorDoc::import_pages(PyPdfiumEditorDoc&, const std::string&) { not_available("import_pages"); }
std::string PyPdfiumEditorDoc::save() { not_available("save"); }
void PyPdfiumEditorDoc::save_to_file(const std::string&) { not_available("save_to_file"); }
void PyPdfiumEditorDoc::clean_contents(int) { not_available("clean_contents"); }
void PyPdfiumEditorDoc::insert_image_rgba(int, int, int, std::string_view, const std::array<float, 4>&) {
  not_available("insert_image_rgba");
}
void PyPdfiumEditorDoc::show_pdf_page(int, PyPdfiumEditorDoc&, int, const std::array<float, 4>&, bool) {
  not_available("show_pdf_page");
}
