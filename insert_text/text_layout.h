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
  float x = 0;  // pen position from the line's start (set by MakeLayoutLine)
  float x_advance = 0;
  float y_advance = 0;
  float x_offset = 0;
  float y_offset = 0;
  const std::string* resource_name = nullptr;  // the slot's, read when drawing
  FontSlot* font = nullptr;
  // The glyph's cluster: the code points [cluster, cluster_end) of the whole text that its
  // glyphs (adjacent in every line) show together.
  uint32_t cluster = 0;
  uint32_t cluster_end = 0;
  // The cluster's glyphs do not read back as its text through the font's glyph texts (a
  // glyph that stands for other text elsewhere, a missing glyph, several glyphs): the text
  // must be given with them.
  bool actual_text = false;
};

// One shaped glyph, in logical order.
struct ShapedGlyph : LineGlyph {
  int32_t bidi_level = 0;  // of the bidi fragment the glyph came from
};

// What shaping does with the slots' glyph texts. The pre-layout pass records them, with
// every glyph it shapes; the page pass reads them only, so that what it draws agrees with
// the ToUnicode maps written in between.
enum class GlyphTextUse { kRecord, kRead };

struct LayoutLine {
  // Visual order, left to right, but each cluster's glyphs in logical order: readers take a
  // mark for the glyph drawn before it. `x` places each.
  std::vector<LineGlyph> glyphs;
  float width = 0;  // advance width in text units
};

// The width single-line tasks are laid out in: they break at line feeds only.
inline constexpr float kSingleLineWidth = 1e9f;

// Lays out UTF-8 text (punctuation normalised, carriage returns removed) at `size`:
// lines break at line feeds and, past `max_width`, after the last space or between
// clusters. Font runs take their fonts from `chooser`. A cluster's text is recorded once,
// for the glyph that leads it; a cluster of one glyph gives the glyph's text in place of
// one it led before. The caller holds the cache's shaping_mutex.
std::vector<LayoutLine> LayoutTextLines(std::string_view text, const FontChooser& chooser, float size,
                                        float max_width, GlyphTextUse use);

// A line of glyphs in logical order put into visual order (rule L2 of the Unicode
// bidirectional algorithm) and placed, then each right-to-left cluster's glyphs put back
// into logical order; with the given width.
LayoutLine MakeLayoutLine(std::span<const ShapedGlyph> glyphs, float width);

}  // namespace Quorvex
