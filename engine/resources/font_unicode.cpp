/*
 * Builds each font's code-to-Unicode map and serves it through the page-resource cache. A font's
 * /ToUnicode stream (or a CMap it names) comes first, with Windows-1252 values repaired. A
 * composite font without one goes from code to CID through its CMap, then to its collection's map.
 * A simple font adds its encoding's code points for codes still unmapped, and Type3 and symbolic
 * fonts then fill open codes 0-255. The per-page maps go through build_font_map and
 * shared_font_value, so fonts of one shared key reuse the first map built, and lookups by id see
 * only fonts already built.
 */
#include "engine/resources/font_unicode.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

#include "engine/document/dict_reader_objects.h"
#include "engine/document/document.h"
#include "engine/encoding/builtin_cmaps.h"
#include "engine/encoding/symbolic_fonts.h"
#include "engine/encoding/tounicode_cmap.h"
#include "engine/resources/font_codes.h"
#include "engine/resources/font_dictionary.h"
#include "engine/resources/font_map_frame_internal.h"
#include "engine/resources/page_resource_cache.h"
#include "engine/resources/shared_font_values.h"
#include "engine/resources/standard_font_names.h"
#include "engine/syntax/dict_reader.h"
#include "engine/syntax/lexer.h"

namespace QvExtract {

namespace {

constexpr int32_t kReplacementCharacter = 0xFFFD;

// What a code of the encoding stands for: a Latin ligature glyph (fi, ffl, ...) gives its
// letters, as the text reads, every other glyph its one code point.
std::vector<int32_t> encoding_code_points(int32_t cp) {
  // For example, 0xFB03 gives f, f, i, and both 0xFB05 and 0xFB06 give s, t.
  switch (cp) {
    case 0xFB00: return {'f', 'f'};
    case 0xFB01: return {'f', 'i'};
    case 0xFB02: return {'f', 'l'};
    case 0xFB03: return {'f', 'f', 'i'};
    case 0xFB04: return {'f', 'f', 'l'};
    case 0xFB05:
    case 0xFB06: return {'s', 't'};
    default: return {cp};
  }
}

// Codes 0-255 that are `open` take the table's code point where it has one.
template <class IsOpen>
void fill_from_symbolic_table(const QvSymbolicFontMap& table, QvCodeToUnicodeMap& map, IsOpen is_open) {
  for (int32_t code = 0; code <= 255; ++code) {
    const auto entry = map.find(code);
    // A missing or empty entry always takes the table's value; a filled entry is replaced only
    // when `is_open` accepts its first code point, and only if the table has the code.
    if (entry != map.end() && !entry->second.empty() && !is_open(entry->second.front())) continue;
    const auto value = table.find(code);
    if (value != table.end()) map[code] = {value->second};
  }
}

QvCodeToUnicodeMap tounicode_stream_map(QvPdfDocument& doc, const std::string& dict) {
  const int ref = parse_ref_id_after_key(dict, "/ToUnicode", QxKeyRule::kWholeName);
  // A /ToUnicode that is not a reference gives an empty map here, and the caller then tries it as
  // a CMap name.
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
      // A value 0x80-0x9F is replaced only when its table entry is nonzero; otherwise it is left
      // unchanged and passes the control check below, which looks only under 0x20.
      if (u >= 0x80 && u <= 0x9F && windows_1252_high_table[u - 0x80] != 0) {
        u = windows_1252_high_table[u - 0x80];
        cp = static_cast<int32_t>(u);
      }
      // One such code point drops the whole entry, not just that point, so the code falls to later
      // fallbacks.
      if (u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D) {
        drop = true;
        break;
      }
    }
    // erase returns the following entry, so no entry is skipped or visited twice.
    entry = drop ? map.erase(entry) : std::next(entry);
  }
}

// Codes past this many are left without code points: a CMap's ranges may span far more
// codes than any collection has CIDs.
constexpr size_t kMaxCodesThroughCids = size_t{1} << 16;
constexpr uint32_t kMaxCid = 0xFFFF;

// Each code of the CMap with the code points of the CID it selects (CID 0, .notdef, has none).
QvCodeToUnicodeMap codes_through_cids(const QvCidCMap& cmap, const QvCodeToUnicodeMap& by_cid) {
  QvCodeToUnicodeMap map;
  size_t steps = 0;
  for (const QvCidRange& range : cmap.ranges()) {
    // `steps` is not reset between ranges, so the cap covers the whole CMap: once 65536 codes are
    // walked, later ranges add nothing.
    for (uint64_t key = range.first; key <= range.last && steps < kMaxCodesThroughCids; ++key, ++steps) {
      const uint32_t code = static_cast<uint32_t>(key);
      // For example, a range 0x20-0x7E starting at CID 1 gives code 0x21 CID 2.
      const uint32_t cid = range.cid + static_cast<uint32_t>(key - range.first);
      if (cid > kMaxCid) break;  // the CIDs of a range only rise
      // Codes above INT32_MAX cannot be keys of the map, and try_emplace keeps the first range's
      // mapping where ranges overlap.
      const auto found = cid == 0 || code > INT32_MAX ? by_cid.end() : by_cid.find(static_cast<int32_t>(cid));
      if (found != by_cid.end()) map.try_emplace(static_cast<int32_t>(code), found->second);
    }
  }
  return map;
}

