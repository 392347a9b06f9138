#pragma once
// The font program a used font is embedded with: reduced to the code points and glyphs
// the call draws, else the face's whole program.

#include "insert_text/font_slot.h"

namespace Quorvex {

// Sets the slot's embedded_bytes and, when FreeType opens them, embedded_face and
// embedded_hb_font, and re-keys its gid_to_text and used_glyphs to the glyph ids of the
// embedded program (the ids pages will show): TrueType and CID-keyed CFF subsets keep
// them. A subset FreeType cannot open, or one of a CID-keyed font whose CIDs would not
// equal its glyph ids, gives way to the whole program (a collection's face copied out as
// a font file of its own).
void PrepareEmbeddedProgram(FontSlot& slot, FT_Library library);

// True when HarfBuzz reads the face and reduces it to one of its characters, and FreeType
// opens the result: a face that fails this would be embedded whole, and one readers
// cannot parse draws nothing.
bool SubsetterAccepts(const FontSlot& slot, FT_Library library);

// The slot's face as a font file of its own: the file itself, or the face's tables copied
// out of a collection. Empty when HarfBuzz cannot read the face.
std::vector<uint8_t> FaceProgram(const FontSlot& slot);

}  // namespace Quorvex
