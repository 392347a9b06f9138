#pragma once
// One loaded font face of the insertion font cache, with its FreeType and HarfBuzz
// objects, its style, its coverage of Unicode and the state of the current call.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include "engine/encoding/code_point.h"

namespace Quorvex {

struct FreeTypeFaceRelease {
  void operator()(FT_Face face) const { FT_Done_Face(face); }
};
struct HarfBuzzFontRelease {
  void operator()(hb_font_t* font) const { hb_font_destroy(font); }
};
using FreeTypeFace = std::unique_ptr<FT_FaceRec_, FreeTypeFaceRelease>;
using HarfBuzzFont = std::unique_ptr<hb_font_t, HarfBuzzFontRelease>;

inline constexpr uint32_t kCoverageSize = QvExtract::kCodePointLimit;  // U+0000 to U+10FFFF

// Members are released in reverse order: each HarfBuzz font before the face it was made
// from, each face before the bytes it reads. Movable, not copyable; not assignable either,
// since a face must never outlive its bytes.
struct FontSlot {
  std::shared_ptr<const std::vector<uint8_t>> file_bytes;  // the whole file, shared by a collection's faces
  long face_index = 0;                                     // of this face in file_bytes
  bool cff = false;                                        // CFF outlines, else TrueType
  FreeTypeFace face;  // pixel size set to units per em: one pixel is one font unit
  HarfBuzzFont hb_font;
  std::string resource_name;  // "/" and the BaseFont once embedded
  int32_t type0_object = -1;
  bool used = false;
  std::string family;
  std::string family_key;  // NormalizeFontName(family)
  bool bold = false;
  bool italic = false;
  std::unordered_set<uint32_t> used_code_points;
  std::set<uint32_t> used_glyphs;  // every glyph the call's pre-layout shaped
  // The one text each glyph stands for in the ToUnicode map: the first cluster of one
  // glyph it drew, else the first cluster it led. Never the missing glyph 0.
  std::map<uint32_t, std::vector<uint32_t>> gid_to_text;
  std::unordered_set<uint32_t> texts_of_longer_clusters;  // glyphs whose text a cluster of their own replaces
  std::map<uint32_t, int32_t> glyph_widths;  // the widths the embedded font gives its glyphs, in thousandths of an em
  std::vector<uint8_t> coverage;  // kCoverageSize entries, 1 where the font's Unicode map has a glyph
  std::vector<uint8_t> embedded_bytes;
  FreeTypeFace embedded_face;
  HarfBuzzFont embedded_hb_font;  // shapes in place of hb_font when present

  FontSlot() = default;
  FontSlot(FontSlot&&) = default;
  FontSlot& operator=(FontSlot&&) = delete;

  bool covers(uint32_t code_point) const { return code_point < coverage.size() && coverage[code_point]; }

  // Clears what one insertion call set: used, used code points and glyphs, glyph texts
  // and widths, and the embedded program with its face and font. Name and Type0 object stay.
  void reset_call_state();
};

// True when the bytes begin like a font file insertion can embed a face of: an sfnt with
// TrueType or CFF outlines, or a collection of them.
bool HasEmbeddableFontTag(std::span<const uint8_t> head);

// A slot for every face of the font file that insertion can embed, in face order, at most
// `max_slots`: TrueType or CFF outlines in an sfnt (a collection gives each of its faces);
// nothing for other formats or what FreeType refuses. The style comes from each face's
// flags, else from `file_name` and the family name.
std::vector<FontSlot> LoadFontSlots(FT_Library library, std::vector<uint8_t> bytes, std::string_view file_name,
                                    size_t max_slots);

}  // namespace Quorvex
