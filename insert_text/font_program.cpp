#include "insert_text/font_program.h"

#include <hb-ft.h>
#include <hb-subset.h>

#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <set>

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
using Blob = std::unique_ptr<hb_blob_t, BlobRelease>;
using Face = std::unique_ptr<hb_face_t, FaceRelease>;

struct SubsetProgram {
  std::vector<uint8_t> bytes;
  GlyphTexts glyph_texts;        // keyed by the subset's glyph ids
  std::set<uint32_t> glyphs;     // the used glyphs, by the subset's ids
};

std::vector<uint8_t> blob_bytes(hb_blob_t* blob) {
  unsigned length = 0;
  const char* data = hb_blob_get_data(blob, &length);
  if (!data) return {};
  return {reinterpret_cast<const uint8_t*>(data), reinterpret_cast<const uint8_t*>(data) + length};
}

// HarfBuzz's face over the slot's face of its file (none past HarfBuzz's byte count).
Face harfbuzz_face(const FontSlot& slot) {
  const std::vector<uint8_t>& file = *slot.file_bytes;
  if (file.size() > UINT_MAX || slot.face_index < 0 || slot.face_index > UINT_MAX) return nullptr;
  const Blob blob(hb_blob_create(reinterpret_cast<const char*>(file.data()), static_cast<unsigned>(file.size()),
                                 HB_MEMORY_MODE_READONLY, nullptr, nullptr));
  return Face(hb_face_create(blob.get(), static_cast<unsigned>(slot.face_index)));
}

bool is_cid_keyed(FT_Face face) {
  FT_Bool cid_keyed = 0;
  return FT_Get_CID_Is_Internally_CID_Keyed(face, &cid_keyed) == 0 && cid_keyed;
}

// Readers look the glyph of a CID-keyed CFF program up by CID or by glyph id: both agree
// only where each shown glyph's CID is its glyph id.
bool cids_are_glyph_ids(FT_Face face, const std::set<uint32_t>& glyphs) {
  for (uint32_t glyph : glyphs) {
    FT_UInt cid = 0;
    if (FT_Get_CID_From_Glyph_Index(face, glyph, &cid) || cid != glyph) return false;
  }
  return true;
}

// The program reduced to the code points and glyphs the call drew; none when HarfBuzz
// cannot subset it. `keep_glyph_ids` leaves every kept glyph at its old id.
std::optional<SubsetProgram> subset_program(const FontSlot& slot, bool keep_glyph_ids) {
  const Face face = harfbuzz_face(slot);
  const std::unique_ptr<hb_subset_input_t, InputRelease> input(hb_subset_input_create_or_fail());
  if (!face || !input) return std::nullopt;
  for (uint32_t c : slot.used_code_points) hb_set_add(hb_subset_input_unicode_set(input.get()), c);
  // The glyphs shaping chose are kept whatever the closure over the code points gives.
  for (uint32_t glyph : slot.used_glyphs) hb_set_add(hb_subset_input_glyph_set(input.get()), glyph);
  if (keep_glyph_ids) hb_subset_input_set_flags(input.get(), HB_SUBSET_FLAGS_RETAIN_GIDS);

  const std::unique_ptr<hb_subset_plan_t, PlanRelease> plan(hb_subset_plan_create_or_fail(face.get(), input.get()));
  if (!plan) return std::nullopt;
  const Face subset(hb_subset_plan_execute_or_fail(plan.get()));
  if (!subset) return std::nullopt;
  const Blob subset_blob(hb_face_reference_blob(subset.get()));
  SubsetProgram program;
  program.bytes = blob_bytes(subset_blob.get());
  if (program.bytes.empty()) return std::nullopt;
  const hb_map_t* old_to_new = hb_subset_plan_old_to_new_glyph_mapping(plan.get());
  for (const auto& [glyph, text] : slot.gid_to_text) {
    const hb_codepoint_t new_glyph = hb_map_get(old_to_new, glyph);
    if (new_glyph != HB_MAP_VALUE_INVALID) program.glyph_texts.emplace(new_glyph, text);
  }
  for (uint32_t glyph : slot.used_glyphs) {
    const hb_codepoint_t new_glyph = hb_map_get(old_to_new, glyph);
    if (new_glyph != HB_MAP_VALUE_INVALID) program.glyphs.insert(new_glyph);
  }
  return program;
}

