/*
 * Parses a document saved by PDFium with the engine's own reader and walks its page tree
 * depth-first from the catalog's /Pages reference, with a set of visited objects. Each node must
 * be a dictionary. A node with /Kids must have /Type absent or /Pages, and each kid must be a
 * reference to a dictionary. A node without /Kids must have /Type absent or /Page. The first node
 * that breaks a rule makes the answer false.
 */
#include "pdfium/page_tree_check.h"

#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/document/document.h"
#include "engine/syntax/dict_reader.h"
#include "engine/syntax/lexer.h"
#include "pdfium/pdfium_handles.h"

namespace quorvex {

namespace {

using QvExtract::QvPdfDocument;

// The dictionary's own /Type is absent or `expected`.
bool type_absent_or(std::string_view dict, std::string_view expected) {
  // The value must match expected and end there: /Pages does not pass for /Page, because that
  // match stops before the s.
  const size_t at = QvExtract::find_key_value(dict, "/Type", QvExtract::QxKeyRule::kOwnLevel);
  if (at == std::string_view::npos) return true;
  const std::string_view rest = dict.substr(at);
  const size_t end = QvExtract::qx_key_end(rest, 0, expected);
  return end != std::string_view::npos && QvExtract::qx_ends_name(rest, end);
}

// The "N G R" of an array's text at `pos` (moved past it), ending a name; false at
// anything else.
bool next_reference(std::string_view array, size_t& pos, int& num) {
  const std::optional<QvExtract::QxObjRef> ref = QvExtract::qx_read_obj_ref(array, pos);
  // Object numbers below 1 or above INT32_MAX are refused, so the cast to int is exact.
  if (!ref || ref->num < 1 || ref->num > INT32_MAX) return false;
  num = static_cast<int>(ref->num);
  pos = ref->end;
  return QvExtract::qx_ends_name(array, pos);
}

bool is_dictionary(const QvExtract::QvPdfObject& object) {
  // The body must itself open with <<: an array such as [<< >>] may hold a dictionary, yet it is
  // refused, because its first non-space character is the bracket.
  return !object.dict.empty() && QvExtract::qx_skip_space(object.body, 0) == object.body.find("<<");
}

// Pushes what a node's /Kids lists; false when an entry is no reference to a dictionary.
bool list_kids(QvPdfDocument& doc, const std::string& node, size_t kids_at, std::vector<int>& pending) {
  std::string kids;
  if (!QvExtract::extract_array_text(node, kids_at, kids)) return false;
  // Dropping the first and last characters turns "[3 0 R 7 0 R]" into "3 0 R 7 0 R"; "[]" leaves
  // nothing and passes with no kids.
  const std::string_view entries = std::string_view(kids).substr(1, kids.size() - 2);  // inside [ ]
  for (size_t pos = QvExtract::qx_skip_space(entries, 0); pos < entries.size();
       pos = QvExtract::qx_skip_space(entries, pos)) {
    int num = 0;
    if (!next_reference(entries, pos, num) || !is_dictionary(doc.read_obj(num))) return false;
    pending.push_back(num);
  }
  return true;
}

int reference_at(std::string_view text, size_t at) {
  int num = 0;
  int gen = 0;
  if (at == std::string_view::npos || !QvExtract::qx_parse_obj_ref(text.data() + at, text.data() + text.size(), num, gen)) {
    return -1;
  }
  return num;
}

}  // namespace

bool page_tree_sound(std::string_view pdf) {
  auto doc = QvPdfDocument::open_from_memory(std::vector<uint8_t>(pdf.begin(), pdf.end()));
  const int root = doc->root_object();
  const std::string catalog = root > 0 ? doc->read_obj(root).dict : std::string();
  const int pages =
      reference_at(catalog, QvExtract::find_key_value(catalog, "/Pages", QvExtract::QxKeyRule::kOwnLevel));
  // A missing root, a catalog without /Pages or a /Pages value that is no reference all end here
  // as false.
  if (pages < 1) return false;
  std::vector<int> pending{pages};
  std::unordered_set<int> seen;
  while (!pending.empty()) {
    const int num = pending.back();
    pending.pop_back();
    // A node already visited is skipped, so a tree whose /Kids lead back to an ancestor or share a
    // node still ends.
    if (!seen.insert(num).second) continue;
    const QvExtract::QvPdfObject node = doc->read_obj(num);
    if (!is_dictionary(node)) return false;
    const size_t kids_at = QvExtract::find_key_value(node.dict, "/Kids", QvExtract::QxKeyRule::kOwnLevel);
    const bool fits = kids_at == std::string::npos ? type_absent_or(node.dict, "/Page")
                                                   : type_absent_or(node.dict, "/Pages") &&
                                                         list_kids(*doc, node.dict, kids_at, pending);
    if (!fits) return false;
  }
  return true;
}

bool page_tree_sound(FPDF_DOCUMENT document) {
  std::string saved;
  // Saved as a complete file so that the check reads the tree as PDFium holds it now, edits
  // included.
  return save_as_copy(document, saved) && page_tree_sound(saved);
}

}  // namespace quorvex
