#include "insert_text/font_slot.h"

#include <hb-ft.h>

#include "insert_text/font_name.h"

namespace Quorvex {
namespace {

std::string lower_copy(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

std::vector<uint8_t> unicode_coverage(FT_Face face) {
  std::vector<uint8_t> coverage(kCoverageSize, 0);
  FT_Select_Charmap(face, FT_ENCODING_UNICODE);  // without one, the face's own map is walked
  FT_UInt glyph = 0;
  FT_ULong code = FT_Get_First_Char(face, &glyph);
  // Codes come in ascending order; a broken map that repeats itself stops the walk.
  while (glyph != 0 && code < kCoverageSize) {
    coverage[code] = 1;
    const FT_ULong next = FT_Get_Next_Char(face, code, &glyph);
    if (next <= code) break;
    code = next;
  }
  return coverage;
}

}  // namespace

void FontSlot::reset_call_state() {
  used_code_points.clear();
  gid_to_text.clear();
  embedded_bytes.clear();
  embedded_hb_font.reset();
  embedded_face.reset();
  used = false;
}

std::optional<FontSlot> LoadFontSlot(FT_Library library, std::vector<uint8_t> bytes, std::string_view file_name) {
  if (!library || bytes.empty()) return std::nullopt;
  FontSlot slot;
  slot.file_bytes = std::move(bytes);
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(library, slot.file_bytes.data(), static_cast<FT_Long>(slot.file_bytes.size()), 0, &face))
    return std::nullopt;
  slot.face.reset(face);

  slot.family = face->family_name ? face->family_name : "";
  const std::string family_lower = lower_copy(slot.family);
  const std::string file_lower = lower_copy(file_name);
  slot.bold = (face->style_flags & FT_STYLE_FLAG_BOLD) || contains(file_lower, "bold") ||
              contains(family_lower, "bold");
  // Only the file name is searched for "oblique".
  slot.italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) || contains(file_lower, "italic") ||
                contains(file_lower, "oblique") || contains(family_lower, "italic");
  slot.family_key = NormalizeFontName(slot.family);
  slot.coverage = unicode_coverage(face);

  FT_Set_Pixel_Sizes(face, face->units_per_EM, face->units_per_EM);
  slot.hb_font.reset(hb_ft_font_create(face, nullptr));
  return slot;
}

}  // namespace Quorvex