// The code points of a composite font that has no /ToUnicode: by the CID its CMap gives each
// code, else (a code is its CID) straight from its collection's map, which a CMap named for
// Unicode codes does not have.
std::shared_ptr<const QvCodeToUnicodeMap> composite_font_map(QvPdfDocument& doc, const QvPdfObject& font) {
  const auto cmap = build_font_cid_cmap(doc, font);
  const QvCodeToUnicodeMap& collection = font_collection_unicode_map(doc, font.dict, cmap.get());
  if (!cmap) {
    const std::string encoding = parse_name_after_key(font.dict, "/Encoding", QxKeyRule::kWholeName);
    // Without a CMap, an encoding named for UTF16 or UCS2 means codes are not CIDs, so the
    // collection's map would be wrong and no map is returned.
    if (encoding.find("UTF16") != std::string::npos || encoding.find("UCS2") != std::string::npos) return nullptr;
    // The collection's map lives until exit: the pointer owns nothing.
    return std::shared_ptr<const QvCodeToUnicodeMap>(std::shared_ptr<const void>(), &collection);
  }
  // A predefined CMap (which lives until exit) gives every font of its collection one map.
  static std::mutex predefined_mutex;
  static std::map<std::pair<const QvCidCMap*, const QvCodeToUnicodeMap*>, std::shared_ptr<const QvCodeToUnicodeMap>>
      predefined;
  // An /Encoding given by reference is an embedded CMap owned by this font, so its map is built
  // each time rather than kept in `predefined`.
  const bool embedded = parse_ref_id_after_key(font.dict, "/Encoding", QxKeyRule::kWholeName) > 0;
  if (embedded) return std::make_shared<const QvCodeToUnicodeMap>(codes_through_cids(*cmap, collection));
  const std::pair key{cmap.get(), &collection};
  {
    std::scoped_lock lock(predefined_mutex);
    if (const auto it = predefined.find(key); it != predefined.end()) return it->second;
  }
  // Built outside the lock; if two threads race, try_emplace keeps the first stored map and both
  // return it.
  auto built = std::make_shared<const QvCodeToUnicodeMap>(codes_through_cids(*cmap, collection));
  std::scoped_lock lock(predefined_mutex);
  return predefined.try_emplace(key, std::move(built)).first->second;
}

std::string base_font_name(QvPdfDocument& doc, const std::string& dict, bool type0) {
  std::string name = parse_name_after_key(dict, "/BaseFont", QxKeyRule::kWholeName);
  // A Type0 font without /BaseFont takes its first descendant's, so the symbolic table can still
  // be found.
  if (name.empty() && type0) {
    name = parse_name_after_key(read_first_descendant(doc, dict).dict, "/BaseFont", QxKeyRule::kWholeName);
  }
  return name;
}

}  // namespace

std::shared_ptr<const QvCodeToUnicodeMap> build_font_unicode_map(QvPdfDocument& doc, const QvPdfObject& font) {
  const std::string& dict = font.dict;
  const std::string subtype = font_subtype(dict);
  const bool type0 = subtype == "Type0";
  QvCodeToUnicodeMap map = tounicode_stream_map(doc, dict);
  // A named CMap is tried only when no /ToUnicode stream gave entries.
  if (map.empty()) {
    const std::string cmap_name = parse_name_after_key(dict, "/ToUnicode", QxKeyRule::kWholeName);
    if (!cmap_name.empty()) map = load_system_unicode_cmap_by_name(cmap_name);
  }
  repair_windows_1252(map);
  const QvSymbolicFontMap* table = symbolic_font_table(normalize_font_base_name(base_font_name(doc, dict, type0)));
  if (type0 && map.empty()) {
    const std::shared_ptr<const QvCodeToUnicodeMap> composite = composite_font_map(doc, font);
    // Nothing below changes a composite font's map but a symbolic table.
    if (!table && composite) return composite;
    if (composite) map = *composite;
  }
  if (!type0) {
    const auto encoding = build_simple_font_encoding(doc, font);
    for (const auto& [code, cp] : encoding->code_points) {
      // Entries from /ToUnicode win; the encoding fills only codes the map lacks.
      if (!map.contains(code)) map.try_emplace(code, encoding_code_points(cp));
    }
  }
  if (is_type3_font_subtype(subtype)) apply_type3_ascii_fallback(map);
  if (table) {
    // Here a first code point below 0x20 or U+FFFD marks a code as open.
    fill_from_symbolic_table(*table, map, [](int32_t first) { return first < 0x20 || first == kReplacementCharacter; });
  }
  return std::make_shared<const QvCodeToUnicodeMap>(std::move(map));
}

