#include "insert_text/font_program.h"

#include <hb-ft.h>
#include <hb-subset.h>

#include <climits>
#include <memory>
#include <optional>

#include FT_CID_H

#include "insert_text/font_embedding.h"

namespace Quorvex {
namespace {

struct BlobRelease {
  void operator()(hb_blob_t* blob) const { hb_blob_destroy(blob); }
};
struct FaceRelease {
  void operator()(hb_face_t* face) const { hb_face_destroy(face); }
};
struct InputRelease {
  void operator()(hb_subset_input_t* input) const { hb_subset_input_destroy(input); }
};
struct PlanRelease {
  void operator()(hb_subset_plan_t* plan) const { hb_subset_plan_destroy(plan); }
};

using GlyphTexts = std::map<uint32_t, std::vector<uint32_t>>;

struct SubsetProgram {
  std::vector<uint8_t> bytes;
  GlyphTexts glyph_texts;  // keyed by the subset's glyph ids
};

bool is_cid_keyed(FT_Face face) {
  FT_Bool cid_keyed = 0;
  return FT_Get_CID_Is_Internally_CID_Keyed(face, &cid_keyed) == 0 && cid_keyed;
}

// Readers look the glyph of a CID-keyed CFF program up by CID or by glyph id: both agree
// only where each shown glyph's CID is its glyph id.
bool cids_are_glyph_ids(FT_Face face, const GlyphTexts& glyph_texts) {
  for (const auto& entry : glyph_texts) {
    FT_UInt cid = 0;
    if (FT_Get_CID_From_Glyph_Index(face, entry.first, &cid) || cid != entry.first) return false;
  }
  return true;
}

// The program reduced to the code points and glyphs the call drew; none when HarfBuzz
// cannot subset it. `keep_glyph_ids` leaves every kept glyph at its old id.
std::optional<SubsetProgram> subset_program(const FontSlot& slot, bool keep_glyph_ids) {
  if (slot.file_bytes.size() > UINT_MAX) return std::nullopt;  // HarfBuzz counts bytes in unsigned ints
  const std::unique_ptr<hb_blob_t, BlobRelease> blob(
      hb_blob_create(reinterpret_cast<const char*>(slot.file_bytes.data()),
                     static_cast<unsigned>(slot.file_bytes.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr));
  const std::unique_ptr<hb_face_t, FaceRelease> face(hb_face_create(blob.get(), 0));
  const std::unique_ptr<hb_subset_input_t, InputRelease> input(hb_subset_input_create_or_fail());
  if (!input) return std::nullopt;
  for (uint32_t c : slot.used_code_points) hb_set_add(hb_subset_input_unicode_set(input.get()), c);
  // The glyphs shaping chose are kept whatever the closure over the code points gives.
  for (const auto& entry : slot.gid_to_text) hb_set_add(hb_subset_input_glyph_set(input.get()), entry.first);
  if (keep_glyph_ids) hb_subset_input_set_flags(input.get(), HB_SUBSET_FLAGS_RETAIN_GIDS);

  const std::unique_ptr<hb_subset_plan_t, PlanRelease> plan(hb_subset_plan_create_or_fail(face.get(), input.get()));
  if (!plan) return std::nullopt;
  const std::unique_ptr<hb_face_t, FaceRelease> subset(hb_subset_plan_execute_or_fail(plan.get()));
  if (!subset) return std::nullopt;
  const std::unique_ptr<hb_blob_t, BlobRelease> subset_blob(hb_face_reference_blob(subset.get()));
  unsigned length = 0;
  const char* data = hb_blob_get_data(subset_blob.get(), &length);
  if (!data || length == 0) return std::nullopt;

  SubsetProgram program;
  program.bytes.assign(reinterpret_cast<const uint8_t*>(data), reinterpret_cast<const uint8_t*>(data) + length);
  const hb_map_t* old_to_new = hb_subset_plan_old_to_new_glyph_mapping(plan.get());
  for (const auto& [glyph, text] : slot.gid_to_text) {
    const hb_codepoint_t new_glyph = hb_map_get(old_to_new, glyph);
    if (new_glyph != HB_MAP_VALUE_INVALID) program.glyph_texts.emplace(new_glyph, text);
  }
  return program;
}

// FreeType face and HarfBuzz font over embedded_bytes, sized one pixel per font unit.
bool open_embedded(FontSlot& slot, FT_Library library) {
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(library, slot.embedded_bytes.data(), static_cast<FT_Long>(slot.embedded_bytes.size()), 0,
                         &face))
    return false;
  slot.embedded_face.reset(face);
  FT_Set_Pixel_Sizes(face, face->units_per_EM, face->units_per_EM);
  slot.embedded_hb_font.reset(hb_ft_font_create(face, nullptr));
  return true;
}

void close_embedded(FontSlot& slot) {
  slot.embedded_hb_font.reset();
  slot.embedded_face.reset();
}

}  // namespace

void PrepareEmbeddedProgram(FontSlot& slot, FT_Library library) {
  close_embedded(slot);
  if (IsCffOpenType(slot.file_bytes)) {
    const bool cid_keyed = is_cid_keyed(slot.face.get());
    std::optional<SubsetProgram> subset;
    if (!cid_keyed || cids_are_glyph_ids(slot.face.get(), slot.gid_to_text)) subset = subset_program(slot, cid_keyed);
    if (subset) {
      slot.embedded_bytes = std::move(subset->bytes);
      if (open_embedded(slot, library) &&
          (!cid_keyed || cids_are_glyph_ids(slot.embedded_face.get(), subset->glyph_texts))) {
        slot.gid_to_text = std::move(subset->glyph_texts);
        return;
      }
      close_embedded(slot);
    }
  }
  slot.embedded_bytes = slot.file_bytes;
  open_embedded(slot, library);
}

}  // namespace Quorvex
