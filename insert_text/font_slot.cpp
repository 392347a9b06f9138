/*
 * Loads the faces of one font file into FontSlots. It checks the file's leading tag, counts the
 * faces with a probe open, then opens each face through FreeType and keeps only sfnt faces with
 * TrueType or CFF outlines. All slots of a file share one buffer of its bytes. Each slot takes its
 * style from the face's flags and names, gets a per-code-point coverage table from the Unicode
 * map, and gets a HarfBuzz font over the face scaled in font units. reset_call_state empties what
 * one insertion call recorded, so the next call can reuse the slot.
 */
#include "insert_text/font_slot.h"

#include <hb-ft.h>

#include <cstring>
#include <optional>

#include FT_FONT_FORMATS_H

#include "engine/encoding/font_style_words.h"
#include "insert_text/font_name.h"

namespace Quorvex {
namespace {

// Lowers ASCII letters only; every other byte, UTF-8 sequences included, is copied as it is, so
// style-word matching ignores case only for ASCII.
std::string lower_copy(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The walk ends at glyph 0, which FreeType returns once the map is exhausted, or at the first code
// at or past kCoverageSize; codes beyond the table are never marked.
std::vector<uint8_t> unicode_coverage(FT_Face face) {
  std::vector<uint8_t> coverage(kCoverageSize, 0);
  FT_Select_Charmap(face, FT_ENCODING_UNICODE);  // without one, the face's own map is walked
  FT_UInt glyph = 0;
  FT_ULong code = FT_Get_First_Char(face, &glyph);
  // Codes come in ascending order; a broken map that repeats itself stops the walk.
  while (glyph != 0 && code < kCoverageSize) {
    coverage[code] = 1;
    const FT_ULong next = FT_Get_Next_Char(face, code, &glyph);
    // For example, a map whose next code after 0x41 is 0x41 again would loop forever; any next
    // code not above the current one ends the walk with what was marked so far.
    if (next <= code) break;
    code = next;
  }
  return coverage;
}

// TrueType or CFF outlines in an sfnt: what a FontFile2 or an OpenType FontFile3 holds.
bool embeddable(FT_Face face) {
  if (!FT_IS_SFNT(face)) return false;
  const char* format = FT_Get_Font_Format(face);
  return format && (std::strcmp(format, "TrueType") == 0 || std::strcmp(format, "CFF") == 0);
}

// The face goes into slot.face right after opening, so it is released on every later return,
// including the nullopt for a format that cannot be embedded.
std::optional<FontSlot> load_face(FT_Library library, const std::shared_ptr<const std::vector<uint8_t>>& bytes,
                                  long index, std::string_view file_name) {
  FontSlot slot;
  slot.file_bytes = bytes;
  slot.face_index = index;
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(library, bytes->data(), static_cast<FT_Long>(bytes->size()), index, &face))
    return std::nullopt;
  slot.face.reset(face);
  if (!embeddable(face)) return std::nullopt;
  // FT_Get_Font_Format is non-null here, since embeddable() just compared it.
  slot.cff = std::strcmp(FT_Get_Font_Format(face), "CFF") == 0;

  slot.family = face->family_name ? face->family_name : "";
  const std::string family_lower = lower_copy(slot.family);
  const std::string file_lower = lower_copy(file_name);
  using QvExtract::name_has_style_word;
  // Either flag from the face wins. Otherwise a style word in the lowered file name or family name
  // decides, and the italic word lists differ between the file name and the family.
  slot.bold = (face->style_flags & FT_STYLE_FLAG_BOLD) || name_has_style_word(file_lower, QvExtract::kInsertedBoldWords) ||
              name_has_style_word(family_lower, QvExtract::kInsertedBoldWords);
  slot.italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) || name_has_style_word(file_lower, QvExtract::kItalicNameWords) ||
                name_has_style_word(family_lower, QvExtract::kInsertedFamilyItalicWords);
  slot.family_key = NormalizeFontName(slot.family);
  slot.coverage = unicode_coverage(face);

  // The HarfBuzz font made next takes its scale from this size, so its metrics come out in font
  // units.
  FT_Set_Pixel_Sizes(face, face->units_per_EM, face->units_per_EM);
  slot.hb_font.reset(hb_ft_font_create(face, nullptr));
  return slot;
}

}  // namespace

void FontSlot::reset_call_state() {
  used_code_points.clear();
  used_glyphs.clear();
  gid_to_text.clear();
  texts_of_longer_clusters.clear();
  glyph_widths.clear();
  embedded_bytes.clear();
  embedded_hb_font.reset();
  embedded_face.reset();
  used = false;
}

// Fewer than four bytes never match; otherwise the first four bytes are compared with each of the
// four fixed tags.
bool HasEmbeddableFontTag(std::span<const uint8_t> head) {
  if (head.size() < 4) return false;
  for (const char* tag : {"\x00\x01\x00\x00", "true", "OTTO", "ttcf"})
    if (std::memcmp(head.data(), tag, 4) == 0) return true;
  return false;
}

std::vector<FontSlot> LoadFontSlots(FT_Library library, std::vector<uint8_t> bytes, std::string_view file_name,
                                    size_t max_slots) {
  std::vector<FontSlot> slots;
  // A null library or an unrecognised tag returns the empty vector before the bytes are moved.
  if (!library || !HasEmbeddableFontTag(bytes)) return slots;
  // FreeType reads faces from this buffer in place, so every slot keeps a reference to it and it
  // lives as long as any of its faces.
  const auto shared = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
  // Face -1 only counts the faces (FreeType holds a collection's count to what its size allows).
  FT_Face probe = nullptr;
  if (FT_New_Memory_Face(library, shared->data(), static_cast<FT_Long>(shared->size()), -1, &probe)) return slots;
  const long faces = probe->num_faces;
  FT_Done_Face(probe);
  // A face that fails to load is skipped and does not count toward max_slots: with max_slots 2 and
  // face 1 refused, the slots hold faces 0 and 2.
  for (long index = 0; index < faces && slots.size() < max_slots; ++index)
    if (std::optional<FontSlot> slot = load_face(library, shared, index, file_name)) slots.push_back(std::move(*slot));
  return slots;
}

}  // namespace Quorvex