const QvSymbolicFontMap* symbolic_font_table(const std::string& base_name) {
  const std::string key = ascii_lower(base_name);
  // The name is matched in lower case by substring, in this order, while Symbol is matched through
  // standard_font_name on the name as given.
  if (key.find("cmmi") != std::string::npos) return &get_oml_mapping();
  if (key.find("cmsy") != std::string::npos) return &get_oms_mapping();
  if (standard_font_name(base_name) == "Symbol") return &get_symbol_mapping();
  if (key.find("dingbats") != std::string::npos) return &get_zapf_dingbats_mapping();
  return nullptr;
}

bool is_type3_font_subtype(const std::string& subtype) {
  std::string value = trim_whitespace(subtype);
  if (!value.empty() && value[0] == '/') value.erase(0, 1);
  // A leading slash is removed, and only "Type3" or "type3" matches.
  return value == "Type3" || value == "type3";
}

void apply_type3_ascii_fallback(QvCodeToUnicodeMap& map) {
  if (map.empty()) return;
  for (int32_t code = 0; code <= 255; ++code) {
    // The fallback applies only when every code 0-255 has an entry; any gap leaves the map
    // unchanged.
    if (!map.contains(code)) return;
  }
  for (int32_t code = 32; code <= 126; ++code) {
    std::vector<int32_t>& cps = map[code];
    // Only a lone U+FFFD is replaced, e.g. code 65 mapped to {0xFFFD} becomes {65}.
    if (cps.size() == 1 && cps[0] == kReplacementCharacter) cps[0] = code;
  }
}

const QvCodeToUnicodeMap& font_collection_unicode_map(QvPdfDocument& doc, const std::string& dict,
                                                      const QvCidCMap* cmap) {
  const std::string descendant = read_first_descendant(doc, dict).dict;
  const std::string info = dict_after_key(doc, descendant, "/CIDSystemInfo", QxKeyRule::kWholeName);
  std::string collection = cid_system_info_collection(info);
  // The descendant's /CIDSystemInfo wins; the CMap's collection is used only when that gives none.
  if (collection.empty() && cmap) collection = cmap->collection();
  return load_collection_unicode_cmap(collection);
}

std::string cid_system_info_collection(const std::string& dict) {
  if (dict.empty()) return {};
  const std::string registry = trim_whitespace(read_name_or_string_after_key(dict, "/Registry", QxKeyRule::kWholeName));
  const std::string ordering = trim_whitespace(read_name_or_string_after_key(dict, "/Ordering", QxKeyRule::kWholeName));
  // Both keys are needed, e.g. Registry Adobe and Ordering Japan1 give "Adobe-Japan1"; either
  // missing gives an empty name.
  if (registry.empty() || ordering.empty()) return {};
  return registry + "-" + ordering;
}

QvFontUnicodeMap QvPageResourceCache::get_page_font_unicode_map(int index) {
  return get_resources_font_unicode_map(get_page_font_name_to_id(index));
}

QvFontUnicodeMap QvPageResourceCache::get_resources_font_unicode_map(const QvFontTable& fonts) {
  return build_font_map(doc, fonts, font_caches_mutex, font_unicode_cache, [this](int, const QvPdfObject& font) {
    return shared_font_value(font, shared_font_mutex, shared_font_values, &QvSharedFontValues::unicode,
                             [&] { return build_font_unicode_map(doc, font); });
  });
}

std::shared_ptr<const QvCodeToUnicodeMap> QvPageResourceCache::get_font_unicode_map_by_id(int font_id) {
  std::scoped_lock lock(font_caches_mutex);
  const auto cached = font_unicode_cache.find(font_id);
  // Null both for a font not yet built and for one whose cached map is null.
  return cached == font_unicode_cache.end() ? nullptr : cached->second;
}

std::shared_ptr<const QvCodeToUnicodeMap> QvPageResourceCache::font_unicode_map_with_symbolic_table(int font_id) {
  std::shared_ptr<const QvCodeToUnicodeMap> cached;
  {
    std::scoped_lock lock(font_caches_mutex);
    const auto found = font_unicode_cache.find(font_id);
    if (found == font_unicode_cache.end()) return nullptr;
    cached = found->second;
  }
  // The cached map is copied so the shared one stays unchanged; a null map counts as empty.
  QvCodeToUnicodeMap copy = cached ? *cached : QvCodeToUnicodeMap{};
  if (const QvSymbolicFontMap* table =
          symbolic_font_table(parse_name_after_key(doc.read_obj(font_id).dict, "/BaseFont", QxKeyRule::kWholeName))) {
    // Only U+FFFD counts as open here, so entries starting with a control character are kept.
    fill_from_symbolic_table(*table, copy, [](int32_t first) { return first == kReplacementCharacter; });
  }
  return std::make_shared<const QvCodeToUnicodeMap>(std::move(copy));
}

}  // namespace QvExtract
