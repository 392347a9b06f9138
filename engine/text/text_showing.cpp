// Text showing: the glyphs of one string operand, their code points (from the font's maps
// or from /ActualText), rendering matrices, clip test and the text matrix moved past them;
// and the marked-content sequences that carry /ActualText.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <unordered_map>

#include "engine/encoding/cid_cmap.h"
#include "engine/encoding/code_point.h"
#include "engine/encoding/symbolic_fonts.h"
#include "engine/encoding/ucdn.h"
#include "engine/resources/font_metric_defaults.h"
#include "engine/text/actual_text.h"
#include "engine/text/glyph_quad.h"
#include "engine/text/output_code_point.h"
#include "engine/text/pdf_interpreter_internal.h"
#include "engine/text/text_extractor.h"
#include "engine/text/text_limits.h"

namespace QvExtract {
namespace {

// Right to left for R, AL and AN; the carried direction for separators, marks and other
// neutrals (CS, NSM, BN, B, S, WS, ON); left to right otherwise.
int32_t rtl_of(int32_t code_point, int32_t last_rtl) {
  // ASCII letters (L) and digits (EN), the most shown, without the lookup.
  if ((code_point >= 'a' && code_point <= 'z') || (code_point >= 'A' && code_point <= 'Z') ||
      (code_point >= '0' && code_point <= '9'))
    return 0;
  const int bidi_class = ucdn_get_bidi_class(static_cast<uint32_t>(code_point));
  if (bidi_class == 3 || bidi_class == 4 || bidi_class == 11) return 1;
  if (bidi_class >= 12 && bidi_class <= 18) return last_rtl;
  return 0;
}

template <size_t N>
bool is_finite(const std::array<float, N>& values) {
  for (float v : values)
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

// split_code for codes of up to `n` bytes, n >= 2.
Code split_long_code(const std::vector<uint8_t>& bytes, size_t at, size_t n,
                     const std::vector<QvCodeSpaceRange>* codespace) {
  if (!codespace) return {big_endian(bytes, at, n), n};
  for (size_t k = n; k >= 1; --k) {
    const uint32_t v = big_endian(bytes, at, k);
    for (const QvCodeSpaceRange& range : *codespace)
      if (codespace_range_holds(range, v, static_cast<int>(k))) return {v, k};
  }
  return {bytes[at], 1};
}

// The code at `at`: up to `code_bytes` bytes, the longest that a codespace range holds
// when the font has ranges (one byte when none does). Inline: most fonts have one-byte codes.
inline Code split_code(const std::vector<uint8_t>& bytes, size_t at, int32_t code_bytes,
                       const std::vector<QvCodeSpaceRange>* codespace) {
  const size_t n = std::min(static_cast<size_t>(code_bytes), bytes.size() - at);
  if (n < 2) return {bytes[at], 1};
  return split_long_code(bytes, at, n, codespace);
}

// A raw code as a code point: codes past Unicode all stand for "no character".
int32_t code_as_code_point(uint32_t code) {
  return static_cast<int32_t>(code < kCodePointLimit ? code : kCodePointLimit);
}

// The CID of a code: through the font's CMap, where a code it leaves out selects CID 0.
uint32_t cid_of(const QvCidCMap* cids, const Code& code) {
  return cids ? cids->cid(code.value, static_cast<int>(code.length)).value_or(0) : code.value;
}

const std::vector<int32_t>* find_code_points(const QvCodeToUnicodeMap* map, uint32_t key) {
  if (!map || key > INT32_MAX) return nullptr;
  const auto entry = map->find(static_cast<int32_t>(key));
  return entry == map->end() ? nullptr : &entry->second;
}

// The map's code points for a code (else those of its CID, CID 0 aside, in `by_cid`),
// cleaned, appended to `out`: control characters as spaces, C1 bytes as Windows-1252, and
// the code itself when neither gives a usable character.
void append_mapped_code_points(const QvCodeToUnicodeMap* map, const QvCodeToUnicodeMap* by_cid, uint32_t code,
                               uint32_t cid, std::vector<int32_t>& out) {
  const size_t begin = out.size();
  const int32_t own = code_as_code_point(code);
  const std::vector<int32_t>* mapped = find_code_points(map, code);
  if (!mapped && cid != 0) mapped = find_code_points(by_cid, cid);
  if (!mapped) {
    out.push_back(own);
    return;
  }
  bool control = false;
  for (int32_t cp : *mapped) {
    if (cp >= 0x08 && cp <= 0x0D) cp = 0x20;
    if (cp >= 0x80 && cp <= 0x9F && windows_1252_high_table[cp - 0x80] != 0) cp = windows_1252_high_table[cp - 0x80];
    if (cp < 0x20) control = true;
    if (is_text_code_point(cp)) out.push_back(cp);
  }
  if (control || out.size() == begin) {
    out.resize(begin);
    out.push_back(own);
  }
}

}  // namespace

bool QvContentRun::extracting() const { return listeners.extractor && in_text && !listeners.extractor->full(); }

void QvContentRun::append_code_points(uint32_t code, uint32_t cid) {
  QvShortCodes* const cache = code < QvShortCodes::kCodes ? gs.short_codes : nullptr;
  if (cache && (cache->known[code] & QvShortCodes::kCodePointKnown)) {
    glyph_code_points.push_back(cache->code_point[code]);
    return;
  }
  const size_t begin = glyph_code_points.size();
  append_mapped_code_points(gs.unicode_map, gs.cid_unicode, code, cid, glyph_code_points);
  if (!cache || (cache->known[code] & QvShortCodes::kCodePointsSeveral)) return;
  if (glyph_code_points.size() == begin + 1) {
    cache->code_point[code] = glyph_code_points[begin];
    cache->known[code] |= QvShortCodes::kCodePointKnown;
  } else {
    cache->known[code] |= QvShortCodes::kCodePointsSeveral;
  }
}

// Cached by CID: codes of different lengths may share a value, never a CID's width.
float QvContentRun::code_width(uint32_t code, int32_t key) const {
  const auto cid = static_cast<uint32_t>(key);
  QvShortCodes* const cache = key >= 0 && cid < QvShortCodes::kCodes ? gs.short_codes : nullptr;
  if (cache && (cache->known[cid] & QvShortCodes::kWidthKnown)) return cache->width[cid];
  const float width = mapped_code_width(code, key);
  if (cache) {
    cache->width[cid] = width;
    cache->known[cid] |= QvShortCodes::kWidthKnown;
  }
  return width;
}

float QvContentRun::mapped_code_width(uint32_t code, int32_t key) const {
  float width = code == 32 ? 0.33f : gs.default_width;
  if (gs.width_map) {
    std::optional<float> found = gs.width_map->find(key);
    if (!found) found = gs.width_map->find(kDefaultWidthKey);
    if (found) width = *found;
  }
  return width;
}

const std::array<float, 4>& QvContentRun::text_linear_part(float x_scale) {
  const QvMatrix& tm = gs.text.tm;
  const QvMatrix& ctm = gs.ctm;
  const std::array<float, 10> from{gs.font_size * x_scale, gs.font_size, tm[0], tm[1], tm[2], tm[3],
                                   ctm[0], ctm[1], ctm[2], ctm[3]};
  if (!linear_part.known || std::memcmp(from.data(), linear_part.from.data(), sizeof from) != 0) {
    linear_part.from = from;
    linear_part.value = rendering_linear_part(tm, x_scale);
    linear_part.known = true;
  }
  return linear_part.value;
}

size_t QvContentRun::collect_glyphs(const std::vector<uint8_t>& bytes, size_t at, bool with_code_points) {
  glyphs.clear();
  glyph_code_points.clear();
  const float th = gs.horizontal_scaling / 100;
  const bool vertical = gs.wmode == 1;
  const float x_scale = vertical ? 1 : th;
  // The glyphs of one batch share the text matrix's linear part: the loop only moves it.
  const std::array<float, 4> linear = text_linear_part(x_scale);
  const bool linear_finite = is_finite(linear);
  while (at < bytes.size() && glyphs.size() < kMaxShownGlyphsPerBatch &&
         glyph_code_points.size() < kMaxShownCodePointsPerBatch) {
    const size_t start = at;
    const Code code = split_code(bytes, at, gs.code_bytes, gs.codespace);
    at += code.length;
    const uint32_t cid = cid_of(gs.cids, code);  // which selects the width and W2 metrics
    const int32_t key = cid <= INT32_MAX ? static_cast<int32_t>(cid) : kDefaultWidthKey;
    float advance = 0;
    float x_offset = 0;
    float y_offset = 0;
    if (vertical) {
      QvW2Metrics metrics;  // the defaults, centred on the font's default width
      metrics.vx = gs.default_width / 2;
      if (gs.w2_map) {
        auto it = gs.w2_map->find(key);
        if (it == gs.w2_map->end()) it = gs.w2_map->find(kDefaultWidthKey);
        if (it != gs.w2_map->end()) metrics = it->second;
      }
      advance = metrics.w1y;
      x_offset = -metrics.vx * gs.font_size;
      y_offset = -metrics.vy * gs.font_size;
    } else {
      advance = code_width(code.value, key);
    }
    const QvMatrix matrix = text_rendering_matrix(linear, gs.text.tm, x_offset, y_offset);
    const bool hidden = !linear_finite || !std::isfinite(matrix[4]) || !std::isfinite(matrix[5]) ||
                        !std::isfinite(advance) ||
                        (gs.has_clip && glyph_outside_clip(matrix, gs.wmode, gs.clip, advance, gs.ascender,
                                                           gs.descender));
    const size_t cp_begin = glyph_code_points.size();
    if (with_code_points) append_code_points(code.value, cid);
    const int32_t first = with_code_points ? glyph_code_points[cp_begin] : 0;
    glyphs.push_back({first, cp_begin, glyph_code_points.size(), advance, matrix, hidden});

    const bool word_space = !vertical && code.value == 32 && code.length <= 2;
    const float word = word_space ? gs.word_spacing : 0;
    if (listeners.observer) {
      QvObservedGlyph glyph;
      glyph.string = &bytes;
      glyph.offset = start;
      glyph.length = code.length;
      glyph.code = code.value;
      glyph.cid = cid;
      glyph.font_object = gs.font_object;
      glyph.wmode = gs.wmode;
      glyph.font_size = gs.font_size;
      glyph.advance = advance;
      glyph.spacing = gs.char_spacing + word;
      glyph.outline_width = vertical ? code_width(code.value, key) : 0;
      glyph.ascender = gs.ascender;
      glyph.descender = gs.descender;
      glyph.matrix = matrix;
      if (unsaved_text.tm != gs.text.tm)
        glyph.unsaved_matrix = text_rendering_matrix(unsaved_text.tm, x_offset, y_offset, x_scale);
      glyph.fresh_matrix = fresh_rendering_matrix(matrix, x_offset, y_offset, vertical);
      glyph.uncertain = uncertain;
      glyph.font_missing = gs.font_missing;
      glyph.from_start = gs.from_start & (kStartFont | kStartCharSpacing | (word_space ? kStartWordSpacing : 0));
      if (!(gs.from_start & kStartFont) && gs.font_resource) glyph.font_resource = *gs.font_resource;
      listeners.observer->glyph(glyph);
    }
    if (vertical) {
      const float step = advance * gs.font_size + gs.char_spacing;
      move_text(step, true, step);
    } else {
      const float step = advance * gs.font_size + gs.char_spacing + word;
      move_text(step * th, false, step * gs.fresh_scaling());
    }
  }
  return at;
}

// Text shown outside a text object moves the text matrix and reaches the observer (other
// readers draw it), but not the extractor. It moves the matrix with no observer too: a Q
// can bring that matrix back into a text object. Under an /ActualText whose code points are
// all taken, glyphs give no text.
void QvContentRun::show_string(const std::vector<uint8_t>& bytes) {
  QvActualText* const replaced = extracting() ? actual_text : nullptr;
  const bool pending = replaced && replaced->pending();
  Alignment alignment;
  if (pending) alignment = align(bytes, *replaced);
  // A huge string is shown in batches, so the glyph buffers stay small.
  size_t at = 0;
  size_t index = 0;
  while (at < bytes.size()) {
    const bool extract = extracting() && (!replaced || pending);
    at = collect_glyphs(bytes, at, extract);
    if (extract && pending) {
      emit_aligned_glyphs(*replaced, alignment, index);
    } else if (extract) {
      emit_glyphs();
    }
    index += glyphs.size();
  }
  if (replaced && index > 0) replaced->end = text_rendering_matrix(gs.text.tm, 0, 0, gs.horizontal_scaling / 100);
  if (!pending) return;
  if (alignment.prefix == alignment.glyphs) {
    replaced->used += alignment.glyphs;
  } else if (alignment.suffix == 0) {
    replaced->used += alignment.next_code_point;
  } else {
    replaced->used = replaced->code_points.size();
  }
}

QvGlyphStyle QvContentRun::glyph_style() {
  if (!gs.font_index) gs.font_index = listeners.extractor->font_index(*gs.font_name);
  const uint32_t color = gs.render_mode == 1 || gs.render_mode == 5 ? gs.stroke_rgb : gs.fill_rgb;
  return {*gs.font_index, gs.font_size, color,    gs.bold,     gs.italic,
          gs.serif,       gs.monospace, gs.wmode, gs.ascender, gs.descender};
}

void QvContentRun::hand_over(int32_t code_point, float advance, const QvMatrix& matrix, const QvGlyphStyle& style,
                             bool first) {
  const int32_t cp = is_text_code_point(code_point) ? code_point : 0xFFFD;
  gs.last_rtl = rtl_of(cp, gs.last_rtl);
  listeners.extractor->add_char(cp, advance, matrix, style, gs.last_rtl, first);
}

void QvContentRun::hand_over(int32_t code_point, float advance, const QvMatrix& matrix, bool first) {
  hand_over(code_point, advance, matrix, glyph_style(), first);
}

void QvContentRun::emit_glyphs() {
  std::optional<QvGlyphStyle> style;  // taken at the first glyph shown
  for (const ShownGlyph& g : glyphs) {
    if (g.hidden) continue;
    if (!style) style = glyph_style();
    hand_over(g.first, g.advance, g.matrix, *style, true);
    for (size_t i = g.cp_begin + 1; i < g.cp_end; ++i) hand_over(glyph_code_points[i], 0, g.matrix, *style, false);
  }
}

// The common prefix and suffix of the string's glyphs and the ActualText code points still
// pending, by the glyphs' first code points: read over the whole string before any batch is
// shown, so that the alignment does not depend on where batches end.
QvContentRun::Alignment QvContentRun::align(const std::vector<uint8_t>& bytes, const QvActualText& actual) const {
  std::vector<int32_t> firsts;
  std::unordered_map<uint32_t, int32_t> first_of_code;
  std::vector<int32_t> scratch;
  for (size_t at = 0; at < bytes.size();) {
    const Code code = split_code(bytes, at, gs.code_bytes, gs.codespace);
    at += code.length;
    auto [known, added] = first_of_code.try_emplace(code.value, 0);
    if (added) {
      scratch.clear();
      append_mapped_code_points(gs.unicode_map, gs.cid_unicode, code.value, cid_of(gs.cids, code), scratch);
      known->second = scratch.front();
    }
    firsts.push_back(known->second);
  }
  const int32_t* a = actual.code_points.data() + actual.used;
  const size_t m = actual.code_points.size() - actual.used;
  Alignment alignment;
  const size_t n = alignment.glyphs = firsts.size();
  size_t& prefix = alignment.prefix;
  while (prefix < std::min(n, m) && firsts[prefix] == a[prefix]) ++prefix;
  size_t& suffix = alignment.suffix;
  if (prefix < n) {
    while (prefix + suffix < n && prefix + suffix < m && firsts[n - 1 - suffix] == a[m - 1 - suffix]) ++suffix;
  }
  alignment.next_code_point = prefix;
  return alignment;
}

// The batch of glyphs from index `first_index` of a string under an /ActualText: the prefix
// and suffix glyphs take the code points they match; the middle glyphs take the code points
// between, one each, and those left over follow the last middle glyph, at its end. Middle
// glyphs past the code points give nothing.
void QvContentRun::emit_aligned_glyphs(QvActualText& actual, Alignment& alignment, size_t first_index) {
  const int32_t* a = actual.code_points.data() + actual.used;
  const size_t m = actual.code_points.size() - actual.used;
  const size_t n = alignment.glyphs;
  const size_t middle_end = n - alignment.suffix;
  size_t& k = alignment.next_code_point;
  const auto emit_left_over = [&](const QvMatrix& at_end) {
    for (; k < m - alignment.suffix; ++k) hand_over(a[k], 0, at_end, false);
  };
  for (size_t j = 0; j < glyphs.size(); ++j) {
    const size_t index = first_index + j;
    const ShownGlyph& g = glyphs[j];
    if (alignment.suffix > 0 && middle_end == 0 && index == 0) emit_left_over(kIdentityMatrix);
    if (index >= alignment.prefix && index < middle_end) {
      if (!g.hidden && k < m - alignment.suffix) hand_over(a[k++], g.advance, g.matrix, true);
    } else if (!g.hidden) {
      hand_over(g.first, g.advance, g.matrix, true);
    }
    if (alignment.suffix > 0 && index + 1 == middle_end) {
      QvMatrix at_end = g.matrix;
      const size_t axis = gs.wmode == 1 ? 2 : 0;
      at_end[4] += g.advance * g.matrix[axis];
      at_end[5] += g.advance * g.matrix[axis + 1];
      emit_left_over(at_end);
    }
  }
}

// The code points follow one another at one place: none is a duplicate of the one before.
void QvContentRun::emit_code_points(QvActualText& text) {
  if (!text.pending()) return;
  const QvMatrix matrix =
      text.end ? *text.end : text_rendering_matrix(gs.text.tm, 0, 0, gs.horizontal_scaling / 100);
  if (!(gs.has_clip && glyph_outside_clip(matrix, gs.wmode, gs.clip, 0, gs.ascender, gs.descender))) {
    bool first = true;
    for (size_t i = text.used; i < text.code_points.size(); ++i) {
      const int32_t cp = text.code_points[i];
      if (!is_text_code_point(cp)) continue;
      hand_over(cp, 0, matrix, first);
      first = false;
    }
  }
  text.used = text.code_points.size();
}

// --- Marked content ------------------------------------------------------------------

// Only the text outputs read /ActualText: without an extractor the operators change nothing.
// The outermost /ActualText stands for everything inside it, a point's included.
bool QvContentRun::execute_marked_content_operator(uint32_t code) {
  if (code != packed_operator("BDC") && code != packed_operator("BMC") && code != packed_operator("DP") &&
      code != packed_operator("EMC") && code != packed_operator("MP"))
    return false;
  if (!listeners.extractor) return true;
  if (code == packed_operator("BDC") || code == packed_operator("BMC")) {
    open_sequence(code == packed_operator("BDC"));
  } else if (code == packed_operator("DP")) {
    if (actual_text) return true;
    if (std::optional<std::vector<int32_t>> text = parse_actual_text(operands().all())) {
      QvActualText point{std::move(*text), 0, std::nullopt};
      emit_code_points(point);
    }
  } else if (code == packed_operator("EMC")) {
    close_sequence();
  }
  return true;
}

void QvContentRun::open_sequence(bool with_properties) {
  if (open_sequences >= kMaxMarkedContentDepth) {
    ++ignored_sequences;
    return;
  }
  ++open_sequences;
  if (actual_text || !with_properties) return;
  if (std::optional<std::vector<int32_t>> text = parse_actual_text(operands().all())) {
    own_actual = {std::move(*text), 0, std::nullopt};
    actual_text = &own_actual;
    actual_depth = open_sequences;
  }
}

// The code points that no glyph took are placed where the sequence ends.
void QvContentRun::close_sequence() {
  if (ignored_sequences > 0) {
    --ignored_sequences;
    return;
  }
  if (open_sequences == 0) return;
  if (actual_text == &own_actual && actual_depth == open_sequences) {
    emit_code_points(own_actual);
    actual_text = nullptr;
  }
  --open_sequences;
}

void QvContentRun::end_of_stream() {
  if (actual_text == &own_actual) emit_code_points(own_actual);
  actual_text = nullptr;
  open_sequences = 0;
}

bool glyph_quad_outside_clip(const QvMatrix& m, float det, int32_t wmode, const Rect& clip, float advance,
                             float ascender, float descender) {
  const auto [a, b, c, d, e, f] = m;
  std::array<float, 4> box;
  if (wmode == 1) {
    box = glyph_quad_bounds(glyph_quad(m, wmode, advance, ascender, descender));
  } else {
    const float len = std::sqrt(a * a + b * b);
    if (len == 0) return false;
    const float s = std::sqrt(std::fabs(det));
    const float above = std::isfinite(ascender) && ascender > 0.01f ? ascender : kDefaultAscender;
    const float below = std::isfinite(descender) && descender < -0.01f ? -descender : -kDefaultDescender;
    // Across the baseline: its unit normal scaled to the effective size.
    const float nx = -b / len * s;
    const float ny = a / len * s;
    const float end_x = e + advance * a;
    const float end_y = f + advance * b;
    const float xs[4] = {e + above * nx, e - below * nx, end_x + above * nx, end_x - below * nx};
    const float ys[4] = {f + above * ny, f - below * ny, end_y + above * ny, end_y - below * ny};
    const auto [min_x, max_x] = std::minmax({xs[0], xs[1], xs[2], xs[3]});
    const auto [min_y, max_y] = std::minmax({ys[0], ys[1], ys[2], ys[3]});
    box = {min_x, min_y, max_x, max_y};
  }
  return box[2] <= clip.x0 || box[3] <= clip.y0 || box[0] >= clip.x1 || box[1] >= clip.y1;
}

}  // namespace QvExtract
