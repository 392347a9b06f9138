#include "engine/resources/font_unicode.h"

#include <cstdint>
#include <mutex>

#include "engine/document/document.h"
#include "engine/document/lexer.h"
#include "engine/encoding/builtin_cmaps.h"
#include "engine/encoding/code_point.h"
#include "engine/encoding/glyph_name_encodings.h"
#include "engine/encoding/glyph_names.h"
#include "engine/encoding/symbolic_fonts.h"
#include "engine/encoding/tounicode_cmap.h"
#include "engine/resources/font_dictionary.h"
#include "engine/resources/font_map_frame_internal.h"
#include "engine/resources/key_values.h"
#include "engine/resources/pdf_number.h"

namespace QvExtract {

namespace {

constexpr int32_t kReplacementCharacter = 0xFFFD;

// The table whose word the lower-cased font name holds first; null when none.
const QvSymbolicFontMap* symbolic_table_for(const std::string& key) {
  if (key.find("cmmi") != std::string::npos) return &get_oml_mapping();
  if (key.find("cmsy") != std::string::npos) return &get_oms_mapping();
  if (key.find("symbol") != std::string::npos) return &get_symbol_mapping();
  if (key.find("dingbats") != std::string::npos) return &get_zapf_dingbats_mapping();
  return nullptr;
}

// Codes 0-255 that are `open` take the table's code point where it has one.
template <class IsOpen>
void fill_from_symbolic_table(const QvSymbolicFontMap& table, QvCodeToUnicodeMap& map, IsOpen is_open) {
  for (int32_t code = 0; code <= 255; ++code) {
    const auto entry = map.find(code);
    if (entry != map.end() && !entry->second.empty() && !is_open(entry->second.front())) continue;
    const auto value = table.find(code);
    if (value != table.end()) map[code] = {value->second};
  }
}

QvCodeToUnicodeMap tounicode_stream_map(QvPdfDocument& doc, const std::string& dict) {
  const int ref = ref_after_key(dict, "/ToUnicode");
  if (ref <= 0) return {};
  const QvPdfObject cmap = doc.read_obj(ref);
  if (!cmap.has_stream || cmap.stream.empty()) return {};
  return parse_tounicode_cmap(stream_data(doc, cmap));
}

// Code points written as Windows-1252 bytes take their meaning; an entry that then holds a
// control character other than tab, line feed or carriage return is dropped.
void repair_windows_1252(QvCodeToUnicodeMap& map) {
  for (auto entry = map.begin(); entry != map.end();) {
    bool drop = false;
    for (int32_t& cp : entry->second) {
      uint32_t u = static_cast<uint32_t>(cp);
      if (u >= 0x80 && u <= 0x9F && windows_1252_high_table[u - 0x80] != 0) {
        u = windows_1252_high_table[u - 0x80];
        cp = static_cast<int32_t>(u);
      }
      if (u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D) {
        drop = true;
        break;
      }
    }
    entry = drop ? map.erase(entry) : std::next(entry);
  }
}

QvCodeToUnicodeMap collection_map(QvPdfDocument& doc, const std::string& dict) {
  const std::string descendant = read_first_descendant(doc, dict).dict;
  const std::string info = dict_after_key(doc, descendant, "/CIDSystemInfo");
  const std::string collection = cid_system_info_collection(info);
  const std::string encoding = name_after_key(dict, "/Encoding");
  if (encoding.find("UTF16") != std::string::npos || encoding.find("UCS2") != std::string::npos) return {};
  if (collection.empty()) return {};
  return load_collection_unicode_cmap(collection);
}

// The base encoding with its differences, for a font that is not Type0.
QvEncodingMap simple_font_encoding(QvPdfDocument& doc, const std::string& dict) {
  std::string name = name_after_key(dict, "/Encoding");
  std::string encoding_dict;
  if (name.empty()) {
    const int ref = ref_after_key(dict, "/Encoding");
    if (ref > 0) {
      const QvPdfObject encoding = doc.read_obj(ref);
      encoding_dict = encoding.dict;
      name = name_after_key(encoding.dict, "/BaseEncoding");
      if (name.empty()) name = name_after_key(encoding.body, "/BaseEncoding");
    }
  }
  if (encoding_dict.empty()) {
    extract_inline_dict_after_key(dict, "/Encoding", encoding_dict);
    if (!encoding_dict.empty() && name.empty()) name = name_after_key(encoding_dict, "/BaseEncoding");
  }
  QvEncodingMap base = base_encoding_unicode_map(name);
  if (base.empty()) base = identity_encoding_map();
  if (!encoding_dict.empty()) parse_encoding_differences(encoding_dict, base);
  return base;
}

std::string base_font_name(QvPdfDocument& doc, const std::string& dict, bool type0) {
  std::string name = name_after_key(dict, "/BaseFont");
  if (name.empty() && type0) name = name_after_key(read_first_descendant(doc, dict).dict, "/BaseFont");
  return name;
}

}  // namespace

QvCodeToUnicodeMap build_font_unicode_map(QvPdfDocument& doc, const QvPdfObject& font) {
  const std::string& dict = font.dict;
  const std::string subtype = font_subtype(dict);
  const bool type0 = subtype == "Type0";
  QvCodeToUnicodeMap map = tounicode_stream_map(doc, dict);
  if (map.empty()) {
    const std::string cmap_name = name_after_key(dict, "/ToUnicode");
    if (!cmap_name.empty()) map = load_system_unicode_cmap_by_name(cmap_name);
  }
  const std::string key = font_name_key(base_font_name(doc, dict, type0));
  repair_windows_1252(map);
  if (type0 && map.empty()) map = collection_map(doc, dict);
  if (!type0) {
    for (const auto& [code, cp] : simple_font_encoding(doc, dict)) map.try_emplace(code, std::vector<int32_t>{cp});
  }
  if (is_type3_font_subtype(subtype)) apply_type3_ascii_fallback(map);
  if (const QvSymbolicFontMap* table = symbolic_table_for(key)) {
    fill_from_symbolic_table(*table, map, [](int32_t first) { return first < 0x20 || first == kReplacementCharacter; });
  }
  return map;
}

bool is_type3_font_subtype(const std::string& subtype) {
  std::string value = trim_whitespace(subtype);
  if (!value.empty() && value[0] == '/') value.erase(0, 1);
  return value == "Type3" || value == "type3";
}

void apply_type3_ascii_fallback(QvCodeToUnicodeMap& map) {
  if (map.empty()) return;
  for (int32_t code = 0; code <= 255; ++code) {
    if (!map.contains(code)) return;
  }
  for (int32_t code = 32; code <= 126; ++code) {
    std::vector<int32_t>& cps = map[code];
    if (cps.size() == 1 && cps[0] == kReplacementCharacter) cps[0] = code;
  }
}

std::string cid_system_info_collection(const std::string& dict) {
  if (dict.empty()) return {};
  const std::string registry = trim_whitespace(read_name_or_string_after_key(dict, "/Registry"));
  const std::string ordering = trim_whitespace(read_name_or_string_after_key(dict, "/Ordering"));
  if (registry.empty() || ordering.empty()) return {};
  return registry + "-" + ordering;
}

void parse_encoding_differences(const std::string& encoding_dict, QvEncodingMap& map) {
  const size_t key = qx_find_key(encoding_dict, "/Differences");
  if (key == std::string::npos) return;
  size_t pos = encoding_dict.find('[', key);
  if (pos == std::string::npos) return;
  ++pos;
  int64_t code = -1;
  const size_t n = encoding_dict.size();
  while (pos < n) {
    const char c = encoding_dict[pos];
    if (c == ']') return;
    if (qx_is_digit(static_cast<unsigned char>(c)) || c == '+' || c == '-') {
      const size_t start = pos++;
      while (pos < n && qx_is_digit(static_cast<unsigned char>(encoding_dict[pos]))) ++pos;
      code = read_pdf_int(std::string_view(encoding_dict).substr(start, pos - start));
    } else if (c == '/') {
      const size_t start = ++pos;
      while (pos < n) {
        const unsigned char g = static_cast<unsigned char>(encoding_dict[pos]);
        if (qx_is_space(g) || g == '/' || g == '<' || g == '>' || g == '[' || g == ']') break;
        ++pos;
      }
      if (code >= 0 && code <= 255) {
        const int cp = glyph_name_to_unicode(encoding_dict.substr(start, pos - start));
        if (cp > 0) map[static_cast<int>(code)] = cp;
      }
      ++code;
    } else {
      ++pos;
    }
  }
}

QvEncodingMap build_encoding_name_map(const char* const* table) {
  QvEncodingMap map;
  for (int code = 0; code <= 255; ++code) {
    if (!table[code] || !*table[code]) continue;
    const int cp = glyph_name_to_unicode(table[code]);
    if (cp >= 1 && static_cast<uint32_t>(cp) < kCodePointLimit) map[code] = cp;
  }
  return map;
}

QvEncodingMap base_encoding_unicode_map(const std::string& name) {
  // Built once per process: the tables never change.
  static const QvEncodingMap standard = build_encoding_name_map(fz_glyph_name_from_adobe_standard);
  static const QvEncodingMap mac_roman = build_encoding_name_map(fz_glyph_name_from_mac_roman);
  static const QvEncodingMap win_ansi = build_encoding_name_map(fz_glyph_name_from_win_ansi);
  static const QvEncodingMap mac_expert = build_encoding_name_map(fz_glyph_name_from_mac_expert);
  if (name == "StandardEncoding") return standard;
  if (name == "MacRomanEncoding") return mac_roman;
  if (name == "WinAnsiEncoding") return win_ansi;
  if (name == "MacExpertEncoding") return mac_expert;
  return {};
}

QvEncodingMap identity_encoding_map() {
  QvEncodingMap map;
  for (int code = 0; code <= 255; ++code) map.emplace_hint(map.end(), code, code);
  return map;
}

QvFontUnicodeMap QvPdfDocument::get_page_font_unicode_map(int index) {
  std::scoped_lock lock(cache_mutex);
  return get_resources_font_unicode_map(get_page_font_name_to_id(index));
}

QvFontUnicodeMap QvPdfDocument::get_resources_font_unicode_map(const QvFontTable& fonts) {
  std::scoped_lock lock(cache_mutex);
  return build_font_map(*this, fonts, font_unicode_cache, [this](int, const QvPdfObject& font) {
    return std::make_shared<const QvCodeToUnicodeMap>(build_font_unicode_map(*this, font));
  });
}

std::shared_ptr<const QvCodeToUnicodeMap> QvPdfDocument::get_font_unicode_map_by_id(int font_id) {
  std::scoped_lock lock(cache_mutex);
  const auto cached = font_unicode_cache.find(font_id);
  return cached == font_unicode_cache.end() ? nullptr : cached->second;
}

bool QvPdfDocument::patch_font_unicode_map_lazily(int font_id) {
  std::scoped_lock lock(cache_mutex);
  const auto cached = font_unicode_cache.find(font_id);
  if (cached == font_unicode_cache.end()) return false;
  QvCodeToUnicodeMap copy = cached->second ? *cached->second : QvCodeToUnicodeMap{};
  const std::string key = ascii_lower(name_after_key(read_obj(font_id).dict, "/BaseFont"));
  if (const QvSymbolicFontMap* table = symbolic_table_for(key)) {
    fill_from_symbolic_table(*table, copy, [](int32_t first) { return first == kReplacementCharacter; });
  }
  cached->second = std::make_shared<const QvCodeToUnicodeMap>(std::move(copy));
  return true;
}

}  // namespace QvExtract
