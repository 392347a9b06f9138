#include "engine/resources/shared_font_values.h"

#include <array>

#include "engine/document/document.h"
#include "engine/resources/font_dictionary.h"
#include "engine/syntax/dict_reader.h"

namespace QvExtract {

namespace {

// Keys whose values the builders read besides the subtype, base font and encoding; a font
// that names any of them anywhere builds its own values.
constexpr std::array<const char*, 7> kOwnValueKeys = {"/ToUnicode", "/FontDescriptor", "/Widths", "/FirstChar",
                                                      "/LastChar", "/DescendantFonts", "/FontMatrix"};

// The encoding as the builders read it: a name, an object (by number) or an inline dictionary.
std::string encoding_key(const std::string& dict) {
  if (std::string name = parse_name_after_key(dict, "/Encoding", QxKeyRule::kWholeName); !name.empty()) {
    return "/" + name;
  }
  if (const int ref = parse_ref_id_after_key(dict, "/Encoding", QxKeyRule::kWholeName); ref > 0) {
    return std::to_string(ref) + " R";
  }
  std::string inline_dict;
  extract_inline_dict_after_key(dict, "/Encoding", QxKeyRule::kWholeName, inline_dict);
  return inline_dict;
}

}  // namespace

std::string shared_font_key(const std::string& dict) {
  const std::string subtype = font_subtype(dict);
  if (subtype != "Type1" && subtype != "TrueType" && subtype != "MMType1") return {};
  if (is_type0_font_dict(dict)) return {};
  for (const char* key : kOwnValueKeys) {
    if (dict.find(key) != std::string::npos) return {};
  }
  return subtype + "\n" + parse_name_after_key(dict, "/BaseFont", QxKeyRule::kWholeName) + "\n" + encoding_key(dict);
}

}  // namespace QvExtract
