// Registration of the Python class PdfiumEditorDoc. Its methods take positional
// arguments only, and every PDFium call keeps the interpreter lock (PDFium is not
// thread-safe); reading and writing files do not.

#include "python/pdfium_editor_doc.h"

#include <pybind11/stl.h>

#include "pdfium/pdfium_editor_doc.h"
#include "python/bytes_like.h"
#include "python/without_interpreter_lock.h"

namespace py = pybind11;

void register_pdfium_editor_doc(py::module_& m) {
  py::class_<PyPdfiumEditorDoc>(m, "PdfiumEditorDoc")
      .def(py::init([]() { return std::make_unique<PyPdfiumEditorDoc>(); }))
      // Bytes-like before str: bytes, a bytearray or a memoryview is never taken for a path.
      .def(py::init([](const py::buffer& data) {
        const BytesLike bytes(data);
        return PyPdfiumEditorDoc::from_bytes(
            {reinterpret_cast<const char*>(bytes.bytes().data()), bytes.bytes().size()});
      }))
      .def(py::init([](const std::string& path) {
        auto bytes = quorvex::without_interpreter_lock([&] { return quorvex::SharedDocument::read_file(path); });
        return PyPdfiumEditorDoc::from_file(std::move(bytes));
      }))
      .def("close", &PyPdfiumEditorDoc::close)
      .def("import_pages", &PyPdfiumEditorDoc::import_pages)
      .def("save", [](PyPdfiumEditorDoc& self) { return py::bytes(self.save()); })
      .def("save_to_file",
           [](PyPdfiumEditorDoc& self, const std::string& path) {
             const std::string bytes = self.save();
             quorvex::without_interpreter_lock([&] {
               PyPdfiumEditorDoc::write_file(path, bytes);
               return true;
             });
           })
      .def("clean_contents", &PyPdfiumEditorDoc::clean_contents)
      .def("insert_image_rgba",
           [](PyPdfiumEditorDoc& self, int page_index, int width, int height, const py::bytes& rgba,
              const std::array<float, 4>& rect) {
             self.insert_image_rgba(page_index, width, height, std::string_view(rgba), rect);
           })
      .def("show_pdf_page", &PyPdfiumEditorDoc::show_pdf_page);
}
