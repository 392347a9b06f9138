#pragma once
// The font program a used font is embedded with: CFF-flavoured OpenType reduced to the
// code points the call draws, anything else the whole file.

#include "insert_text/font_slot.h"

namespace Quorvex {

// Sets the slot's embedded_bytes and, when FreeType opens them, embedded_face and
// embedded_hb_font, and re-keys its gid_to_text to the glyph ids of the embedded program
// (the ids pages will show). A subset FreeType cannot open, or one of a CID-keyed font
// whose CIDs would not equal its glyph ids, gives way to the whole file.
void PrepareEmbeddedProgram(FontSlot& slot, FT_Library library);

}  // namespace Quorvex
