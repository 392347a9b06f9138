#pragma once
// Whether a glyph the interpreter shows lies under a zone, in every reading of where it is
// drawn, measured as the text outputs measure it.

#include <vector>

#include "engine/text/content_observer.h"
#include "redaction/redact_zone.h"

namespace quorvex {

// True when the glyph's box, shrunk by a tenth on each side, meets a zone where this
// interpreter draws it or where readers that keep the text matrix across Q draw it. The box
// is the quad the text outputs report; in vertical writing also the outline the glyph is
// drawn in (its horizontal width across, from the descender to the ascender), where the two
// differ.
bool glyph_meets_zone(const QvExtract::QvObservedGlyph& glyph, const std::vector<QvZoneBox>& zones);

// True when text placed at the text position with no advance (where /ActualText that no
// glyph took is put) lies under a zone in either reading.
bool text_position_meets_zone(const QvExtract::QvTextPosition& position, const std::vector<QvZoneBox>& zones);

}  // namespace quorvex
