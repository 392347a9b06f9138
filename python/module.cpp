// Module entry: pybind11's multi-phase init refuses interpreters other than the one the
// module was built for ("Python version mismatch: ..."), then runs the definition once.

#include <pybind11/pybind11.h>

#include "insert_text/measure_text.h"
#include "python/document.h"
#include "python/document_pdfium.h"
#include "python/pdfium_editor_doc.h"
#include "python/without_interpreter_lock.h"

namespace py = pybind11;

namespace {

void define_quorvex_core_module(py::module_& m) {
  m.doc() = "Quorvex Python bridge (Pybind11)";
  m.def("measure_text_width", &Quorvex::MeasureTextWidth,
        "Measure the horizontal pixel width of a text string using HarfBuzz and FreeType.",
        py::arg("text"), py::arg("font_path"), py::arg("font_size"), py::arg("is_bold") = false,
        py::arg("is_italic") = false);
  register_document(m);
  register_pdfium_editor_doc(m);
  register_pdfium_failures();
  quorvex::wait_for_engine_work_at_exit();
}

}  // namespace

PYBIND11_MODULE(quorvex_core, m) { define_quorvex_core_module(m); }
