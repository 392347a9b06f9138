#pragma once
// Font-program operations the document offers its callers, beside the page builders (which
// carry their own versions of these steps): completing a font's Unicode map from the glyph
// names and charmaps of its program. The document members are declared in document.h:
// get_embedded_font_stream, resolve_type0_descendant_font, resolve_font_descriptor_dict,
// load_cid_to_gid_map and fill_missing_unicode_from_freetype.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

#include "engine/resources/font_program.h"

namespace QvExtract {

// Adds what the face's current charmap and its glyph names tell: glyph to code point (the
// first to name a glyph wins) and glyph name to glyph (a later glyph of the same name wins).
void collect_charmap_unicode(FT_Face face, std::unordered_map<uint32_t, int32_t>& glyph_to_unicode,
                             std::unordered_map<std::string, uint32_t>& glyph_name_to_glyph);

// The glyph of a code: a composite font's CID through its glyph map; a simple font's code
// through its /Differences name, else the name "char" + two or more hex digits. 0 for none.
uint32_t lookup_cached_glyph(bool composite, const QvCidToGidMap& glyph_map,
                             const std::map<int, std::string>& differences,
                             const std::unordered_map<std::string, uint32_t>& glyph_name_to_glyph, int code);

}  // namespace QvExtract
