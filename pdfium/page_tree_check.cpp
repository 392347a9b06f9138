#include "pdfium/page_tree_check.h"

#include <climits>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/document/document.h"
#include "engine/document/lexer.h"

namespace quorvex {

namespace {

using QvExtract::QvPdfDocument;

// The next "N G R" of an array's text from `pos` on (moved past it); false at anything else.
bool next_reference(std::string_view array, size_t& pos, int& num) {
  const char* limit = array.data() + array.size();
  char* end = nullptr;
  const long number = QvExtract::qx_strtol(array.data() + pos, limit, &end, 10);
  const char* after_number = end;
  if (after_number == array.data() + pos) return false;
  QvExtract::qx_strtol(after_number, limit, &end, 10);
  if (end == after_number) return false;
  const size_t r = QvExtract::qx_skip_space(array, static_cast<size_t>(end - array.data()));
  if (r >= array.size() || array[r] != 'R' || number < 1 || number > INT32_MAX) return false;
  num = static_cast<int>(number);
  pos = r + 1;
  return r + 1 == array.size() || QvExtract::qx_is_name_delimiter(static_cast<unsigned char>(array[r + 1]));
}

bool is_dictionary(const QvExtract::QvPdfObject& object) {
  return !object.dict.empty() && QvExtract::qx_skip_space(object.body, 0) == object.body.find("<<");
}

// Pushes the nodes a page tree node lists; false when one entry is no reference to a dictionary.
bool list_kids(QvPdfDocument& doc, const std::string& node, std::vector<int>& pending) {
  const size_t at = QvExtract::find_value_after_key(node, "/Kids");
  std::string kids;
  if (!QvExtract::extract_array_text(node, at, kids)) return false;
  const std::string_view entries = std::string_view(kids).substr(1, kids.size() - 2);  // inside [ ]
  for (size_t pos = QvExtract::qx_skip_space(entries, 0); pos < entries.size();
       pos = QvExtract::qx_skip_space(entries, pos)) {
    int num = 0;
    if (!next_reference(entries, pos, num) || !is_dictionary(doc.read_obj(num))) return false;
    pending.push_back(num);
  }
  return true;
}

}  // namespace

bool page_tree_takes_pages(std::string_view pdf) {
  auto doc = QvPdfDocument::open_from_memory(std::vector<uint8_t>(pdf.begin(), pdf.end()));
  // PDFium writes the trailer (or the cross-reference stream holding /Root) last.
  const size_t root_at = pdf.rfind("/Root");
  if (root_at == std::string_view::npos) return false;
  const int root = QvPdfDocument::parse_ref_id_after_key(std::string(pdf.substr(root_at)), "/Root");
  const int pages = root > 0 ? QvPdfDocument::parse_ref_id_after_key(doc->read_obj(root).dict, "/Pages") : -1;
  if (pages < 1) return false;
  std::vector<int> pending{pages};
  std::unordered_set<int> seen;
  while (!pending.empty()) {
    const int num = pending.back();
    pending.pop_back();
    if (!seen.insert(num).second) continue;
    const QvExtract::QvPdfObject node = doc->read_obj(num);
    if (!is_dictionary(node)) return false;
    if (node.dict.find("/Kids") != std::string::npos && !list_kids(*doc, node.dict, pending)) return false;
  }
  return true;
}

}  // namespace quorvex
