#pragma once
// The code-to-Unicode map of a font, assembled from its sources in a fixed precedence:
// the /ToUnicode CMap (a stream, else a built-in CMap by name), a repair of code points
// written as Windows-1252 bytes, a composite font's character collection, a simple font's
// encoding with its /Differences (font_encoding.h), a Type3 fallback and the symbolic-font
// tables, which fill what is still missing or a control character.

#include <memory>
#include <string>

#include "engine/encoding/cid_cmap.h"
#include "engine/encoding/code_to_unicode_map.h"
#include "engine/document/pdf_object.h"
#include "engine/encoding/symbolic_fonts.h"
#include "engine/resources/font_encoding.h"

namespace QvExtract {

class QvPdfDocument;

// The map of one font object, built from the object alone. A composite font that takes its
// collection's built-in map unchanged refers to that map (kept until exit) rather than a copy.
std::shared_ptr<const QvCodeToUnicodeMap> build_font_unicode_map(QvPdfDocument& doc, const QvPdfObject& font);

// The symbolic-font table that fills the open codes of a font of this base-font name: the TeX
// math fonts' and ZapfDingbats' by a word of the name, the Symbol font's by its known names
// alone (a font whose name merely holds "symbol" has glyphs of its own); null for none.
const QvSymbolicFontMap* symbolic_font_table(const std::string& base_name);
// "Type3" or "type3", white space and one leading "/" ignored.
bool is_type3_font_subtype(const std::string& subtype);
// For a map that holds every code 0-255: codes 32-126 mapped to U+FFFD alone map to themselves.
void apply_type3_ascii_fallback(QvCodeToUnicodeMap& map);
// The CID-to-Unicode map of a composite font's collection: by its descendant's
// /CIDSystemInfo, else by its CMap's; empty when it has none. Kept until exit.
const QvCodeToUnicodeMap& font_collection_unicode_map(QvPdfDocument& doc, const std::string& dict,
                                                      const QvCidCMap* cmap);
// /Registry "-" /Ordering of a /CIDSystemInfo dictionary ("Adobe-Japan1"); empty unless both.
std::string cid_system_info_collection(const std::string& dict);

}  // namespace QvExtract
