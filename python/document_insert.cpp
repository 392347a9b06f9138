// Text and rectangle insertion methods of a Document: the task JSON is read with the
// interpreter lock held, the engine runs without it, and the text methods' result is
// saved once more through PDFium as a complete file (with the lock, which PDFium needs).

#include "python/document_insert.h"

#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "engine/document/document.h"
#include "insert_text/insert_pipeline.h"
#include "insert_text/insert_request.h"
#include "insert_text/insert_tasks.h"
#include "insert_text/rect_insert.h"
#include "pdfium/inserted_file.h"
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

std::string_view as_view(std::span<const uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// A task map read and checked against the document: text that is no JSON is a
// RuntimeError; JSON that asks for something wrong, a ValueError naming the task.
template <typename Task>
Quorvex::QvTaskMap<Task> checked_tasks(PyQvDocument& self, const Quorvex::QvTaskMapResult<Task>& read) {
  if (read.invalid) throw std::invalid_argument(read.error);
  if (!read.error.empty()) throw std::runtime_error(read.error);
  Quorvex::CheckInsertionRequest(*self.doc, read.tasks);
  Quorvex::CheckTaskBoxesOnPages(*self.doc, read);
  return read.tasks;
}

py::bytes insert_text(PyQvDocument& self, const std::string& json_str, const std::string& fonts_dir,
                      TextEntry entry) {
  const auto tasks = checked_tasks(self, Quorvex::ReadTextTaskMap(json_str));
  const std::vector<uint8_t> result =
      quorvex::without_interpreter_lock([&] { return entry(self.doc.get(), tasks, fonts_dir, {}, 0); });
  return to_bytes(quorvex::complete_inserted_file(result, as_view(self.doc->source_bytes()), self.path));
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
  const auto tasks = checked_tasks(self, Quorvex::ReadRectTaskMap(json_str));
  const std::vector<uint8_t> result = quorvex::without_interpreter_lock(
      [&] { return Quorvex::InsertRectsToMultiplePages(self.doc.get(), tasks, {}, 0); });
  return to_bytes(as_view(result));
}
