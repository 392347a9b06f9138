#pragma once
// Shaping a task's text with HarfBuzz over the cache's fonts, breaking it into lines that
// keep within a width, and putting each line into visual order.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "insert_text/font_choice.h"

namespace Quorvex {

// One glyph as drawn: positions in text units at the task's size.
struct LineGlyph {
  uint32_t glyph_id = 0;
  float x_advance = 0;
  float y_advance = 0;
  float x_offset = 0;
  float y_offset = 0;
  const std::string* resource_name = nullptr;  // the slot's, read when drawing
  FontSlot* font = nullptr;
};

// One shaped glyph, in logical order.
struct ShapedGlyph : LineGlyph {
  int32_t bidi_level = 0;  // of the bidi fragment the glyph came from
  uint32_t cluster = 0;    // index of the glyph's first code point in the whole text
};

struct LayoutLine {
  std::vector<LineGlyph> glyphs;  // visual order, left to right
  float width = 0;                // advance width in text units
};

// The width single-line tasks are laid out in: they break at line feeds only.
inline constexpr float kSingleLineWidth = 1e9f;

// Lays out UTF-8 text (punctuation normalised, carriage returns removed) at `size`:
// lines break at line feeds and, past `max_width`, after the last space or between
// glyphs. Font runs take their fonts from `chooser`, and shaping records glyph texts in
// the slots' gid_to_text. The caller holds the cache's shaping_mutex.
std::vector<LayoutLine> LayoutTextLines(std::string_view text, const FontChooser& chooser, float size,
                                        float max_width);

// A line of glyphs in logical order put into visual order (rule L2 of the Unicode
// bidirectional algorithm), with the given width.
LayoutLine MakeLayoutLine(std::span<const ShapedGlyph> glyphs, float width);

}  // namespace Quorvex
