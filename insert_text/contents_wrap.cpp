/*
 * Gives each page its new content stream while fencing its old content between a "q" stream and a
 * "Q" stream. WrapPageContents numbers the objects, writes the wrapper and Flate streams into
 * new_objects, and asks WrapFor for each page's opening stream. One ContentsWrapper then rewrites
 * each page object's text. ContentsWrapper::wrap handles four cases: no /Contents, a direct array,
 * a referenced array object, and a single stream reference. The wrapper caches per-object page
 * reference counts and a running total of shared-array bytes copied, so one wrapper serves every
 * page of a call.
 */
#include "insert_text/contents_wrap.h"

#include <climits>
#include <set>
#include <stdexcept>
#include <string_view>

#include "engine/document/dict_reader_objects.h"
#include "engine/document/document.h"
#include "engine/syntax/dict_reader.h"
#include "engine/syntax/lexer.h"
#include "insert_text/insert_limits.h"

namespace Quorvex {
namespace {

using QvExtract::kContentsKey;
constexpr size_t npos = std::string::npos;

// New objects are always written with generation 0.
std::string ref_text(int num) { return std::to_string(num) + " 0 R"; }

size_t skip_plain_space(std::string_view text, size_t pos) {
  while (pos < text.size() && QvExtract::qx_is_plain_space(static_cast<unsigned char>(text[pos]))) ++pos;
  return pos;
}

// Position just past the "]" closing the array that opens at `open`; npos when it does
// not close before `limit`.
size_t array_end(std::string_view text, size_t open, size_t limit) {
  const size_t end = QvExtract::value_end(text, open, limit);
  // value_end can stop early. The array only counts as closed when its last character is ']'.
  return end > open && end <= text.size() && text[end - 1] == ']' ? end : npos;
}

// The object number of a reference "N G R" at `pos` (N > 0, G >= 0) and the end of its R.
std::optional<QvExtract::QxObjRef> usable_ref(std::string_view text, size_t pos) {
  const auto ref = QvExtract::qx_read_obj_ref(text, pos);
  // Numbers above INT_MAX are rejected because callers cast num to int.
  if (!ref || ref->num < 1 || ref->num > INT_MAX || ref->gen < 0) return std::nullopt;
  return ref;
}

// Where the first dictionary of the text closes: the position of its ">>".
size_t dict_close(std::string_view text) {
  const size_t open = text.find("<<");
  if (open == npos) return npos;
  const size_t end = QvExtract::dict_end(text, open, QvExtract::QxDictEnd::kTokens);
  // dict_end points just past ">>", so subtracting 2 gives an insertion point before the closing
  // brackets.
  return end == npos ? npos : end - 2;
}

std::string_view page_dict_view(std::string_view text) {
  const size_t open = text.find("<<");
  // Key offsets found in this view are relative to the "<<", not to the start of the text.
  return open == npos ? std::string_view() : text.substr(open);
}

}  // namespace

std::string WrapperStreamObject(int num, char op) {
  // The Length of 3 counts the line feed, the operator and the line feed.
  return std::to_string(num) + " 0 obj\n<< /Length 3 >>\nstream\n\n" + op + "\n\nendstream\nendobj\n";
}

OldContentWrap WrapFor(const OldContentState& state, int q, int& free, std::map<int, std::string>& new_objects) {
  // When the old content is not already closed, the new stream closes it, so no "Q" stream follows
  // the old content.
  OldContentWrap wrap{q, !state.closed()};
  // With no extra restores, the call's shared "q" stream is enough.
  if (state.extra_restores == 0) return wrap;
  const std::string opening = OldContentOpening(state);
  new_objects[free] = std::to_string(free) + " 0 obj\n<< /Length " + std::to_string(opening.size()) +
                      " >>\nstream\n" + opening + "\nendstream\nendobj\n";
  // The post-increment uses up the object number that was just written.
  wrap.opening = free++;
  return wrap;
}

std::string ClosingAndContent(const OldContentState& state, std::string content) {
  if (state.closed()) return content;
  return OldContentClosing(state) + content;
}

bool ContentsWrapper::shared_by_pages(int object) {
  if (!contents_refs_) {
    // Built once per wrapper. A page object listed twice is counted once, and only /Contents
    // values that are a single reference are counted.
    contents_refs_.emplace();
    std::set<int> seen;
    for (int index = 0; index < doc_.count_pages(); ++index) {
      const int page = doc_.page_object_number(index);
      if (page <= 0 || !seen.insert(page).second) continue;
      const std::string dict = QvExtract::object_dict(*doc_.read_shared_obj(page), QvExtract::QxDictEnd::kTokens);
      const size_t key = QvExtract::find_key(dict, kContentsKey, QvExtract::QxKeyRule::kOwnLevel);
      if (key == npos) continue;
      if (const auto ref = usable_ref(dict, skip_plain_space(dict, QvExtract::qx_key_end(dict, key, kContentsKey))))
        ++(*contents_refs_)[static_cast<int>(ref->num)];
    }
  }
  const auto it = contents_refs_->find(object);
  return it != contents_refs_->end() && it->second > 1;
}

std::string ContentsWrapper::wrap(const std::string& page_text, int m, const OldContentWrap& old,
                                  std::map<int, std::string>& changed_objects) {
  // For q=10, m=12 and opening 10, opening is " 10 0 R " and closing is " 11 0 R 12 0 R ".
  std::string opening = " ";
  opening.append(ref_text(old.opening)).append(" ");
  std::string closing = " ";
  if (!old.closed_by_new_stream) closing.append(ref_text(q_ + 1)).append(" ");
  closing.append(ref_text(m)).append(" ");
  std::string text = page_text;
  const size_t close = dict_close(text);
  const std::string_view dict = page_dict_view(text);
  const size_t dict_start = text.size() - dict.size();
  const size_t key = dict.empty() ? npos : QvExtract::find_key(dict, kContentsKey, QvExtract::QxKeyRule::kOwnLevel);
  // A page with no /Contents has no old content to fence, so it only gets stream m.
  if (key == npos) {
    if (close == npos) throw std::runtime_error("cannot add /Contents to a page object without a dictionary");
    text.insert(close, " /Contents " + ref_text(m) + " ");
    return text;
  }
  const size_t value = skip_plain_space(text, dict_start + QvExtract::qx_key_end(dict, key, kContentsKey));
  if (value >= text.size()) return text;
  // Array searches stop at the page dictionary's ">>".
  const size_t limit = close == npos ? text.size() : close;

  if (text[value] == '[') {
    const size_t end = array_end(text, value, limit);
    if (end == npos) return text;
    // The insert at the later position goes first so that value + 1 still points at the same
    // place. Reversing the order would shift end.
    text.insert(end - 1, closing);
    text.insert(value + 1, opening);
    return text;
  }

  const auto ref = usable_ref(text, value);
  if (!ref) throw std::runtime_error("cannot read the /Contents reference of a page");
  const int object = static_cast<int>(ref->num);
  const QvExtract::QvPdfObject contents = doc_.read_obj(object);
  const size_t open = skip_plain_space(contents.body, 0);
  if (open < contents.body.size() && contents.body[open] == '[') {
    const size_t end = array_end(contents.body, open, contents.body.size());
    if (end == npos) return text;
    const std::string_view inner = std::string_view(contents.body).substr(open + 1, end - 1 - (open + 1));
    if (shared_by_pages(object)) {
      // Rewriting the shared array would give every page sharing it this page's stream.
      copied_bytes_ += inner.size();
      if (copied_bytes_ > QvExtract::kMaxSharedContentsCopyBytes)
        throw std::runtime_error("content arrays shared by pages are too large to copy");
      // The reference "N G R" is replaced by a direct array holding the shared array's entries
      // inside this page's fences.
      text.replace(value, ref->end - value, "[" + opening + std::string(inner) + closing + "]");
      return text;
    }
    std::string body = contents.body;
    // Same order as above: the later insert first, so open + 1 stays valid.
    body.insert(end - 1, closing);
    body.insert(open + 1, opening);
    // The array object keeps its own generation number.
    changed_objects[object] =
        std::to_string(object) + " " + std::to_string(contents.gen) + " obj\n" + body + "\nendobj\n";
    return text;
  }
  // "/Contents 5 0 R" becomes "/Contents [ 10 0 R 5 0 R 11 0 R 12 0 R ]". The closing part goes in
  // after R first, so value stays valid.
  text.insert(ref->end, closing + "]");
  text.insert(value, "[" + opening);
  return text;
}

void WrapPageContents(int n, const std::map<int, std::vector<uint8_t>>& page_contents,
                      const std::map<int, OldContentState>& old_states, std::map<int, std::string>& changed_objects,
                      std::map<int, std::string>& new_objects, QvExtract::QvPdfDocument& doc) {
  new_objects[n] = WrapperStreamObject(n, 'q');
  new_objects[n + 1] = WrapperStreamObject(n + 1, 'Q');
  ContentsWrapper wrapper(doc, n);
  int m = n + 2;
  // Opening streams are numbered after the per-page content streams. For n=10 with three pages,
  // content is 12 to 14 and free starts at 15.
  int free = m + static_cast<int>(page_contents.size());
  for (const auto& [index, content] : page_contents) {
    const int page = doc.page_object_number(index);
    new_objects[m] = std::to_string(m) + " 0 obj\n<< /Filter /FlateDecode /Length " + std::to_string(content.size()) +
                     " >>\nstream\n" + std::string(content.begin(), content.end()) + "\nendstream\nendobj\n";
    const auto it = changed_objects.find(page);
    const std::string page_text = it == changed_objects.end() ? std::string() : it->second;
    const auto state = old_states.find(index);
    const OldContentWrap old =
        state == old_states.end() ? OldContentWrap{n, false} : WrapFor(state->second, n, free, new_objects);
    // wrap may also put rewritten array objects into changed_objects.
    changed_objects[page] = wrapper.wrap(page_text, m, old, changed_objects);
    ++m;
  }
}

}  // namespace Quorvex
