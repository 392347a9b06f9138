/*
 * Each reader finds where the value after a key begins and parses one kind of value there,
 * following an indirect reference through the document's read_obj where the value may live in
 * another object. Most readers test that position against the text's size, so an absent key (npos)
 * gives their empty, false, -1 or default result.
 */
#include "engine/resources/key_values.h"

#include "engine/document/document.h"
#include "engine/document/lexer.h"
#include "engine/document/pdf_strings.h"
#include "engine/resources/pdf_number.h"

namespace QvExtract {

std::string name_after_key(std::string_view text, std::string_view key) {
  return qx_name_at(text, find_value_after_whole_key(text, key));
}

int ref_after_key(std::string_view text, std::string_view key) {
  return qx_ref_id_at(text, find_value_after_whole_key(text, key));
}

std::vector<int> ref_array_after_key(QvPdfDocument& doc, const std::string& text, std::string_view key) {
  const size_t pos = qx_find_key(text, key);
  if (pos == std::string::npos) return {};
  // The document's reader takes the first occurrence of the key, which from here on is
  // the whole-name one.
  return doc.parse_ref_array_after_key(text.substr(pos), std::string(key));
}

void extract_inline_dict_after_key(const std::string& text, std::string_view key, std::string& out) {
  const size_t pos = find_value_after_whole_key(text, key);
  if (pos == std::string::npos || text.compare(pos, 2, "<<") != 0) return;
  const std::string_view dict = extract_dict_view(std::string_view(text).substr(pos));
  if (!dict.empty()) out.assign(dict);
}

std::string dict_after_key(QvPdfDocument& doc, const std::string& text, std::string_view key) {
  std::string dict;
  const int ref = ref_after_key(text, key);
  // A reference is tried first; when it reads as no object number, or its object has no
  // dictionary, the value is looked for as an inline dictionary instead.
  if (ref > 0) dict = doc.read_obj(ref).dict;
  if (dict.empty()) extract_inline_dict_after_key(text, key, dict);
  return dict;
}

bool read_array_after_key(QvPdfDocument& doc, const std::string& text, std::string_view key, std::string& out) {
  const size_t pos = find_value_after_whole_key(text, key);
  if (pos >= text.size()) return false;
  // An inline array is copied from the text; any other value must be a reference, and the first
  // '[' of that object's body (or of its dictionary when the body is empty) starts the array.
  if (text[pos] == '[') return extract_array_text(text, pos, out);
  const int ref = qx_ref_id_at(text, pos);
  if (ref <= 0) return false;
  const QvPdfObject obj = doc.read_obj(ref);
  const std::string& holder = obj.body.empty() ? obj.dict : obj.body;
  return extract_array_text(holder, holder.find('['), out);
}

double parse_number_after_key(std::string_view text, std::string_view key, double default_value) {
  size_t pos = find_value_after_whole_key(text, key);
  if (pos >= text.size()) return default_value;
  double value = 0;
  return read_pdf_number(text, pos, value) ? value : default_value;
}

int read_int_after_key(std::string_view text, std::string_view key) {
  const size_t pos = find_value_after_whole_key(text, key);
  // The -1 keeps an absent key apart from a value that reads as 0.
  if (pos >= text.size()) return -1;
  return read_pdf_int(text.substr(pos));
}

std::string read_name_or_string_after_key(std::string_view text, std::string_view key) {
  size_t pos = find_value_after_whole_key(text, key);
  if (pos >= text.size()) return {};
  std::vector<uint8_t> bytes;
  switch (text[pos]) {
    case '/':
      return qx_name_at(text, pos);
    case '(':
      bytes = read_literal_string(text, pos);
      break;
    case '<':
      // A '<' followed by another '<' opens a dictionary, not a hexadecimal string, so it yields
      // empty.
      if (pos + 1 < text.size() && text[pos + 1] == '<') return {};
      bytes = read_hex_string(text, pos);
      break;
    default:
      return {};
  }
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace QvExtract
