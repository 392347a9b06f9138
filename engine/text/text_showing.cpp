// Text showing: the glyphs of one string operand, their code points (from the font's maps
// or from /ActualText), rendering matrices, clip test and the text matrix moved past them.

#include <algorithm>
#include <cmath>

#include "engine/document/limits.h"
#include "engine/encoding/code_point.h"
#include "engine/encoding/symbolic_fonts.h"
#include "engine/encoding/ucdn.h"
#include "engine/text/output_code_point.h"
#include "engine/text/pdf_interpreter_internal.h"
#include "engine/text/text_extractor.h"

namespace QvExtract {
namespace {

// Right to left for R, AL and AN; the carried direction for separators, marks and other
// neutrals (CS, NSM, BN, B, S, WS, ON); left to right otherwise.
int32_t rtl_of(int32_t code_point, int32_t last_rtl) {
  const int bidi_class = ucdn_get_bidi_class(static_cast<uint32_t>(code_point));
  if (bidi_class == 3 || bidi_class == 4 || bidi_class == 11) return 1;
  if (bidi_class >= 12 && bidi_class <= 18) return last_rtl;
  return 0;
}

bool is_finite(const QvMatrix& m) {
  for (float v : m)
    if (!std::isfinite(v)) return false;
  return true;
}

struct Code {
  uint32_t value;
  size_t length;
};

uint32_t big_endian(const std::vector<uint8_t>& bytes, size_t at, size_t count) {
  uint32_t value = 0;
  for (size_t k = 0; k < count; ++k) value = (value << 8) | bytes[at + k];
  return value;
}

// The code at `at`: up to `code_bytes` bytes, the longest that a codespace range holds
// when the font has ranges (one byte when none does).
Code split_code(const std::vector<uint8_t>& bytes, size_t at, int32_t code_bytes,
                const std::vector<QvCodeSpaceRange>* codespace) {
  const size_t n = std::min(static_cast<size_t>(code_bytes), bytes.size() - at);
  if (n < 2) return {bytes[at], 1};
  if (!codespace) return {big_endian(bytes, at, n), n};
  for (size_t k = n; k >= 1; --k) {
    const uint32_t v = big_endian(bytes, at, k);
    for (const QvCodeSpaceRange& range : *codespace)
      if (static_cast<size_t>(range.nbytes) == k && range.low <= v && v <= range.high) return {v, k};
  }
  return {bytes[at], 1};
}

// A raw code as a code point: codes past Unicode all stand for "no character".
int32_t code_as_code_point(uint32_t code) {
  return static_cast<int32_t>(code < kCodePointLimit ? code : kCodePointLimit);
}

}  // namespace

// The font map's code points for a code, cleaned: control characters as spaces, C1 bytes as
// Windows-1252, and the code itself when the map gives no usable character.
void QvContentRun::append_code_points(uint32_t code) {
  const size_t begin = glyph_code_points.size();
  const int32_t own = code_as_code_point(code);
  const std::vector<int32_t>* mapped = nullptr;
  if (gs.unicode_map && code <= INT32_MAX) {
    const auto entry = gs.unicode_map->find(static_cast<int32_t>(code));
    if (entry != gs.unicode_map->end()) mapped = &entry->second;
  }
  if (!mapped) {
    glyph_code_points.push_back(own);
    return;
  }
  bool control = false;
  for (int32_t cp : *mapped) {
    if (cp >= 0x08 && cp <= 0x0D) cp = 0x20;
    if (cp >= 0x80 && cp <= 0x9F && windows_1252_high_table[cp - 0x80] != 0) cp = windows_1252_high_table[cp - 0x80];
    if (cp < 0x20) control = true;
    if (is_text_code_point(cp)) glyph_code_points.push_back(cp);
  }
  if (control || glyph_code_points.size() == begin) {
    glyph_code_points.resize(begin);
    glyph_code_points.push_back(own);
  }
}

QvMatrix QvContentRun::text_rendering_matrix(float x_offset, float y_offset, float x_scale) const {
  const QvMatrix glyph_space{gs.font_size * x_scale, 0, 0, gs.font_size, x_offset, gs.rise + y_offset};
  return multiply_matrix(multiply_matrix(glyph_space, gs.tm), gs.ctm);
}

size_t QvContentRun::collect_glyphs(const std::vector<uint8_t>& bytes, size_t at) {
  glyphs.clear();
  glyph_code_points.clear();
  const float th = gs.horizontal_scaling / 100;
  const bool vertical = gs.wmode == 1;
  while (at < bytes.size() && glyphs.size() < kMaxShownGlyphsPerBatch) {
    const Code code = split_code(bytes, at, gs.code_bytes, gs.codespace);
    at += code.length;
    const int32_t key = code.value <= INT32_MAX ? static_cast<int32_t>(code.value) : -1;
    float advance = 0;
    QvMatrix matrix;
    if (vertical) {
      QvW2Metrics metrics{-1.0f, gs.default_width / 2, 0.88f};
      if (gs.w2_map) {
        auto it = gs.w2_map->find(key);
        if (it == gs.w2_map->end()) it = gs.w2_map->find(-1);
        if (it != gs.w2_map->end()) metrics = it->second;
      }
      advance = metrics.w1y;
      matrix = text_rendering_matrix(-metrics.vx * gs.font_size, -metrics.vy * gs.font_size, 1);
    } else {
      advance = code.value == 32 ? 0.33f : gs.default_width;
      if (gs.width_map) {
        auto it = gs.width_map->find(key);
        if (it == gs.width_map->end()) it = gs.width_map->find(-1);
        if (it != gs.width_map->end()) advance = it->second;
      }
      matrix = text_rendering_matrix(0, 0, th);
    }
    const bool hidden = !is_finite(matrix) || !std::isfinite(advance) ||
                        (gs.has_clip && glyph_outside_clip(matrix, gs.wmode, gs.clip, advance, gs.ascender,
                                                           gs.descender));
    const size_t cp_begin = glyph_code_points.size();
    append_code_points(code.value);
    glyphs.push_back({glyph_code_points[cp_begin], cp_begin, glyph_code_points.size(), advance, matrix, hidden});

    if (vertical) {
      const float ty = advance * gs.font_size + gs.char_spacing;
      gs.tm[4] += ty * gs.tm[2];
      gs.tm[5] += ty * gs.tm[3];
    } else {
      const float word = code.value == 32 && code.length <= 2 ? gs.word_spacing : 0;
      const float tx = (advance * gs.font_size + gs.char_spacing + word) * th;
      gs.tm[4] += tx * gs.tm[0];
      gs.tm[5] += tx * gs.tm[1];
    }
  }
  return at;
}

void QvContentRun::show_string(const std::vector<uint8_t>& bytes) {
  // A huge string is shown in batches, so the glyph buffers stay small.
  size_t at = 0;
  while (at < bytes.size()) {
    at = collect_glyphs(bytes, at);
    emit_glyphs();
  }
}

void QvContentRun::hand_over(int32_t code_point, float advance, const QvMatrix& matrix, bool first) {
  const int32_t cp = is_text_code_point(code_point) ? code_point : 0xFFFD;
  gs.last_rtl = rtl_of(cp, gs.last_rtl);
  const uint32_t color = gs.render_mode == 1 || gs.render_mode == 5 ? gs.stroke_rgb : gs.fill_rgb;
  extractor.add_char(cp, advance, matrix, gs.font_name, gs.font_size, color, gs.bold, gs.italic, gs.serif,
                     gs.monospace, gs.wmode, gs.ascender, gs.descender, gs.last_rtl, first);
}

void QvContentRun::emit_glyphs() {
  std::vector<int32_t>* actual = nullptr;
  for (auto it = marked_content.rbegin(); it != marked_content.rend() && !actual; ++it)
    if (!it->empty()) actual = &*it;

  if (!actual) {
    for (const ShownGlyph& g : glyphs) {
      if (g.hidden) continue;
      hand_over(g.first, g.advance, g.matrix, true);
      for (size_t i = g.cp_begin + 1; i < g.cp_end; ++i) hand_over(glyph_code_points[i], 0, g.matrix, false);
    }
    return;
  }
  emit_aligned_glyphs(*actual);
}

// The glyphs under an /ActualText: a common prefix and suffix of glyphs and ActualText code
// points keep their glyphs; the glyphs between take the code points between, one each.
void QvContentRun::emit_aligned_glyphs(std::vector<int32_t>& actual) {
  const size_t n = glyphs.size();
  const size_t m = actual.size();
  size_t prefix = 0;
  while (prefix < std::min(n, m) && glyphs[prefix].first == actual[prefix]) ++prefix;
  for (size_t i = 0; i < prefix; ++i)
    if (!glyphs[i].hidden) hand_over(glyphs[i].first, glyphs[i].advance, glyphs[i].matrix, true);
  if (prefix == n) {
    actual.erase(actual.begin(), actual.begin() + static_cast<std::ptrdiff_t>(n));
    return;
  }
  size_t suffix = 0;
  while (prefix + suffix < n && prefix + suffix < m && glyphs[n - 1 - suffix].first == actual[m - 1 - suffix])
    ++suffix;

  size_t k = prefix;
  for (size_t j = prefix; j < n - suffix; ++j) {
    const ShownGlyph& g = glyphs[j];
    if (g.hidden) continue;
    if (k < m - suffix)
      hand_over(actual[k++], g.advance, g.matrix, true);
    else
      hand_over(g.first, g.advance, g.matrix, false);
  }
  if (suffix == 0) {
    actual.erase(actual.begin(), actual.begin() + static_cast<std::ptrdiff_t>(k));
    return;
  }
  if (k < m - suffix) {
    // Code points no glyph took follow the last middle glyph, at its end.
    QvMatrix at_end = kIdentityMatrix;
    if (n > suffix) {
      const ShownGlyph& last = glyphs[n - suffix - 1];
      at_end = last.matrix;
      const size_t axis = gs.wmode == 1 ? 2 : 0;
      at_end[4] += last.advance * last.matrix[axis];
      at_end[5] += last.advance * last.matrix[axis + 1];
    }
    for (size_t j = k; j < m - suffix; ++j) hand_over(actual[j], 0, at_end, false);
  }
  for (size_t j = n - suffix; j < n; ++j)
    if (!glyphs[j].hidden) hand_over(glyphs[j].first, glyphs[j].advance, glyphs[j].matrix, true);
  actual.clear();
}

void QvContentRun::emit_code_points(std::vector<int32_t>& code_points) {
  if (code_points.empty()) return;
  const QvMatrix matrix = text_rendering_matrix(0, 0, gs.horizontal_scaling / 100);
  if (!(gs.has_clip && glyph_outside_clip(matrix, gs.wmode, gs.clip, 0, gs.ascender, gs.descender))) {
    for (int32_t cp : code_points)
      if (is_text_code_point(cp)) hand_over(cp, 0, matrix, true);
  }
  code_points.clear();
}

bool glyph_outside_clip(const QvMatrix& m, int32_t wmode, const Rect& clip, float advance, float ascender,
                        float descender) {
  const auto [a, b, c, d, e, f] = m;
  const float det = a * d - b * c;
  if (det == 0 || std::isnan(det)) return false;
  const bool vertical = wmode == 1;
  const float rx = vertical ? -c : a;
  const float ry = vertical ? -d : b;
  const float len = std::sqrt(rx * rx + ry * ry);
  if (len == 0) return false;
  const float s = std::sqrt(std::fabs(det));
  const float ux = rx / len;
  const float uy = ry / len;
  const float start_x = vertical ? e + advance * c : e;
  const float start_y = vertical ? f + advance * d : f;
  const float end_x = vertical ? e : e + advance * a;
  const float end_y = vertical ? f : f + advance * b;
  const float above = std::isfinite(ascender) && ascender > 0.01f ? ascender : 0.8f;
  const float below = std::isfinite(descender) && descender < -0.01f ? -descender : 0.2f;
  const float nx = -uy * s;
  const float ny = ux * s;
  const float xs[4] = {start_x + above * nx, start_x - below * nx, end_x + above * nx, end_x - below * nx};
  const float ys[4] = {start_y + above * ny, start_y - below * ny, end_y + above * ny, end_y - below * ny};
  const auto [min_x, max_x] = std::minmax({xs[0], xs[1], xs[2], xs[3]});
  const auto [min_y, max_y] = std::minmax({ys[0], ys[1], ys[2], ys[3]});
  return max_x <= clip.x0 || max_y <= clip.y0 || min_x >= clip.x1 || min_y >= clip.y1;
}

}  // namespace QvExtract
