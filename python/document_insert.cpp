// Text and rectangle insertion methods of a Document: the task JSON is read with the
// interpreter lock held, the engine runs without it, and the text methods' result is
// saved once more through PDFium as a complete file.

#include "python/document_insert.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "insert_text/insert_pipeline.h"
#include "insert_text/insert_tasks.h"
#include "insert_text/rect_insert.h"
#include "pdfium/pdfium_editor_doc.h"
#include "python/without_interpreter_lock.h"

namespace py = pybind11;

namespace {

using TextEntry = std::vector<uint8_t> (*)(QvExtract::QvPdfDocument*, const Quorvex::QvTaskMap<Quorvex::QvInsertTextTask>&,
                                           const std::string&, Quorvex::InsertProgress, int);

py::bytes to_bytes(std::string_view data) {
  PyObject* bytes = PyBytes_FromStringAndSize(data.data(), static_cast<Py_ssize_t>(data.size()));
  if (!bytes) {
    PyErr_Clear();
    throw std::runtime_error("Could not allocate bytes object!");
  }
  return py::reinterpret_steal<py::bytes>(bytes);
}

std::string_view as_view(const std::vector<uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The PDF the Document was opened from: its bytes, or its file read again; empty when
// that file cannot be read.
py::bytes input_pdf(const PyQvDocument& self) {
  if (!self.data.empty()) return to_bytes(as_view(self.data));
  std::ifstream file(self.path, std::ios::binary);
  if (!file) return to_bytes({});
  const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  return to_bytes(file.bad() ? std::string_view() : std::string_view(bytes));
}

// The incremental update saved by PDFium as one complete file; the update itself when
// PDFium cannot load or save it.
py::bytes resaved(const std::vector<uint8_t>& update) {
  std::string complete;
  try {
    const std::unique_ptr<PyPdfiumEditorDoc> editor = PyPdfiumEditorDoc::from_bytes(as_view(update));
    complete = editor->save();
    editor->close();
  } catch (const std::exception&) {
    return to_bytes(as_view(update));
  }
  return to_bytes(complete);
}

py::bytes insert_text(PyQvDocument& self, const std::string& json_str, const std::string& fonts_dir,
                      TextEntry entry) {
  const auto read = Quorvex::ReadTextTaskMap(json_str);
  if (!read.error.empty()) throw std::runtime_error(read.error);
  const std::vector<uint8_t> result =
      quorvex::without_interpreter_lock([&] { return entry(self.doc.get(), read.tasks, fonts_dir, {}, 0); });
  return result.empty() ? input_pdf(self) : resaved(result);
}

}  // namespace

py::bytes py_document_insert_text_to_pages_json(PyQvDocument& self, const std::string& json_str,
                                                const std::string& fonts_dir) {
  return insert_text(self, json_str, fonts_dir, &Quorvex::InsertTextToMultiplePages);
}

py::bytes py_document_insert_text_to_pages_fit_spacing_json(PyQvDocument& self, const std::string& json_str,
                                                            const std::string& fonts_dir) {
  return insert_text(self, json_str, fonts_dir, &Quorvex::InsertTextToMultiplePagesFitSpacing);
}

py::bytes py_document_insert_rects_to_pages_json(PyQvDocument& self, const std::string& json_str) {
  const auto read = Quorvex::ReadRectTaskMap(json_str);
  if (!read.error.empty()) throw std::runtime_error(read.error);
  const std::vector<uint8_t> result = quorvex::without_interpreter_lock(
      [&] { return Quorvex::InsertRectsToMultiplePages(self.doc.get(), read.tasks, {}, 0); });
  return to_bytes(as_view(result));
}
