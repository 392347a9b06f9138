#include "engine/resources/font_program_operations.h"

#include <cstdio>
#include <mutex>

#include "engine/document/document.h"
#include "engine/document/lexer.h"
#include "engine/document/limits.h"
#include "engine/encoding/code_point.h"
#include "engine/encoding/glyph_names.h"
#include "engine/resources/font_dictionary.h"
#include "engine/resources/freetype_lookup_cache.h"
#include "engine/resources/key_values.h"
#include "engine/resources/page_resources.h"

namespace QvExtract {

namespace {

constexpr int32_t kReplacementCharacter = 0xFFFD;
// CIDs are 16-bit: glyph entries past this many are never looked up.
constexpr size_t kMaxCidGlyphs = static_cast<size_t>(kMaxCid) + 1;
// Codes of a composite font with an identity glyph map that the completion visits.
constexpr int kIdentityCodes = 65535;
// FT_Get_Glyph_Name's buffer.
constexpr size_t kGlyphNameBytes = 64;

// Both maps of a face, from its Unicode charmap and then every other one it accepts.
std::shared_ptr<const CachedFreetypeData> learn_face(const QvFontFace& face) {
  const FT_Face f = face.face();
  std::unordered_map<uint32_t, int32_t> glyph_to_unicode;
  std::unordered_map<std::string, uint32_t> glyph_name_to_glyph;
  const FT_CharMap remembered = f->charmap;
  if (FT_Select_Charmap(f, FT_ENCODING_UNICODE) == 0) {
    collect_charmap_unicode(f, glyph_to_unicode, glyph_name_to_glyph);
  }
  const FT_CharMap current = f->charmap;
  for (FT_Int i = 0; i < f->num_charmaps; ++i) {
    if (f->charmaps[i] == current || FT_Set_Charmap(f, f->charmaps[i]) != 0) continue;
    collect_charmap_unicode(f, glyph_to_unicode, glyph_name_to_glyph);
  }
  if (f->charmap != remembered && remembered) FT_Set_Charmap(f, remembered);
  auto data = std::make_shared<CachedFreetypeData>();
  data->glyph_to_unicode = std::make_shared<const std::unordered_map<uint32_t, int32_t>>(std::move(glyph_to_unicode));
  data->glyph_name_to_glyph =
      std::make_shared<const std::unordered_map<std::string, uint32_t>>(std::move(glyph_name_to_glyph));
  data->from_substitute = face.from_substitute();
  return data;
}

}  // namespace

void collect_charmap_unicode(FT_Face face, std::unordered_map<uint32_t, int32_t>& glyph_to_unicode,
                             std::unordered_map<std::string, uint32_t>& glyph_name_to_glyph) {
  if (face->charmap) {
    FT_UInt glyph = 0;
    for (FT_ULong code = FT_Get_First_Char(face, &glyph); glyph != 0; code = FT_Get_Next_Char(face, code, &glyph)) {
      if (code >= 1 && code < kCodePointLimit) {
        glyph_to_unicode.try_emplace(glyph, static_cast<int32_t>(code));
      }
    }
  }
  if (!FT_HAS_GLYPH_NAMES(face)) return;
  char name[kGlyphNameBytes];
  for (FT_Long glyph = 0; glyph < face->num_glyphs; ++glyph) {
    name[0] = '\0';
    if (FT_Get_Glyph_Name(face, static_cast<FT_UInt>(glyph), name, sizeof name) != 0 || name[0] == '\0') continue;
    const auto g = static_cast<uint32_t>(glyph);
    glyph_name_to_glyph[name] = g;
    if (glyph_to_unicode.contains(g)) continue;
    const int cp = glyph_name_to_unicode(name);
    if (cp > 0) glyph_to_unicode.emplace(g, cp);
  }
}

uint32_t lookup_cached_glyph(bool composite, const QvCidToGidMap& glyph_map,
                             const std::map<int, std::string>& differences,
                             const std::unordered_map<std::string, uint32_t>& glyph_name_to_glyph, int code) {
  if (code < 0) return 0;
  if (composite) {
    if (!glyph_map.present) return 0;
    if (glyph_map.identity) return static_cast<uint32_t>(code);
    return static_cast<size_t>(code) < glyph_map.glyphs.size() ? glyph_map.glyphs[static_cast<size_t>(code)] : 0;
  }
  if (const auto name = differences.find(code); name != differences.end()) {
    const auto glyph = glyph_name_to_glyph.find(name->second);
    if (glyph != glyph_name_to_glyph.end() && glyph->second != 0) return glyph->second;
  }
  char char_name[16];
  std::snprintf(char_name, sizeof char_name, "char%02X", static_cast<unsigned>(code));
  const auto glyph = glyph_name_to_glyph.find(char_name);
  return glyph == glyph_name_to_glyph.end() ? 0 : glyph->second;
}

bool QvPdfDocument::resolve_type0_descendant_font(const QvPdfObject& font, QvPdfObject& out) {
  out = QvPdfObject{};
  if (!is_type0_font_dict(font.dict)) return false;
  const std::vector<int> descendants = ref_array_after_key(*this, font.dict, "/DescendantFonts");
  if (descendants.empty() || descendants.front() < 1) return false;
  out = read_obj(descendants.front());
  return out.num > 0 || !out.dict.empty() || !out.body.empty();
}

bool QvPdfDocument::resolve_font_descriptor_dict(const QvPdfObject& font, std::string& out) {
  out = get_font_descriptor_text(*this, font.dict);
  if (!out.empty()) return true;
  QvPdfObject descendant;
  if (!resolve_type0_descendant_font(font, descendant)) return false;
  out = get_font_descriptor_text(*this, descendant.dict);
  return !out.empty();
}

std::vector<uint8_t> QvPdfDocument::get_embedded_font_stream(int font_id) {
  std::scoped_lock lock(cache_mutex);
  QvPdfObject font = read_obj(font_id);
  if (font.dict.empty()) return {};
  QvPdfObject descendant;
  if (qx_find_key(font.dict, "/Type0") != std::string::npos && resolve_type0_descendant_font(font, descendant)) {
    font = std::move(descendant);
  }
  std::string descriptor;
  if (!resolve_font_descriptor_dict(font, descriptor)) return {};
  // This order differs from the builders': the TrueType program is preferred, then CFF.
  for (const char* key : {"/FontFile2", "/FontFile3", "/FontFile"}) {
    const int ref = ref_after_key(descriptor, key);
    if (ref <= 0) continue;
    const QvPdfObject program = read_obj(ref);
    return program.has_stream ? program.stream : std::vector<uint8_t>{};
  }
  return {};
}

QvCidToGidMap QvPdfDocument::load_cid_to_gid_map(const QvPdfObject& font) {
  QvCidToGidMap map;
  QvPdfObject descendant;
  if (!resolve_type0_descendant_font(font, descendant)) return map;
  if (name_after_key(descendant.dict, "/CIDToGIDMap") == "Identity") {
    map.present = map.identity = true;
    return map;
  }
  const int ref = ref_after_key(descendant.dict, "/CIDToGIDMap");
  if (ref <= 0) return map;
  const QvPdfObject stream = read_obj(ref);
  if (!stream.has_stream || stream.stream.empty()) return map;
  const std::vector<uint8_t> data = stream_data(*this, stream);
  if (data.empty() || data.size() % 2 != 0) return map;
  const size_t count = std::min(data.size() / 2, kMaxCidGlyphs);
  map.glyphs.reserve(count);
  for (size_t n = 0; n < count; ++n) map.glyphs.push_back(static_cast<uint16_t>(data[2 * n] << 8 | data[2 * n + 1]));
  map.present = true;
  return map;
}

void QvPdfDocument::fill_missing_unicode_from_freetype(const QvPdfObject& font, QvCodeToUnicodeMap& map,
                                                       const std::map<int, std::string>& differences) {
  if (!thread_freetype_library()) return;
  const bool composite = is_type0_font_dict(font.dict);
  const QvCidToGidMap glyph_map = load_cid_to_gid_map(font);
  std::string descriptor;
  resolve_font_descriptor_dict(font, descriptor);
  std::string base_name = name_after_key(font.dict, "/BaseFont");
  if (base_name.empty() && composite) {
    QvPdfObject descendant;
    if (resolve_type0_descendant_font(font, descendant)) base_name = name_after_key(descendant.dict, "/BaseFont");
  }
  base_name = normalize_font_base_name(base_name);
  std::vector<uint8_t> program = descriptor.empty() ? std::vector<uint8_t>{} : font_program_bytes(*this, descriptor);

  QvFreetypeLookupCache& cache = QvFreetypeLookupCache::instance();
  const uint64_t key = freetype_lookup_key(program, base_name);
  const size_t program_size = program.size();
  std::shared_ptr<const CachedFreetypeData> learned = cache.find(key, program_size, base_name);
  if (!learned) {
    const QvFontFace face(std::move(program), base_name);
    if (!face) return;
    learned = learn_face(face);
    cache.store(key, program_size, base_name, learned);
  }

  int count = 0;
  if (!composite) {
    count = 256;
  } else if (glyph_map.present) {
    count = glyph_map.identity ? kIdentityCodes : static_cast<int>(glyph_map.glyphs.size());
  }
  const auto& glyph_to_unicode = *learned->glyph_to_unicode;
  const auto& names = *learned->glyph_name_to_glyph;
  const auto unicode_of = [&](uint32_t glyph) -> int32_t {
    const auto found = glyph_to_unicode.find(glyph);
    return found == glyph_to_unicode.end() ? 0 : found->second;
  };
  for (int code = 0; code < count; ++code) {
    const auto entry = map.find(code);
    if (entry != map.end() && !entry->second.empty() && entry->second.front() != kReplacementCharacter) continue;
    int32_t cp = 0;
    if (composite) {
      if (learned->from_substitute) continue;
      const uint32_t glyph = lookup_cached_glyph(true, glyph_map, differences, names, code);
      if (glyph != 0) cp = unicode_of(glyph);
    } else {
      const auto name = differences.find(code);
      if (name != differences.end()) cp = glyph_name_to_unicode(name->second);
      if (cp <= 0) {
        const uint32_t glyph = lookup_cached_glyph(false, glyph_map, differences, names, code);
        cp = glyph != 0 ? unicode_of(glyph) : 0;
      }
    }
    if (cp >= 1 && static_cast<uint32_t>(cp) < kCodePointLimit) map[code] = {cp};
  }
}

}  // namespace QvExtract
