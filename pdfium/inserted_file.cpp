#include "pdfium/inserted_file.h"

#include <exception>
#include <fstream>
#include <iterator>
#include <memory>

#include "pdfium/pdfium_editor_doc.h"

namespace quorvex {

namespace {

std::string_view as_view(const std::vector<uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::string read_source(std::string_view source_bytes, const std::string& source_path) {
  if (!source_bytes.empty()) return std::string(source_bytes);
  std::ifstream file(source_path, std::ios::binary);
  if (!file) return {};
  std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  return file.bad() ? std::string() : bytes;
}

}  // namespace

std::string complete_inserted_file(const std::vector<uint8_t>& update, std::string_view source_bytes,
                                   const std::string& source_path) {
  if (update.empty()) return read_source(source_bytes, source_path);
  try {
    const std::unique_ptr<PyPdfiumEditorDoc> editor = PyPdfiumEditorDoc::from_bytes(as_view(update));
    std::string complete = editor->save();
    editor->close();
    return complete;
  } catch (const std::exception&) {
    return std::string(as_view(update));
  }
}

}  // namespace quorvex
