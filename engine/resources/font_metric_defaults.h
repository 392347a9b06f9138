#pragma once
// What a font's width map holds besides codes, and the metrics of a font that gives none:
// shared by the builders of the maps and the interpreter that reads them.

#include <cstdint>

namespace QvExtract {

// Keys of a width map (QvCodeWidthMap, QvFontWidths) that are no code: the width of the
// codes it does not list, and, when present with a value above 0, a mark that the font is
// italic. The W2 map keeps its default metrics under kDefaultWidthKey too.
inline constexpr int32_t kDefaultWidthKey = -1;
inline constexpr int32_t kItalicKey = -2;

// A glyph's advance, and the font's height above and below the baseline, in text space
// units, where the font gives none.
inline constexpr float kDefaultGlyphWidth = 0.55f;
inline constexpr float kDefaultAscender = 0.8f;
inline constexpr float kDefaultDescender = -0.2f;

}  // namespace QvExtract
