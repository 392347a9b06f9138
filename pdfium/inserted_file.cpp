#include "pdfium/inserted_file.h"

#include <exception>
#include <fstream>
#include <iterator>
#include <memory>

#include "engine/document/document.h"
#include "pdfium/pdfium_editor_doc.h"

namespace quorvex {

namespace {

std::string_view as_view(const std::vector<uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The pages the engine finds in the file's page tree (none when it falls back to a scan for
// content streams, which are no pages of the file).
int tree_page_count(std::string_view bytes) {
  const auto doc = QvExtract::QvPdfDocument::open_from_memory(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  return doc->page_object_number(0) > 0 ? doc->count_pages() : 0;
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
    // PDFium saves the pages it read: where it read fewer than the engine (a damaged page
    // tree the engine still follows), its file would lose pages.
    if (tree_page_count(complete) < tree_page_count(as_view(update))) return std::string(as_view(update));
    return complete;
  } catch (const std::exception&) {
    return std::string(as_view(update));
  }
}

}  // namespace quorvex
