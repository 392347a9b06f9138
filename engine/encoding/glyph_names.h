#pragma once

#include <string>
#include <unordered_map>

namespace QvExtract {

// The Unicode code point a glyph name stands for: suffix cut, f-ligatures, first
// component of a ligature name, the Adobe Glyph List, the names of the TeX math fonts, then
// the uniXXXX, uXXXX[XX], aN, gN and bare-number forms. 0 when the name yields none; the
// result is not range-checked.
int glyph_name_to_unicode(std::string name);

// The Adobe Glyph List as a map from name to (first) code point, built on first use.
const std::unordered_map<std::string, int>& get_adobe_glyph_map();

}  // namespace QvExtract
