/*
 * Turns a font program, its FreeType face and the glyphs a call used into the text of five PDF
 * objects numbered n to n+4, so the caller must keep those five numbers free. The program and the
 * ToUnicode CMap are stored as streams compressed by DeflateBytes. The descriptor scales the
 * face's metrics to thousandths of an em through FontUnitScale. The CIDFont's W array comes from
 * width_array, which also fills the returned widths map. The Type0 font ties the CIDFont and the
 * CMap together by reference. The UTF-16 helpers decide which glyph texts are long enough to be
 * left out of the CMap.
 */
#include "insert_text/font_embedding.h"

#include FT_ADVANCES_H

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace Quorvex {
namespace {

// A run of consecutive glyph ids longer than this is split, and the rest starts a new block.
constexpr size_t kWidthBlockGlyphs = 1000;
constexpr size_t kWidthsPerLine = 20;
// Each beginbfchar block holds at most this many entries; for example, 250 entries give blocks of
// 100, 100 and 50.
constexpr size_t kEntriesPerBfcharBlock = 100;

constexpr std::string_view kCMapHeader =
    "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo\n<< /Registry (Adobe)\n"
    "   /Ordering (UCS)\n   /Supplement 0\n>> def\n/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
    "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
constexpr std::string_view kCMapTrailer = "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";

// Font units to thousandths of an em, truncated toward zero in single precision.
class FontUnitScale {
 public:
  // A face with units_per_EM of 0 keeps a scale of 1, so its values pass through unscaled. With
  // 2048 units per em, an advance of 1229 gives 1229 × 0.48828 ≈ 600.1, which truncates to 600.
  explicit FontUnitScale(FT_Face face)
      : scale_(face->units_per_EM ? 1000.0f / static_cast<float>(face->units_per_EM) : 1.0f) {}

  int32_t units(long value) const {
    const float scaled = scale_ * static_cast<float>(value);
    // The test is written negated so that NaN fails it as well; such values and out-of-range
    // values give 0 rather than an undefined cast.
    if (!(scaled > static_cast<float>(INT_MIN) && scaled < static_cast<float>(INT_MAX))) return 0;
    return static_cast<int32_t>(scaled);
  }
  std::string operator()(long value) const { return std::to_string(units(value)); }

 private:
  float scale_;
};

std::string as_text(std::span<const uint8_t> bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

// Pads to at least four digits; values above FFFF print in full.
std::string hex4(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X", value);
  return text;
}

std::string stream_object(int num, const std::string& extra_keys, const std::vector<uint8_t>& data) {
  return std::to_string(num) + " 0 obj\n<< /Filter /FlateDecode /Length " + std::to_string(data.size()) + extra_keys +
         " >>\nstream\n" + as_text(data) + "\nendstream\nendobj\n";
}

// The advances of the glyphs, one block per run of consecutive ids (at most 1000 a block),
// a line break after every glyph whose id ends a group of 20; each also into `widths`.
std::string width_array(FT_Face face, const std::set<uint32_t>& glyphs, std::map<uint32_t, int32_t>& widths) {
  const FontUnitScale scale(face);
  std::string w = "[ ";
  // The outer loop never advances `it`; only the inner loop consumes glyphs. For example, ids
  // {3,4,5,9} give "3 [ a b c ] 9 [ d ]".
  for (auto it = glyphs.begin(); it != glyphs.end();) {
    const uint32_t first = *it;
    w += std::to_string(first) + " [ ";
    // The loop stops at a gap in the ids (the set yields 9 where 6 is expected) or after 1000
    // glyphs, leaving `it` at the start of the next block.
    for (uint32_t glyph = first; it != glyphs.end() && *it == glyph && glyph - first < kWidthBlockGlyphs;
         ++it, ++glyph) {
      FT_Fixed advance = 0;
      // A glyph whose advance FreeType cannot read is written with width 0.
      if (FT_Get_Advance(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING, &advance)) advance = 0;
      const int32_t width = scale.units(advance);
      widths[glyph] = width;
      w += std::to_string(width);
      w += ' ';
      // The break follows the glyph id, not the position in the block, so a block starting at 19
      // breaks right after its first width.
      if (glyph % kWidthsPerLine == kWidthsPerLine - 1) w += '\n';
    }
    w += "] \n";
  }
  w += "]";
  return w;
}

std::string tounicode_cmap(const std::map<uint32_t, std::vector<uint32_t>>& glyph_texts) {
  std::vector<std::string> entries;
  for (const auto& [glyph, text] : glyph_texts) {
    // Glyphs with no text, or with text over kMaxGlyphTextUnits, get no mapping at all.
    if (text.empty() || !FitsToUnicodeEntry(text)) continue;
    const std::string hex = Utf16Hex(text);
    std::string entry = "<";
    entry.append(hex4(glyph)).append("> <").append(hex).append(">");
    entries.push_back(std::move(entry));
  }
  std::string cmap(kCMapHeader);
  for (size_t first = 0; first < entries.size(); first += kEntriesPerBfcharBlock) {
    const size_t end = std::min(entries.size(), first + kEntriesPerBfcharBlock);
    cmap += std::to_string(end - first) + " beginbfchar\n";
    for (size_t i = first; i < end; ++i) cmap += entries[i] + "\n";
    cmap += "endbfchar\n";
  }
  cmap += kCMapTrailer;
  return cmap;
}

}  // namespace

size_t Utf16Units(std::span<const uint32_t> text) {
  size_t units = 0;
  // Code points above U+FFFF take a surrogate pair, for example [0x41, 0x1F600] counts 3 units.
  for (uint32_t c : text) units += c > 0xFFFF ? 2 : 1;
  return units;
}

bool FitsToUnicodeEntry(std::span<const uint32_t> text) { return Utf16Units(text) <= kMaxGlyphTextUnits; }

std::string Utf16Hex(std::span<const uint32_t> text) {
  std::string hex;
  for (uint32_t c : text) {
    if (c > 0xFFFF) {
      // U+1F600: 0x1F600 - 0x10000 = 0xF600; shifted right by 10 this is 0x3D, giving D83D. The
      // low bits 0x200 give DE00. Masking c directly works because 0x10000 has no low ten bits
      // set.
      hex += hex4(0xD800 + ((c - 0x10000) >> 10));
      hex += hex4(0xDC00 + (c & 0x3FF));
    } else {
      hex += hex4(c);
    }
  }
  return hex;
}

bool IsCffOpenType(std::span<const uint8_t> program) {
  return program.size() >= 4 && std::memcmp(program.data(), "OTTO", 4) == 0;
}

EmbeddedFontObjects WriteEmbeddedFontObjects(std::span<const uint8_t> program, int n, FT_Face face,
                                             const std::string& base_font,
                                             const std::map<uint32_t, std::vector<uint32_t>>& glyph_texts,
                                             const std::set<uint32_t>& glyphs) {
  const bool cff = IsCffOpenType(program);
  const FontUnitScale scale(face);
  EmbeddedFontObjects result;
  result.resource_name = "/" + base_font;

  // CFF programs mark their stream /Subtype /OpenType for FontFile3, while TrueType records its
  // uncompressed size as /Length1.
  result.objects[n] = stream_object(
      n, cff ? " /Subtype /OpenType" : " /Length1 " + std::to_string(program.size()), DeflateBytes(program));

  const std::string ascent = scale(face->ascender);
  result.objects[n + 1] = std::to_string(n + 1) + " 0 obj\n<< /Type /FontDescriptor /FontName /" + base_font +
                          " /Flags 32 /FontBBox [" + scale(face->bbox.xMin) + " " + scale(face->bbox.yMin) + " " +
                          scale(face->bbox.xMax) + " " + scale(face->bbox.yMax) + "] /ItalicAngle 0 /Ascent " +
                          ascent + " /Descent " + scale(face->descender) + " /CapHeight " + ascent + " /StemV 80 " +
                          (cff ? "/FontFile3 " : "/FontFile2 ") + std::to_string(n) + " 0 R >>\nendobj\n";

  result.objects[n + 2] = std::to_string(n + 2) + " 0 obj\n<< /Type /Font /Subtype " +
                          (cff ? "/CIDFontType0" : "/CIDFontType2") + " /BaseFont /" + base_font +
                          " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
                          "/FontDescriptor " +
                          std::to_string(n + 1) + " 0 R /DW 1000 /W " + width_array(face, glyphs, result.widths) +
                          (cff ? "" : " /CIDToGIDMap /Identity") + " >>\nendobj\n";

  const std::string cmap = tounicode_cmap(glyph_texts);
  result.objects[n + 3] =
      stream_object(n + 3, "", DeflateBytes({reinterpret_cast<const uint8_t*>(cmap.data()), cmap.size()}));

  // Identity-H makes each two-byte code in page text a CID, which the descendant resolves;
  // /ToUnicode points at the CMap stream n+3.
  result.objects[n + 4] = std::to_string(n + 4) + " 0 obj\n<< /Type /Font /Subtype /Type0 /BaseFont /" + base_font +
                          "-Identity-H /Encoding /Identity-H /DescendantFonts [" + std::to_string(n + 2) +
                          " 0 R] /ToUnicode " + std::to_string(n + 3) + " 0 R >>\nendobj\n";
  return result;
}

std::vector<uint8_t> DeflateBytes(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return {};
  // avail_in is a uInt, so larger input could not be passed in one call.
  if (bytes.size() > UINT_MAX) throw std::runtime_error("deflate failed: stream too large");
  z_stream stream{};
  if (deflateInit(&stream, Z_DEFAULT_COMPRESSION) != Z_OK) throw std::runtime_error("deflate failed");
  // deflateBound sizes the buffer so that a single Z_FINISH call can finish the stream; any other
  // status is treated as failure.
  std::vector<uint8_t> out(deflateBound(&stream, static_cast<uLong>(bytes.size())));
  stream.next_in = const_cast<Bytef*>(bytes.data());
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&stream, Z_FINISH);
  // The buffer is trimmed and the zlib state is freed before the status check, so a throw leaks
  // nothing.
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (status != Z_STREAM_END) throw std::runtime_error("deflate failed");
  return out;
}

}  // namespace Quorvex
