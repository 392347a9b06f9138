#pragma once
// Whether a glyph the interpreter shows lies under a zone, in every reading of where it is
// drawn, measured as the text outputs measure it.

#include <optional>
#include <vector>

#include "engine/text/content_observer.h"
#include "redaction/redact_zone.h"

namespace quorvex {

// True when the glyph's box, shrunk by a tenth on each side, or its ink meets a zone where
// this interpreter draws it, where readers that keep the text matrix across Q draw it, or
// where readers that start a form with none of the drawing stream's rise, scaling or leading
// draw it. The
// box is the quad the text outputs report; in vertical writing also the outline the glyph is
// drawn in (its horizontal width across, from the descender to the ascender), where the two
// differ. `ink` is the box the font says the glyph draws in, in text space units before the
// font size (none when the font does not say): a font may state its ascent smaller than it
// draws, or draw below its descent.
bool glyph_meets_zone(const QvExtract::QvObservedGlyph& glyph, const std::optional<QvZoneBox>& ink,
                      const std::vector<QvZoneBox>& zones);

// True when text placed at the text position with no advance (where /ActualText that no
// glyph took is put) lies under a zone in any of those readings.
bool text_position_meets_zone(const QvExtract::QvTextPosition& position, const std::vector<QvZoneBox>& zones);

}  // namespace quorvex
