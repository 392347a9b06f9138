#pragma once
// The glyphs of one shown string, measured as the text engine measures them (widths, or W2
// metrics and vertical advances in vertical writing mode), tested against the zones, and
// split into the codes that stay and the displacement of those that go.

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/resources/form_xobject.h"
#include "redaction/redact_zone.h"

namespace quorvex {

// The per-font maps a content stream is rewritten with, keyed by font resource name: the
// page's, or a form's. Any may be absent.
struct RedactFontMaps {
  const QvExtract::QvFontWidthMap* widths = nullptr;
  const QvExtract::QvFontCodeBytesMap* code_bytes = nullptr;
  const QvExtract::QvFontCodespaceMap* codespace = nullptr;
  const QvExtract::QvFontVerticalMetricsMap* vmetrics = nullptr;
  const QvExtract::QvFontW2Map* w2 = nullptr;
};

// What measuring a font's glyphs needs, looked up once when the font is selected. The
// pointers refer into the maps, which outlive the rewrite.
struct RedactFont {
  const QvExtract::QvCodeWidthMap* widths = nullptr;
  const std::vector<QvExtract::QvCodeSpaceRange>* codespace = nullptr;  // null when none
  const std::unordered_map<int, QvExtract::QvW2Metrics>* w2 = nullptr;
  int max_code_bytes = 1;
  float default_width = 0.55f;
  float ascender = 0.8f;
  float descender = -0.2f;
  int wmode = 0;
};

// The font named `name` in the maps, or the defaults of an unknown font.
RedactFont select_font(const RedactFontMaps& maps, const std::string& name);

// The state that q saves and Q restores.
struct RedactTextState {
  std::array<float, 6> ctm{1, 0, 0, 1, 0, 0};
  std::array<float, 6> tm{1, 0, 0, 1, 0, 0};
  std::array<float, 6> tlm{1, 0, 0, 1, 0, 0};
  float font_size = 12;
  float horizontal_scaling = 100;  // percent
  float char_spacing = 0;
  float word_spacing = 0;
  float rise = 0;
  float leading = 0;
  std::string font;  // resource name, without its slash
  RedactFont font_metrics;
  bool in_text = false;
};

// One element of a rewritten TJ array: kept code bytes, or a displacement in thousandths of
// text space (negative moves the pen forward).
struct TJPiece {
  enum Kind : uint8_t { kBytes = 0, kNumber = 1 };
  uint8_t kind = kBytes;
  std::vector<uint8_t> bytes;
  float number = 0;
};

struct QvGlyphSplit {
  std::vector<TJPiece> pieces;
  size_t removed = 0;  // glyphs under a zone
};

// Splits the string into codes, removes every glyph whose box, shrunk by a tenth on each
// side, meets a zone, and advances the text matrix past the whole string.
QvGlyphSplit SplitAndTestGlyphs(const std::vector<uint8_t>& bytes, RedactTextState& state,
                                const std::vector<QvZoneBox>& zones);

// Moves the text matrix by a TJ adjustment, as the text engine does in either writing mode.
void apply_tj_adjustment(RedactTextState& state, float adjustment);

// True when text placed at the current text position with no advance (where ActualText that
// no glyph took is put) lies under a zone.
bool text_position_meets_zone(const RedactTextState& state, const std::vector<QvZoneBox>& zones);

}  // namespace quorvex