// The first code point the face maps, if any: what a trial subset keeps.
std::optional<uint32_t> first_covered(const FontSlot& slot) {
  for (uint32_t c = 0; c < slot.coverage.size(); ++c)
    if (slot.coverage[c]) return c;
  return std::nullopt;
}

}  // namespace

bool SubsetterAccepts(const FontSlot& slot, FT_Library library) {
  const Face face = harfbuzz_face(slot);
  const std::unique_ptr<hb_subset_input_t, InputRelease> input(hb_subset_input_create_or_fail());
  if (!face || !input || hb_face_get_glyph_count(face.get()) == 0) return false;
  if (const std::optional<uint32_t> c = first_covered(slot)) hb_set_add(hb_subset_input_unicode_set(input.get()), *c);
  const Face subset(hb_subset_or_fail(face.get(), input.get()));
  if (!subset) return false;
  const Blob blob(hb_face_reference_blob(subset.get()));
  const std::vector<uint8_t> bytes = blob_bytes(blob.get());
  FT_Face opened = nullptr;
  if (bytes.empty() || FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &opened))
    return false;
  FT_Done_Face(opened);
  return true;
}

std::vector<uint8_t> FaceProgram(const FontSlot& slot) {
  const std::vector<uint8_t>& file = *slot.file_bytes;
  if (file.size() < 4 || std::memcmp(file.data(), "ttcf", 4) != 0) return file;
  const Face face = harfbuzz_face(slot);
  if (!face) return {};
  const Face builder(hb_face_builder_create());
  unsigned offset = 0;
  hb_tag_t tags[32];
  for (unsigned count = 32; count == 32; offset += count) {
    count = 32;
    hb_face_get_table_tags(face.get(), offset, &count, tags);
    for (unsigned i = 0; i < count; ++i) {
      const Blob table(hb_face_reference_table(face.get(), tags[i]));
      hb_face_builder_add_table(builder.get(), tags[i], table.get());
    }
  }
  const Blob program(hb_face_reference_blob(builder.get()));
  return blob_bytes(program.get());
}

namespace {

// FreeType face and HarfBuzz font over embedded_bytes, sized one pixel per font unit.
bool open_embedded(FontSlot& slot, FT_Library library) {
  FT_Face face = nullptr;
  if (slot.embedded_bytes.empty() ||
      FT_New_Memory_Face(library, slot.embedded_bytes.data(), static_cast<FT_Long>(slot.embedded_bytes.size()), 0,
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
  // TrueType and CID-keyed CFF subsets keep their glyph ids; a name-keyed CFF subset is
  // numbered anew and its glyph texts follow.
  const bool cid_keyed = slot.cff && is_cid_keyed(slot.face.get());
  std::optional<SubsetProgram> subset;
  if (!cid_keyed || cids_are_glyph_ids(slot.face.get(), slot.used_glyphs))
    subset = subset_program(slot, !slot.cff || cid_keyed);
  if (subset) {
    slot.embedded_bytes = std::move(subset->bytes);
    if (open_embedded(slot, library) && (!cid_keyed || cids_are_glyph_ids(slot.embedded_face.get(), subset->glyphs))) {
      slot.gid_to_text = std::move(subset->glyph_texts);
      slot.used_glyphs = std::move(subset->glyphs);
      return;
    }
    close_embedded(slot);
  }
  slot.embedded_bytes = FaceProgram(slot);
  open_embedded(slot, library);
}

}  // namespace Quorvex
