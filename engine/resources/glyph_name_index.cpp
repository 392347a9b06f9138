#include "engine/resources/glyph_name_index.h"

#include FT_CID_H
#include FT_FONT_FORMATS_H

#include <cstring>
#include <string_view>

#include "engine/resources/resource_limits.h"

namespace QvExtract {

namespace {

// Longer names could be cut by FT_Get_Glyph_Name: such a face is looked up by FreeType.
constexpr size_t kNameBufferBytes = 256;

}  // namespace

QvGlyphNameIndex::QvGlyphNameIndex(FT_Face face) : face_(face) {
  tabled_ = read_table();
  if (!tabled_) glyphs_.clear();
}

// Type 1, CFF and TrueType faces find a name by comparing it with each glyph's name (as
// FT_Get_Glyph_Name gives it) in glyph order; a TrueType glyph whose name cannot be read is
// passed over. Any other face, or one whose names cannot all be read whole, is not tabled.
bool QvGlyphNameIndex::read_table() {
  if (!FT_HAS_GLYPH_NAMES(face_) || face_->num_glyphs < 1 || static_cast<size_t>(face_->num_glyphs) > kMaxTabledGlyphs) {
    return false;
  }
  const char* format = FT_Get_Font_Format(face_);
  if (!format) return false;
  const std::string_view kind(format);
  const bool truetype = kind == "TrueType";
  if (!truetype && kind != "Type 1" && kind != "CFF") return false;
  FT_Bool cid_keyed = 0;
  if (kind == "CFF" && (FT_Get_CID_Is_Internally_CID_Keyed(face_, &cid_keyed) != 0 || cid_keyed)) return false;
  glyphs_.reserve(static_cast<size_t>(face_->num_glyphs));
  for (FT_Long glyph = 0; glyph < face_->num_glyphs; ++glyph) {
    char name[kNameBufferBytes] = {};
    if (FT_Get_Glyph_Name(face_, static_cast<FT_UInt>(glyph), name, sizeof name) != 0) {
      if (truetype) continue;
      return false;
    }
    const size_t length = std::strlen(name);
    // A CFF glyph left without a name may still be found under one by the scan.
    if (length + 1 >= sizeof name || (length == 0 && !truetype)) return false;
    glyphs_.try_emplace(std::string(name, length), static_cast<FT_UInt>(glyph));
  }
  return true;
}

FT_UInt QvGlyphNameIndex::find(const std::string& name) const {
  // FreeType compares up to the first NUL; an empty name may match a glyph whose name
  // FT_Get_Glyph_Name leaves empty, so FreeType answers it.
  const std::string_view key(name.c_str());
  if (!tabled_ || key.empty()) return FT_Get_Name_Index(face_, name.c_str());
  const auto it = glyphs_.find(std::string(key));
  return it == glyphs_.end() ? 0 : it->second;
}

}  // namespace QvExtract
