// Whole-document texts made into one Python str.

#include "python/document_text_pool.h"

#include "python/without_interpreter_lock.h"

namespace py = pybind11;

py::str paged_text_str(std::shared_ptr<QvExtract::QvPdfDocument> document, const QvExtract::QvPagedText& paged) {
  QvExtract::QvPageTexts texts =
      quorvex::without_interpreter_lock([&] { return QvExtract::make_page_texts(document, 0, paged); });
  // Not reached by the engine's texts: the decoder raises its error for bad UTF-8.
  if (!texts.whole.valid) {
    const std::string joined = QvExtract::join_page_texts(texts, paged);
    PyObject* decoded = PyUnicode_DecodeUTF8(joined.data(), static_cast<Py_ssize_t>(joined.size()), nullptr);
    if (decoded == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(decoded);
  }
  PyObject* made = PyUnicode_New(static_cast<Py_ssize_t>(texts.whole.code_points),
                                 static_cast<Py_UCS4>(texts.whole.max_code_point));
  if (made == nullptr) throw py::error_already_set();
  py::str str = py::reinterpret_steal<py::str>(made);
  if (texts.whole.code_points == 0) return str;  // the shared empty str, never written
  const size_t unit_size = PyUnicode_KIND(made);
  void* const units = PyUnicode_DATA(made);
  quorvex::without_interpreter_lock([&] {
    QvExtract::write_page_texts(texts, paged, 0, unit_size, units);
    return true;
  });
  return str;
}
