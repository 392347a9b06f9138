#pragma once
// Spans: runs of one line's characters that look alike, built by the outputs on demand.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/text/text_page.h"

namespace QvExtract {

// The look is the first character's. A span points into the page it was built from and
// must not outlive it.
struct QvTextSpan {
  uint32_t font = 0;  // index into the page's `fonts`
  float size = 0;
  float ascender = 0;
  float descender = 0;
  uint32_t color = 0;
  bool bold = false;
  bool italic = false;
  bool serif = false;
  bool monospace = false;
  bool synthetic = false;
  bool list_marker = false;  // a space after a leading number or single letter
  int32_t wmode = 0;
  std::array<float, 4> bbox{};  // union of the characters' quad bounds, user space
  std::span<const QvTextChar> chars;  // never empty: consecutive characters of the line
};

// The spans of a line in order: a new span starts where the font (its name), the size (by more
// than 0.01), the colour, a style mark or the synthetic flag changes, and after a list
// marker's lone space.
std::vector<QvTextSpan> group_line_spans(const QvTextLine& line);

// italic·2 + serif·4 + monospace·8 + bold·16.
int span_flags(const QvTextSpan& span);

}  // namespace QvExtract
