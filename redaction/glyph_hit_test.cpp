#include "redaction/glyph_hit_test.h"

#include <algorithm>
#include <cmath>

#include "engine/text/affine_matrix.h"

namespace quorvex {

namespace {

using QvExtract::multiply_matrix;
using QvExtract::QvMatrix;

struct Code {
  uint32_t value = 0;
  size_t length = 1;
};

uint32_t big_endian(const std::vector<uint8_t>& bytes, size_t at, size_t count) {
  uint32_t value = 0;
  for (size_t k = 0; k < count; ++k) value = (value << 8) | bytes[at + k];
  return value;
}

// Up to the font's longest code: the longest that one of its codespace ranges holds (one
// byte when none does), or all of them when it has no ranges.
Code split_code(const std::vector<uint8_t>& bytes, size_t at, const RedactFont& font) {
  const size_t n = std::min(static_cast<size_t>(font.max_code_bytes), bytes.size() - at);
  if (n < 2) return {bytes[at], 1};
  if (!font.codespace) return {big_endian(bytes, at, n), n};
  for (size_t k = n; k >= 2; --k) {
    const uint32_t v = big_endian(bytes, at, k);
    for (const QvExtract::QvCodeSpaceRange& range : *font.codespace)
      if (static_cast<size_t>(range.nbytes) == k && range.low <= v && v <= range.high) return {v, k};
  }
  return {bytes[at], 1};
}

// Codes past the 31-bit keys of the maps read as their default.
int32_t map_key(uint32_t code) { return code <= INT32_MAX ? static_cast<int32_t>(code) : -1; }

float horizontal_width(const RedactFont& font, uint32_t code) {
  if (font.widths) {
    auto it = font.widths->find(map_key(code));
    if (it == font.widths->end()) it = font.widths->find(-1);
    if (it != font.widths->end()) return it->second;
  }
  return code == 32 ? 0.33f : font.default_width;
}

QvExtract::QvW2Metrics vertical_metrics(const RedactFont& font, uint32_t code) {
  if (font.w2) {
    auto it = font.w2->find(map_key(code));
    if (it == font.w2->end()) it = font.w2->find(-1);
    if (it != font.w2->end()) return it->second;
  }
  return {-1.0f, font.default_width / 2, 0.88f};
}

QvMatrix rendering_matrix(const RedactTextState& state, float x_scale, float x_offset, float y_offset) {
  const QvMatrix glyph_space{state.font_size * x_scale, 0, 0, state.font_size, x_offset, state.rise + y_offset};
  return multiply_matrix(multiply_matrix(glyph_space, state.tm), state.ctm);
}

// The box of a horizontal glyph from (0, descender) to (width, ascender) in glyph space.
// Within one string only the text matrix's translation moves, so the rendering matrix's
// linear part (`frame`, taken at the string's start) stays and the glyph's origin is the
// text position, lifted by the rise, through the CTM: the box is the origin plus the extents
// of the two edges, with no matrix product per glyph.
QvZoneBox horizontal_box(const QvMatrix& frame, const RedactTextState& state, float width, const RedactFont& font) {
  const std::array<float, 2> origin = QvExtract::transform_point(
      state.ctm, state.tm[4] + state.rise * state.tm[2], state.tm[5] + state.rise * state.tm[3]);
  const auto extent = [&](float along, float across, float& low, float& high) {
    const float w = width * along;
    const float d = font.descender * across;
    const float a = font.ascender * across;
    low = std::min(0.0f, w) + std::min(d, a);
    high = std::max(0.0f, w) + std::max(d, a);
  };
  float x0, x1, y0, y1;
  extent(frame[0], frame[2], x0, x1);
  extent(frame[1], frame[3], y0, y1);
  return {origin[0] + x0, origin[1] + y0, origin[0] + x1, origin[1] + y1};
}

// The middle 80 % of the box in both directions.
QvZoneBox shrunk(QvZoneBox box) {
  const float dx = (box.x1 - box.x0) / 10;
  const float dy = (box.y1 - box.y0) / 10;
  return {box.x0 + dx, box.y0 + dy, box.x1 - dx, box.y1 - dy};
}

QvZoneBox united(const QvZoneBox& a, const QvZoneBox& b) {
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// The text matrix moved along the writing direction: (a, b) horizontally, (c, d) vertically.
void advance(RedactTextState& state, float distance, bool vertical) {
  const size_t axis = vertical ? 2 : 0;
  state.tm[4] += distance * state.tm[axis];
  state.tm[5] += distance * state.tm[axis + 1];
}

}  // namespace

RedactFont select_font(const RedactFontMaps& maps, const std::string& name) {
  RedactFont font;
  if (maps.code_bytes) {
    const auto it = maps.code_bytes->find(name);
    if (it != maps.code_bytes->end() && it->second > 0) font.max_code_bytes = it->second;
  }
  if (maps.codespace) {
    const auto it = maps.codespace->find(name);
    if (it != maps.codespace->end() && it->second && !it->second->empty()) {
      font.codespace = it->second.get();
      for (const QvExtract::QvCodeSpaceRange& range : *font.codespace)
        font.max_code_bytes = std::max(font.max_code_bytes, static_cast<int>(range.nbytes));
    }
  }
  if (maps.vmetrics) {
    const auto it = maps.vmetrics->find(name);
    if (it != maps.vmetrics->end()) {
      font.ascender = it->second.ascender;
      font.descender = it->second.descender;
      font.wmode = it->second.wmode;
    }
  }
  if (maps.widths) {
    const auto it = maps.widths->find(name);
    if (it != maps.widths->end() && it->second) {
      font.widths = it->second.get();
      const auto default_width = font.widths->find(-1);
      if (default_width != font.widths->end()) font.default_width = default_width->second;
    }
  }
  if (maps.w2) {
    const auto it = maps.w2->find(name);
    if (it != maps.w2->end() && it->second) font.w2 = it->second.get();
  }
  return font;
}

QvGlyphSplit SplitAndTestGlyphs(const std::vector<uint8_t>& bytes, RedactTextState& state,
                                const std::vector<QvZoneBox>& zones) {
  QvGlyphSplit split;
  const RedactFont& font = state.font_metrics;
  const bool vertical = font.wmode == 1;
  const float th = state.horizontal_scaling / 100;
  // A removed glyph's advance as a TJ adjustment, in units of the font size.
  const float size_unit = std::fabs(state.font_size) > 0.001f ? state.font_size : 1.0f;
  const QvMatrix frame = rendering_matrix(state, th, 0, 0);
  std::vector<uint8_t> kept;
  float pending = 0;
  const auto flush_kept = [&] {
    if (kept.empty()) return;
    split.pieces.push_back({TJPiece::kBytes, std::move(kept), 0});
    kept.clear();
  };
  for (size_t at = 0; at < bytes.size();) {
    const Code code = split_code(bytes, at, font);
    QvZoneBox box;
    float width = 0;
    float word_spacing = 0;
    if (vertical) {
      const QvExtract::QvW2Metrics metrics = vertical_metrics(font, code.value);
      width = metrics.w1y;
      const QvMatrix m = rendering_matrix(state, 1, -metrics.vx * state.font_size, -metrics.vy * state.font_size);
      // The text engine's box runs one advance up from the glyph's origin, one em wide, while
      // the glyph itself stands between the descender and ascender of its horizontal
      // metrics: a glyph goes when either meets a zone, so that neither the extracted text
      // nor the drawn glyph stays under it.
      box = united(mapped_box(m, 0, 0, 1, -width),
                   mapped_box(m, 0, font.descender, horizontal_width(font, code.value), font.ascender));
    } else {
      width = horizontal_width(font, code.value);
      word_spacing = code.value == 32 && code.length <= 2 ? state.word_spacing : 0;
      box = horizontal_box(frame, state, width, font);
    }
    if (meets_any_zone(shrunk(box), zones)) {
      flush_kept();
      pending -= width + (state.char_spacing + word_spacing) / size_unit;
      ++split.removed;
    } else {
      if (pending != 0) split.pieces.push_back({TJPiece::kNumber, {}, pending * 1000});
      pending = 0;
      kept.insert(kept.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                  bytes.begin() + static_cast<std::ptrdiff_t>(at + code.length));
    }
    if (vertical) {
      advance(state, width * state.font_size + state.char_spacing, true);
    } else {
      advance(state, (width * state.font_size + state.char_spacing + word_spacing) * th, false);
    }
    at += code.length;
  }
  flush_kept();
  if (pending != 0) split.pieces.push_back({TJPiece::kNumber, {}, pending * 1000});
  return split;
}

void apply_tj_adjustment(RedactTextState& state, float adjustment) {
  const bool vertical = state.font_metrics.wmode == 1;
  const float distance = -adjustment / 1000 * state.font_size * (vertical ? 1 : state.horizontal_scaling / 100);
  advance(state, distance, vertical);
}

bool text_position_meets_zone(const RedactTextState& state, const std::vector<QvZoneBox>& zones) {
  const RedactFont& font = state.font_metrics;
  const QvMatrix m = rendering_matrix(state, state.horizontal_scaling / 100, 0, 0);
  return meets_any_zone(shrunk(mapped_box(m, 0, font.descender, 0, font.ascender)), zones);
}

}  // namespace quorvex
