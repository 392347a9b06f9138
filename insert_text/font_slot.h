#pragma once
// One loaded font face of the insertion font cache, with its FreeType and HarfBuzz
// objects, its style, its coverage of Unicode and the state of the current call.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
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
  std::vector<uint8_t> file_bytes;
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
  std::map<uint32_t, std::vector<uint32_t>> gid_to_text;  // first text seen for each glyph
  std::vector<uint8_t> coverage;  // kCoverageSize entries, 1 where the font's Unicode map has a glyph
  std::vector<uint8_t> embedded_bytes;
  FreeTypeFace embedded_face;
  HarfBuzzFont embedded_hb_font;  // shapes in place of hb_font when present

  FontSlot() = default;
  FontSlot(FontSlot&&) = default;
  FontSlot& operator=(FontSlot&&) = delete;

  bool covers(uint32_t code_point) const { return code_point < coverage.size() && coverage[code_point]; }

  // Clears what one insertion call set: used, used code points, glyph texts and the
  // embedded program with its face and font. Name and Type0 object stay.
  void reset_call_state();
};

// A slot over the bytes of a font file (face 0), or none when FreeType refuses them.
// The style comes from the face's flags, else from `file_name` and the family name.
std::optional<FontSlot> LoadFontSlot(FT_Library library, std::vector<uint8_t> bytes, std::string_view file_name);

}  // namespace Quorvex
