#pragma once
// FT_Get_Name_Index for many names of one face: FreeType scans the face's glyph names for each
// name asked, so a face asked for a whole encoding's names reads them once into a table.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>
#include <unordered_map>

namespace QvExtract {

class QvGlyphNameIndex {
 public:
  // Reads the names of `face` (which must outlive this) when its format finds a name by
  // scanning them in glyph order.
  explicit QvGlyphNameIndex(FT_Face face);

  // FT_Get_Name_Index(face, name.c_str()).
  FT_UInt find(const std::string& name) const;

 private:
  bool read_table();

  FT_Face face_;
  bool tabled_ = false;
  std::unordered_map<std::string, FT_UInt> glyphs_;  // each name's first glyph
};

}  // namespace QvExtract
