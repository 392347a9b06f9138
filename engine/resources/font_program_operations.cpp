// Font-program operations the document offers its callers, beside the page builders (which
// take the same steps through font_dictionary.h, with their own program order and composite
// test): get_embedded_font_stream, resolve_type0_descendant_font, resolve_font_descriptor_dict
// and load_cid_to_gid_map, declared in page_resource_cache.h.

#include <algorithm>
#include <mutex>

#include "engine/document/document.h"
#include "engine/resources/font_dictionary.h"
#include "engine/resources/font_program.h"
#include "engine/resources/page_resource_cache.h"
#include "engine/resources/resource_limits.h"
#include "engine/syntax/dict_reader.h"
#include "engine/syntax/lexer.h"

namespace QvExtract {

// For a font that is not Type0, `out` is empty and the result false; otherwise the first
// descendant counts as found when it has a number, a dictionary or a body.
bool QvPageResourceCache::resolve_type0_descendant_font(const QvPdfObject& font, QvPdfObject& out) {
  out = QvPdfObject{};
  if (!is_type0_font_dict(font.dict)) return false;
  out = read_first_descendant(doc, font.dict);
  return out.num > 0 || !out.dict.empty() || !out.body.empty();
}

// The font's own descriptor comes first, then its Type0 descendant's; true only for non-empty
// descriptor text.
bool QvPageResourceCache::resolve_font_descriptor_dict(const QvPdfObject& font, std::string& out) {
  out = get_font_descriptor_text(doc, font.dict);
  if (!out.empty()) return true;
  QvPdfObject descendant;
  if (!resolve_type0_descendant_font(font, descendant)) return false;
  out = get_font_descriptor_text(doc, descendant.dict);
  return !out.empty();
}

// The whole read runs under font_caches_mutex.
std::vector<uint8_t> QvPageResourceCache::get_embedded_font_stream(int font_id) {
  std::scoped_lock lock(font_caches_mutex);
  QvPdfObject font = doc.read_obj(font_id);
  if (font.dict.empty()) return {};
  QvPdfObject descendant;
  // The descendant replaces the font only when both the raw /Type0 search and the Type0 test pass.
  if (find_key(font.dict, "/Type0", QxKeyRule::kWholeName) != std::string::npos &&
      resolve_type0_descendant_font(font, descendant)) {
    font = std::move(descendant);
  }
  std::string descriptor;
  if (!resolve_font_descriptor_dict(font, descriptor)) return {};
  const int ref = font_file_ref(descriptor, kCallerFontFileKeys);
  if (ref <= 0) return {};
  const QvPdfObject program = doc.read_obj(ref);
  // The stored stream bytes as they are, not passed through stream_data.
  return program.has_stream ? program.stream : std::vector<uint8_t>{};
}

QvCidToGidMap QvPageResourceCache::load_cid_to_gid_map(const QvPdfObject& font) {
  QvCidToGidMap map;
  QvPdfObject descendant;
  if (!resolve_type0_descendant_font(font, descendant)) return map;
  // Only an explicit Identity gives the identity map; unlike read_cid_glyph_map, an absent
  // /CIDToGIDMap gives no map.
  if (parse_name_after_key(descendant.dict, "/CIDToGIDMap", QxKeyRule::kWholeName) == "Identity") {
    map.present = map.identity = true;
    return map;
  }
  const int ref = parse_ref_id_after_key(descendant.dict, "/CIDToGIDMap", QxKeyRule::kWholeName);
  if (ref <= 0) return map;
  const QvPdfObject stream = doc.read_obj(ref);
  if (!stream.has_stream || stream.stream.empty()) return map;
  const std::vector<uint8_t> bytes = stream_data(doc, stream);
  // Odd-length data gives no map at all, where read_cid_glyph_map drops the last byte.
  if (bytes.empty() || bytes.size() % 2 != 0) return map;
  const size_t count = std::min(bytes.size() / 2, kMaxCidGlyphs);
  map.glyphs.reserve(count);
  // Two bytes per glyph, high byte first: 0x01 0x2C gives glyph 300. Entries past kMaxCidGlyphs
  // are dropped.
  for (size_t n = 0; n < count; ++n) map.glyphs.push_back(static_cast<uint16_t>(bytes[2 * n] << 8 | bytes[2 * n + 1]));
  map.present = true;
  return map;
}

}  // namespace QvExtract
