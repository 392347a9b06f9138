#include "redaction/property_list.h"

#include "engine/document/dict_reader_objects.h"
#include "engine/document/document.h"
#include "engine/document/writers/dict_edit.h"
#include "engine/syntax/dict_reader.h"
#include "engine/syntax/lexer.h"

namespace quorvex {

std::optional<std::string> property_list_without_text(std::string_view dict) {
  std::string cleaned(dict);
  bool changed = false;
  for (const std::string key : {"/ActualText", "/Alt", "/E"}) {
    // A key written twice is removed twice.
    while (QvExtract::find_key(cleaned, key, QvExtract::QxKeyRule::kOwnLevel) != std::string::npos) {
      const size_t before = cleaned.size();
      QvExtract::remove_key_from_dict(cleaned, key);
      if (cleaned.size() == before) break;
      changed = true;
    }
  }
  if (!changed) return std::nullopt;
  return cleaned;
}

std::string named_property_list(QvExtract::QvPdfDocument& doc, const std::string& resources, const std::string& name) {
  if (resources.empty() || name.empty()) return {};
  const std::string properties =
      QvExtract::dict_after_key(doc, resources, "/Properties", QvExtract::QxKeyRule::kWholeName);
  if (properties.empty()) return {};
  std::string key = "/";
  key += QvExtract::qx_decode_name(name);
  return QvExtract::dict_after_key(doc, properties, key, QvExtract::QxKeyRule::kWholeName);
}

std::string form_resources(QvExtract::QvPdfDocument& doc, int form_object) {
  if (form_object <= 0) return {};
  return QvExtract::dict_after_key(doc, doc.read_obj_dict(form_object), "/Resources", QvExtract::QxKeyRule::kWholeName);
}

}  // namespace quorvex
