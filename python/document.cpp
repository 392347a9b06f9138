// Registration of the Python class Document.

#include "python/document.h"

#include <pybind11/stl.h>

#include "python/document_insert.h"
#include "python/document_pdfium.h"
#include "python/document_redaction.h"
#include "python/document_text.h"

namespace py = pybind11;

// Registers the Document class on module m. Every method takes PyQvDocument by reference, and the
// type caster declared with PyQvDocument refuses an instance that __new__ made without __init__.
// Such a call therefore raises TypeError instead of reaching a body.
void register_document(py::module_& m) {
  // pybind11 tries overloads in the order they are defined. The methods below accept positional or
  // keyword calls by the names given in py::arg, so renaming an argument breaks any caller that
  // passes it by keyword.
  py::class_<PyQvDocument>(m, "Document")
      // Bytes-like before str: bytes, a bytearray or a memoryview is never taken for a path.
      .def(py::init(&py_document_init_from_bytes))
      .def(py::init(&py_document_init_from_path))
      .def("page_count", &PyQvDocument::page_count)
      .def("is_encrypted", &PyQvDocument::is_encrypted)
      .def("clear_page_cache", &PyQvDocument::clear_page_cache,
           "Clear document cache to release memory after processing a page.")
      .def("page_rect", &py_document_page_rect, py::arg("page_index") = 0)
      .def("get_text_plain", &py_document_get_text_plain, py::arg("page_index") = 0, py::arg("sort") = false)
      .def("get_dict", &py_document_get_dict, py::arg("page_index") = 0, py::arg("sort") = false)
      .def("get_rawdict", &py_document_get_rawdict, py::arg("page_index") = 0, py::arg("sort") = false)
      .def("get_blocks", &py_document_get_blocks, py::arg("page_index") = 0, py::arg("sort") = false)
      .def("extract_text", &py_document_extract_text, py::arg("page_index") = 0)
      .def("get_all_text", &py_document_get_all_text)
      .def("get_json", &py_document_get_json, py::arg("page_index") = 0, py::arg("include_chars") = false,
           py::arg("sort") = false)
      .def("get_all_dicts_json", &py_document_get_all_dicts_json, py::arg("include_chars") = false,
           py::arg("sort") = false)
      .def("get_drawings", &py_document_get_drawings, py::arg("page_index") = 0)
      // min_overlap_ratio is checked as a float and then unused.
      .def(
          "redact_pages_bytes",
          [](PyQvDocument& self, const QvPageRectsMap& page_rects, float) {
            // Returns the redacted file as bytes and writes nothing. pybind11 converts the map
            // from a dict of page index to lists of four-number rectangles; a malformed argument
            // matches no overload and raises TypeError.
            return py_document_redact_pages_bytes(self, page_rects);
          },
          py::arg("page_rects_map"), py::arg("min_overlap_ratio") = 0.0f)
      .def(
          "redact_pages",
          [](PyQvDocument& self, const std::string& output_pdf, const QvPageRectsMap& page_rects, float) {
            // Writes the update to output_pdf and returns an empty dict. An empty update or a
            // failed write raises RuntimeError, so no failure comes back as an empty dict.
            return py_document_redact_pages(self, output_pdf, page_rects);
          },
          py::arg("output_pdf"), py::arg("page_rects_map"), py::arg("min_overlap_ratio") = 0.0f)
      .def(
          "redact_rects",
          [](PyQvDocument& self, const std::string& output_pdf, int page_index, const QvRectList& rects,
             float) { return py_document_redact_rects(self, output_pdf, page_index, rects); },
          py::arg("output_pdf"), py::arg("page_index"), py::arg("rects"), py::arg("min_overlap_ratio") = 0.0f)
      .def("insert_text_to_pages_json", &py_document_insert_text_to_pages_json, py::arg("json_str"),
           py::arg("fonts_dir") = "")
      .def("insert_text_to_pages_fit_spacing_json", &py_document_insert_text_to_pages_fit_spacing_json,
           py::arg("json_str"), py::arg("fonts_dir") = "")
      .def("insert_rects_to_pages_json", &py_document_insert_rects_to_pages_json, py::arg("json_str"))
      .def("get_page_font_basenames", &py_document_get_page_font_basenames, py::arg("page_index") = 0)
      .def("render_page", &py_document_render_page, py::arg("page_index") = 0, py::arg("scale") = 1.0f,
           py::arg("clip") = py::none());
}
