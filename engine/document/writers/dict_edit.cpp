#include "engine/document/writers/dict_edit.h"

#include <algorithm>

#include "engine/document/dict_reader_objects.h"
#include "engine/syntax/dict_reader.h"
#include "engine/syntax/lexer.h"

namespace QvExtract {

namespace {

// A dictionary with /Contents set to a reference, where that reference begins (npos when
// the text has no ">>" to insert the key before), and the old value it replaced.
struct ContentsEdit {
  std::string text;
  size_t value = std::string::npos;
  std::string old_value;
};

ContentsEdit insert_contents(const std::string& dict, const std::string& ref) {
  const size_t close = dict.rfind(">>");
  if (close == std::string::npos) return {dict, std::string::npos, {}};
  const std::string key = " /Contents ";
  std::string out = dict;
  out.insert(close, key + ref + " ");
  return {std::move(out), close + key.size(), {}};
}

// A value of references alone, or of an array of them, ends where every reader ends it;
// anything else (a string that never closes, above all) may end elsewhere for some.
bool plain_references(std::string_view value) {
  if (value.size() >= 2 && value.front() == '[' && value.back() == ']') value = value.substr(1, value.size() - 2);
  return std::all_of(value.begin(), value.end(), [](char c) {
    return c == 'R' || qx_is_digit(static_cast<unsigned char>(c)) || qx_is_space(static_cast<unsigned char>(c));
  });
}

ContentsEdit replace_contents(const std::string& dict, const std::string& ref) {
  const size_t key = find_own_contents_key(dict);
  if (key == std::string::npos) return insert_contents(dict, ref);
  const size_t after = qx_key_end(dict, key, kContentsKey);
  const size_t v = qx_skip_space(dict, after);
  // A name is no content reference; the new key goes at the end and this one stays.
  if (v < dict.size() && dict[v] == '/') return insert_contents(dict, ref);
  const size_t end = value_end(dict, v, value_limit(dict));
  std::string out = dict;
  out.replace(v, end - v, v == after ? " " + ref : ref);
  return {std::move(out), v == after ? v + 1 : v, dict.substr(v, end - v)};
}

}  // namespace

size_t value_limit(std::string_view dict) {
  const size_t close = dict.rfind(">>");
  return close == std::string_view::npos ? dict.size() : close;
}

std::string set_contents_ref(const std::string& dict, const std::string& ref) { return replace_contents(dict, ref).text; }

std::string insert_contents_ref(const std::string& dict, const std::string& ref) { return insert_contents(dict, ref).text; }

const char* page_dict_fault_text(QvPageDictFault fault) {
  switch (fault) {
    case QvPageDictFault::kNone:
      break;
    case QvPageDictFault::kReadersDisagree:
      return "readers take it to end at different places (a \"<<\" or \">>\" inside a string or comment, or a "
             "\"<\" that opens no hexadecimal string)";
    case QvPageDictFault::kContentsValue:
      return "its /Contents value is not references alone, so readers may end it at different places";
    case QvPageDictFault::kContentsElsewhere:
      return "readers of the copy would take another /Contents entry than the new one (one after a string that "
             "never closes, or a second one)";
  }
  return "";
}

QvPageDictCopy copy_page_dict(const QvPdfObject& page, const std::string& ref) {
  // A dictionary whose tokens never close is copied as readers that count brackets take it.
  // Those end one that closes right after a hexadecimal string a byte early, at its ">".
  const std::string_view dict = object_dict_view(page);
  const bool hex_before_close = dict.size() == page.dict.size() + 1 && dict.starts_with(page.dict);
  if (!dict.empty() && dict != page.dict && !hex_before_close) return {{}, QvPageDictFault::kReadersDisagree};
  ContentsEdit edit = replace_contents(object_dict(page, QxDictEnd::kTokens), ref);
  // The keys after the old value stay only where it ends as the writer takes it to.
  if (!plain_references(edit.old_value)) return {{}, QvPageDictFault::kContentsValue};
  // Where readers of the copy look for the value (page content takes its first occurrence):
  // the new reference, or the copy would show the old content (or none).
  const std::string_view lookup = contents_lookup_text(edit.text);
  const size_t found = find_key_value(lookup, kContentsKey, QxKeyRule::kFirstOccurrence);
  if (found == std::string_view::npos || found + (edit.text.size() - lookup.size()) != edit.value) {
    return {{}, QvPageDictFault::kContentsElsewhere};
  }
  return {std::move(edit.text)};
}

std::string set_key_value(const std::string& dict, const std::string& key, const std::string& value) {
  const size_t at = find_key(dict, key, QxKeyRule::kOwnLevel);
  std::string out = dict;
  if (at == std::string::npos) {
    const size_t close = dict.rfind(">>");
    if (close != std::string::npos) out.insert(close, " " + key + " " + value + " ");
    return out;
  }
  const size_t after = qx_key_end(dict, at, key);
  const size_t v = qx_skip_space(dict, after);
  out.replace(after, value_end(dict, v, value_limit(dict)) - after, " " + value + " ");
  return out;
}

void remove_key_from_dict(std::string& dict, const std::string& key) {
  const size_t at = find_key(dict, key, QxKeyRule::kOwnLevel);
  if (at == std::string::npos) return;
  const size_t v = qx_skip_space(dict, qx_key_end(dict, at, key));
  dict.erase(at, value_end(dict, v, value_limit(dict)) - at);
}

}  // namespace QvExtract
