/*
 * Small readers of font dictionary text shared by the font builders: subtype tests, the first
 * descendant, the font descriptor and its program reference, and decoded stream data.
 */
#include "engine/resources/font_dictionary.h"

#include "engine/document/dict_reader_objects.h"
#include "engine/document/document.h"
#include "engine/document/filters/stream_filters.h"
#include "engine/syntax/dict_reader.h"

namespace QvExtract {

std::string font_subtype(const std::string& dict) {
  return parse_name_after_key(dict, "/Subtype", QxKeyRule::kWholeName);
}

bool is_type0_subtype(const std::string& dict) { return font_subtype(dict) == "Type0"; }

QvPdfObject read_first_descendant(QvPdfDocument& doc, const std::string& dict) {
  const std::vector<int> descendants = parse_ref_array_after_key(doc, dict, "/DescendantFonts", QxKeyRule::kWholeName);
  // A missing /DescendantFonts array, or a first entry below 1, gives the default object.
  if (descendants.empty() || descendants.front() < 1) return {};
  return doc.read_obj(descendants.front());
}

std::string get_font_descriptor_text(QvPdfDocument& doc, const std::string& dict) {
  return dict_after_key(doc, dict, "/FontDescriptor", QxKeyRule::kWholeName);
}

std::string find_font_descriptor_text(QvPdfDocument& doc, const std::string& dict) {
  std::string descriptor = get_font_descriptor_text(doc, dict);
  if (descriptor.empty() && is_type0_subtype(dict)) {
    descriptor = get_font_descriptor_text(doc, read_first_descendant(doc, dict).dict);
  }
  return descriptor;
}

int font_file_ref(const std::string& descriptor, const QvFontFileKeys& order) {
  for (const char* key : order) {
    // Entries are tried in the order given, and a reference of 0 or less counts as absent. A
    // descriptor with both /FontFile3 and /FontFile gives /FontFile under kBuilderFontFileKeys and
    // /FontFile3 under kCallerFontFileKeys.
    if (const int ref = parse_ref_id_after_key(descriptor, key, QxKeyRule::kWholeName); ref > 0) return ref;
  }
  return 0;
}

std::vector<uint8_t> stream_data(QvPdfDocument& doc, const QvPdfObject& obj) {
  std::vector<uint8_t> data = decode_stream(obj.stream, obj.dict, &doc);
  // A stream that decodes to nothing, including one that is really empty, yields its raw bytes.
  if (data.empty()) data = obj.stream;
  return data;
}

bool is_type0_font_dict(const std::string& dict) {
  if (is_type0_subtype(dict)) return true;
  // These are plain substring tests anywhere in the text, so a mark inside a nested dictionary
  // also counts. Only these two spacings are recognised.
  for (const char* mark : {"/Subtype /Type0", "/Subtype/Type0", "/Encoding /Identity-H", "/Encoding/Identity-H"}) {
    if (dict.find(mark) != std::string::npos) return true;
  }
  return false;
}

}  // namespace QvExtract
