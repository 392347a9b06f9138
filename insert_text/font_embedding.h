#pragma once
// The five objects of an embedded font: the font program, its FontDescriptor, the CIDFont
// with its widths, the ToUnicode CMap and the Type0 font that pages name; and the
// compressor of the streams insertion writes.

#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace Quorvex {

struct EmbeddedFontObjects {
  std::string resource_name;           // "/" and the BaseFont name
  std::map<int, std::string> objects;  // n to n+4, each "N 0 obj ... endobj\n"
  std::map<uint32_t, int32_t> widths;  // the W array: glyph id to width in thousandths of an em
};

// `program` is written as object n (CFF-flavoured OpenType when it begins with "OTTO",
// else TrueType); `face` is FreeType's face over it and gives the widths of `glyphs`, the
// glyph ids pages show; `glyph_texts` maps glyph ids to the text each stands for. Throws
// std::runtime_error when a stream cannot be compressed.
EmbeddedFontObjects WriteEmbeddedFontObjects(std::span<const uint8_t> program, int n, FT_Face face,
                                             const std::string& base_font,
                                             const std::map<uint32_t, std::vector<uint32_t>>& glyph_texts,
                                             const std::set<uint32_t>& glyphs);

// The zlib-format deflate stream of the bytes (empty for empty input). Throws
// std::runtime_error when zlib fails: a stream that names /FlateDecode over raw bytes
// would be unreadable.
std::vector<uint8_t> DeflateBytes(std::span<const uint8_t> bytes);

// The longest glyph text a ToUnicode entry holds, in UTF-16 code units: the entry line of
// a bfchar block then stays within 512 bytes. A longer text gets no entry.
inline constexpr size_t kMaxGlyphTextUnits = 125;

// UTF-16 code units of the text (code points up to U+10FFFF; two above U+FFFF).
size_t Utf16Units(std::span<const uint32_t> text);
bool FitsToUnicodeEntry(std::span<const uint32_t> text);
// The text as UTF-16 in upper-case hex digits, each code point above U+FFFF as its
// surrogate pair.
std::string Utf16Hex(std::span<const uint32_t> text);

// True when the program begins with "OTTO": OpenType with CFF outlines.
bool IsCffOpenType(std::span<const uint8_t> program);

}  // namespace Quorvex
