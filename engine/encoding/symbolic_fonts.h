#pragma once
// Code-to-Unicode tables for symbolic fonts without usable Unicode information, and two
// fixed code tables.

#include <cstdint>
#include <string_view>
#include <unordered_map>

namespace QvExtract {

using QvSymbolicFontMap = std::unordered_map<int32_t, int32_t>;

// Each map is built on first use and only read afterwards.
const QvSymbolicFontMap& get_oml_mapping();           // TeX math italic (cmmi)
const QvSymbolicFontMap& get_oms_mapping();           // TeX math symbols (cmsy)
const QvSymbolicFontMap& get_symbol_mapping();        // Symbol
const QvSymbolicFontMap& get_zapf_dingbats_mapping(); // ZapfDingbats

// The code point of a glyph name of the TeX math fonts (which other TeX math fonts name their
// glyphs by too): what the cmmi or cmsy table gives the code where cmmi10 or cmsy10 places the
// name; 0 for any other name.
int tex_math_glyph_code_point(std::string_view name);

// Windows-1252 code points of the bytes 0x80-0x9F (index byte - 0x80); 0 for the five
// undefined bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D.
extern const uint16_t windows_1252_high_table[32];

// Helvetica advance widths at size 1 by code 0-255.
extern const float helvetica_width_table[256];

}  // namespace QvExtract
