// Bodies of methods whose engine is not built yet: each raises instead of pretending.

#include <stdexcept>
#include <string>

#include "insert_text/measure_text.h"
#include "pdfium/pdfium_editor_doc.h"
#include "python/document.h"
#include "python/document_insert.h"
#include "python/document_pdfium.h"
#include "python/document_redaction.h"
#include "python/document_text.h"

namespace py = pybind11;

namespace {

// Builds the message from the Python-facing name, so "get_dict" gives "get_dict is not available
// yet". Because it is [[noreturn]], each caller below can omit a return statement despite having a
// non-void result.
[[noreturn]] void not_available(const char* method) {
  throw std::runtime_error(std::string(method) + " is not available yet");
}

}  // namespace

// Every call raises std::runtime_error, which pybind11 turns into a Python RuntimeError that
// carries the message.
float Quorvex::MeasureTextWidth(const std::string&, const std::string&, float, bool, bool) {
  not_available("measure_text_width");
}

// Both constructor paths raise before any document exists, so no PyQvDocument is ever returned.
std::unique_ptr<PyQvDocument> py_document_init_from_bytes(const py::bytes&) { not_available("Document(bytes)"); }
std::unique_ptr<PyQvDocument> py_document_init_from_path(const std::string&) { not_available("Document(path)"); }
// Even simple queries raise, and nothing is read from the document.
int PyQvDocument::page_count() const { not_available("page_count"); }
bool PyQvDocument::is_encrypted() const { not_available("is_encrypted"); }
void PyQvDocument::clear_page_cache() { not_available("clear_page_cache"); }
std::array<float, 4> py_document_page_rect(PyQvDocument&, int) { not_available("page_rect"); }
py::dict py_document_get_page_font_basenames(PyQvDocument&, int) { not_available("get_page_font_basenames"); }

// The parameters are unnamed and none is inspected, so even an invalid page index yields the
// not-available error rather than a range error.
std::string py_document_get_text_plain(std::shared_ptr<QvExtract::QvPdfDocument>, int, bool) {
  not_available("get_text_plain");
}
// The dict, rawdict and blocks outputs all raise the same way; only the name in the message tells
// them apart.
py::object py_document_get_dict(PyQvDocument&, int, bool) { not_available("get_dict"); }
py::object py_document_get_rawdict(PyQvDocument&, int, bool) { not_available("get_rawdict"); }
py::object py_document_get_blocks(PyQvDocument&, int, bool) { not_available("get_blocks"); }
std::string py_document_extract_text(PyQvDocument&, int) { not_available("extract_text"); }
std::string py_document_get_all_text(PyQvDocument&) { not_available("get_all_text"); }
std::string py_document_get_json(PyQvDocument&, int, bool, bool) { not_available("get_json"); }
std::string py_document_get_all_dicts_json(PyQvDocument&, bool, bool) { not_available("get_all_dicts_json"); }

// Redaction raises before any rectangle or path is looked at.
py::dict py_document_redact_rects(PyQvDocument&, const std::string&, int, const QvRectList&) {
  not_available("redact_rects");
}
py::dict py_document_redact_pages(PyQvDocument&, const std::string&, const QvPageRectsMap&) {
  not_available("redact_pages");
}
// The bytes form raises too, and no output bytes are produced.
py::bytes py_document_redact_pages_bytes(PyQvDocument&, const QvPageRectsMap&) {
  not_available("redact_pages_bytes");
}

// Rendering and drawing extraction raise regardless of the page, the scale or the extra options
// object.
py::dict py_document_render_page(PyQvDocument&, int, float, const py::object&) { not_available("render_page"); }
py::list py_document_get_drawings(PyQvDocument&, int) { not_available("get_drawings"); }

// The JSON arguments are not parsed, because the error comes before any input is read.
py::bytes py_document_insert_text_to_pages_json(PyQvDocument&, const std::string&, const std::string&) {
  not_available("insert_text_to_pages_json");
}
py::bytes py_document_insert_text_to_pages_fit_spacing_json(PyQvDocument&, const std::string&,
                                                            const std::string&) {
  not_available("insert_text_to_pages_fit_spacing_json");
}
py::bytes py_document_insert_rects_to_pages_json(PyQvDocument&, const std::string&) {
  not_available("insert_rects_to_pages_json");
}

// The constructor itself raises, so every PdfiumEditorDoc() call from Python fails with
// RuntimeError.
PyPdfiumEditorDoc::PyPdfiumEditorDoc() { not_available("PdfiumEditorDoc()"); }
PyPdfiumEditorDoc::~PyPdfiumEditorDoc() = default;
// Both factories raise before the bytes or the path are used.
std::unique_ptr<PyPdfiumEditorDoc> PyPdfiumEditorDoc::from_bytes(std::string_view) {
  not_available("PdfiumEditorDoc(bytes)");
}
std::unique_ptr<PyPdfiumEditorDoc> PyPdfiumEditorDoc::from_path(const std::string&) {
  not_available("PdfiumEditorDoc(path)");
}
// Each editing and saving method raises with its own name, including close and save_to_file.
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
