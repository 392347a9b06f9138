// The dictionary reader: values that may stand in another object, and objects' dictionaries.

#include "engine/document/dict_reader_objects.h"

#include "engine/document/document.h"
#include "engine/syntax/lexer.h"

namespace QvExtract {

namespace {

constexpr size_t npos = std::string_view::npos;

}  // namespace

std::vector<int> parse_ref_array_after_key(QvPdfDocument& doc, std::string_view text, std::string_view key,
                                           QxKeyRule rule) {
  const size_t pos = find_key_value(text, key, rule);
  if (pos == npos) return {};
  if (pos < text.size() && text[pos] == '[') return parse_first_ref_array(text.substr(pos));
  const int ref = qx_ref_id_at(text, pos);
  if (ref <= 0) return {};
  // An object that holds no reference array, as an object read empty does, gives back `ref`
  // itself, so a single reference always yields at least that one number.
  return referenced_refs(*doc.read_shared_obj(ref), ref);
}

// A value that reads as a reference starts with a digit: it is no inline dictionary either.
std::string dict_after_key(QvPdfDocument& doc, std::string_view text, std::string_view key, QxKeyRule rule) {
  const size_t pos = find_key_value(text, key, rule);
  const int ref = qx_ref_id_at(text, pos);
  // A reference wins over inline text: the result is then the referenced object's dictionary text
  // as read, which may be empty.
  if (ref > 0) return doc.read_shared_obj(ref)->dict;
  const size_t end = dict_end(text, pos, QxDictEnd::kBracketPairs);
  return end == npos ? std::string() : std::string(text.substr(pos, end - pos));
}

bool read_array_after_key(QvPdfDocument& doc, std::string_view text, std::string_view key, QxKeyRule rule,
                          std::string& out) {
  const size_t pos = find_key_value(text, key, rule);
  // A missing key gives npos, which this test also catches, so no index past the text is taken.
  if (pos >= text.size()) return false;
  if (text[pos] == '[') return extract_array_text(text, pos, out);
  const int ref = qx_ref_id_at(text, pos);
  if (ref <= 0) return false;
  const std::shared_ptr<const QvPdfObject> obj = doc.read_shared_obj(ref);
  // The array is looked for in the body first; the dictionary text is searched only when the body
  // is empty.
  const std::string& holder = obj->body.empty() ? obj->dict : obj->body;
  return extract_array_text(holder, holder.find('['), out);
}

std::vector<int> referenced_refs(const QvPdfObject& target, int ref) {
  // For example, a body "[4 0 R 7 0 R]" gives {4, 7}; a body and dictionary with no references
  // give {ref}.
  std::vector<int> refs = parse_first_ref_array(target.body);
  if (refs.empty()) refs = parse_first_ref_array(target.dict);
  if (refs.empty()) refs.push_back(ref);
  return refs;
}

std::string_view object_dict_view(const QvPdfObject& obj) {
  std::string_view body = obj.body;
  // The body is cut at its first "stream", so that no "<<" in the stream data can be taken for the
  // dictionary.
  if (obj.has_stream) body = body.substr(0, body.find("stream"));
  return first_dict(body, QxDictEnd::kTokens);
}

std::string object_dict(const QvPdfObject& obj, QxDictEnd rule) {
  if (rule == QxDictEnd::kBracketPairs) {
    // kBracketPairs prefers the stored dictionary text and reads the body only when that is empty.
    return obj.dict.empty() ? std::string(first_dict(obj.body, rule)) : obj.dict;
  }
  const std::string_view dict = object_dict_view(obj);
  // kTokens works the other way round: the tokenised view first, and the stored text only when no
  // dictionary closes before any stream data.
  return dict.empty() ? obj.dict : std::string(dict);
}

}  // namespace QvExtract
