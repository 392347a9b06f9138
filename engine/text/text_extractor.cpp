#include "engine/text/text_extractor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/encoding/bidi_fragments.h"
#include "engine/encoding/ucdn.h"
#include "engine/text/glyph_quad.h"
#include "engine/text/output_code_point.h"
#include "engine/text/text_limits.h"

namespace QvExtract {

using Vec2 = std::array<float, 2>;

// Where one glyph lies, from its rendering matrix.
struct QvTextExtractor::Glyph {
  float s = 0;    // effective size
  Vec2 u{};       // unit baseline direction
  Vec2 p{};       // start point
  Vec2 q{};       // end point
  Vec2 top{};     // quad offsets from the baseline
  Vec2 bottom{};
};

namespace {

Vec2 add(Vec2 a, Vec2 b) { return {a[0] + b[0], a[1] + b[1]}; }
Vec2 sub(Vec2 a, Vec2 b) { return {a[0] - b[0], a[1] - b[1]}; }
float dot(Vec2 a, Vec2 b) { return a[0] * b[0] + a[1] * b[1]; }
float length(Vec2 v) { return std::sqrt(v[0] * v[0] + v[1] * v[1]); }

// Layout thresholds, in effective font sizes.
// A glyph this close to where the same code point was last drawn is that glyph drawn again.
constexpr float kDuplicateDistance = 0.05f;
// Across the baseline: this far or more from the pen starts a line, beyond the next a block.
constexpr float kLineBreakAcross = 0.8f;
constexpr float kBlockBreakAcross = 1.5f;
// Along the baseline: a gap of this much or more between glyphs is a word gap, also when the
// positions that show it round it a little short.
constexpr float kWordGap = 0.15f;
constexpr float kRoundingSlack = 1e-4f;
// Along the baseline: this far from the pen (ahead, or back) starts a line beside the last.
constexpr float kLineBreakAlong = 0.8f;
// Across the baseline: a line ending in a hyphen goes on only with a line at most this far
// below it, about a line's spacing (not a page number or a footnote further down).
constexpr float kHyphenJoinDrop = 2.5f;
// Across the baseline: lines less than this apart lie on one baseline.
constexpr float kSameBaseline = 0.2f;

// A distance between glyphs, either way, too short for a word gap.
bool within_word_gap(float distance) { return std::fabs(distance) < kWordGap - kRoundingSlack; }

bool is_hyphen(int32_t cp) {
  return cp == 0x2D || cp == 0xAD || (cp >= 0x2010 && cp <= 0x2015) || cp == 0x2212 || cp == 0xFE63 ||
         cp == 0xFF0D;
}

bool is_bullet(int32_t cp) {
  switch (cp) {
    case 0x2A: case 0xB7: case 0x2022: case 0x2023: case 0x2043: case 0x204C: case 0x204D: case 0x2219:
    case 0x25C9: case 0x25CB: case 0x25CF: case 0x25D8: case 0x25E6: case 0x2765: case 0x2767: case 0x29BE:
    case 0x29BF: case 0xFFFD:
      return true;
    default:
      return (cp >= 0x2619 && cp <= 0x261F) || (cp >= 0x2660 && cp <= 0x2667) || (cp >= 0x1F446 && cp <= 0x1F449) ||
             (cp >= 0x1F597 && cp <= 0x1F5A3) || (cp >= 0x1FBC1 && cp <= 0x1FBC3);
  }
}

int32_t rtl_bit(int32_t rtl) { return rtl > 0 ? (rtl & 1) : 0; }

bool is_vertical(int32_t wmode) { return wmode == 1; }

// Bidi classes R, AL, RLE and RLO, and AN (ucdn numbering): a line holding one is put in
// reading order by the bidi algorithm. Arabic digits (AN) count too: drawn left to right,
// they are already in reading order, which the bidi step keeps and reversing their run of
// direction value 3 would break.
bool needs_bidi(int32_t cp) {
  if (cp >= 0 && cp < 0x80) return false;  // ASCII holds none of these classes
  const int bidi_class = ucdn_get_bidi_class(static_cast<uint32_t>(cp));
  return (bidi_class >= 3 && bidi_class <= 6) || bidi_class == 11;
}

// The smallest and largest projection on the direction `u` of the characters' quads.
QvLineReach reach_along(std::span<const QvTextChar> chars, Vec2 u) {
  QvLineReach reach;
  for (const QvTextChar& ch : chars) {
    for (size_t i = 0; i < ch.quad.size(); i += 2) {
      const float t = dot({ch.quad[i], ch.quad[i + 1]}, u);
      if (t < reach.low) {
        reach.low = t;
        reach.low_code_point = ch.code_point;
      }
      if (t > reach.high) {
        reach.high = t;
        reach.high_code_point = ch.code_point;
      }
    }
    reach.bidi = reach.bidi || needs_bidi(ch.code_point);
  }
  return reach;
}

// Scripts that separate words with spaces (not CJK, Thai and the like), their presentation
// forms included: a gap after one of their characters is a word gap.
bool spaced_script(int32_t cp) {
  return cp < 0x700 || (cp >= 0x2000 && cp <= 0x20CF) || (cp >= 0xFB00 && cp <= 0xFDFF) ||
         (cp >= 0xFE70 && cp <= 0xFEFF);
}

std::array<float, 8> make_quad(Vec2 upper_left, Vec2 upper_right, Vec2 lower_left, Vec2 lower_right) {
  return {upper_left[0], upper_left[1], upper_right[0], upper_right[1],
          lower_left[0], lower_left[1], lower_right[0], lower_right[1]};
}

// Ruby: glyphs at most kRubySize times the size of a line of ideographs or kana, their
// baseline kRubyRise line sizes above the line's (right of it in vertical text), over the
// line as far as drawn (give or take kRubyBeyond sizes).
constexpr float kRubySize = 0.6f;
constexpr std::array<float, 2> kRubyRise{0.5f, 1.6f};
constexpr float kRubyBeyond = 0.5f;
// A mark less than this many sizes off a letter touches it.
constexpr float kMarkAtEdge = 0.05f;

bool all_finite(std::initializer_list<float> values) {
  return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

}  // namespace

QvTextExtractor::Shape QvTextExtractor::glyph_shape(const std::array<float, 5>& from, bool vertical) {
  const auto [a, b, c, d, size] = from;
  Shape shape{from, vertical, true};
  const float det = a * d - b * c;
  shape.s = det == 0 ? size : std::sqrt(std::fabs(det));
  const Vec2 r = vertical ? Vec2{-c, -d} : Vec2{a, b};
  shape.len = length(r);
  if (shape.len != 0) shape.u = {r[0] / shape.len, r[1] / shape.len};
  return shape;
}

// The glyph's size, direction, ends and quad offsets; none when any of them is not finite
// (a huge text matrix must not put infinities or NaN into boxes and orders).
std::optional<QvTextExtractor::Glyph> QvTextExtractor::glyph_geometry(const std::array<float, 6>& m, float advance,
                                                                      float size, int32_t wmode, float ascender,
                                                                      float descender) {
  const std::array<float, 5> from{m[0], m[1], m[2], m[3], size};
  const bool vertical = is_vertical(wmode);
  if (!shape.known || shape.vertical != vertical || std::memcmp(from.data(), shape.from.data(), sizeof from) != 0)
    shape = glyph_shape(from, vertical);
  Glyph g;
  g.s = shape.s;
  g.u = shape.u;
  const float len = shape.len;
  const QvGlyphQuad quad = glyph_quad(m, wmode, advance, ascender, descender);
  g.p = quad.start;
  g.q = quad.end;
  g.top = quad.top;
  g.bottom = quad.bottom;
  const Vec2 upper_right = add(g.q, g.top);
  const Vec2 lower_right = add(g.q, g.bottom);
  const Vec2 upper_left = add(g.p, g.top);
  const Vec2 lower_left = add(g.p, g.bottom);
  if (!all_finite({g.s, len, upper_right[0], upper_right[1], lower_right[0], lower_right[1], upper_left[0],
                   upper_left[1], lower_left[0], lower_left[1]}))
    return std::nullopt;
  return g;
}

namespace {

// Reverses every maximal run of characters that `in_run` selects.
template <typename Pred>
void reverse_runs(std::vector<QvTextChar>& chars, Pred in_run) {
  size_t i = 0;
  while (i < chars.size()) {
    if (!in_run(chars[i])) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < chars.size() && in_run(chars[end])) ++end;
    std::reverse(chars.begin() + static_cast<std::ptrdiff_t>(i), chars.begin() + static_cast<std::ptrdiff_t>(end));
    i = end;
  }
}

// The strong direction of a code point: bidi class L, or R and AL; none for the others.
enum class Strong { none, left_to_right, right_to_left };

Strong strong_direction(int32_t cp) {
  if (cp >= 0 && cp < 0x80)
    return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') ? Strong::left_to_right : Strong::none;
  const int bidi_class = ucdn_get_bidi_class(static_cast<uint32_t>(cp));
  if (bidi_class == 0) return Strong::left_to_right;
  return bidi_class == 3 || bidi_class == 4 ? Strong::right_to_left : Strong::none;
}

// A line's own direction: the one most of its words take (a word being a run of strong
// characters of one direction, so that long words of one script do not outweigh many short
// ones of the other); on a tie, that of the first strong character it was given.
QvBidiDirection line_direction(const std::vector<QvTextChar>& chars) {
  size_t left_to_right = 0;
  size_t right_to_left = 0;
  Strong first = Strong::none;
  Strong previous = Strong::none;
  for (const QvTextChar& ch : chars) {
    const Strong strong = strong_direction(ch.code_point);
    if (first == Strong::none) first = strong;
    if (strong != previous) {
      left_to_right += strong == Strong::left_to_right;
      right_to_left += strong == Strong::right_to_left;
    }
    previous = strong;
  }
  if (left_to_right == right_to_left) {
    if (first == Strong::none) return QvBidiDirection::neutral;
    return first == Strong::right_to_left ? QvBidiDirection::rtl : QvBidiDirection::ltr;
  }
  return right_to_left > left_to_right ? QvBidiDirection::rtl : QvBidiDirection::ltr;
}

// A nonspacing or enclosing mark (general categories Mn and Me, ucdn numbering).
bool is_mark(int32_t cp) {
  if (cp >= 0 && cp < 0x300) return false;
  const int category = ucdn_get_general_category(static_cast<uint32_t>(cp));
  return category == 12 || category == 11;
}

// Ideographs, kana and the CJK punctuation and symbols: the text ruby annotates.
bool ideographic(int32_t cp) {
  return (cp >= 0x2E80 && cp <= 0x9FFF) || (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0x20000 && cp <= 0x3FFFF);
}

// A further code point of a glyph: a point at the glyph's end, which keeps its place.
bool further_code_point(const QvTextChar& ch) {
  return ch.quad[0] == ch.quad[6] && ch.quad[1] == ch.quad[7];
}

// A letter's extent along the line, and where its key puts it.
struct LetterSpan {
  float low;
  float high;
  float size;
  float key;
};

// The key of the letter a mark with centre `centre` is drawn over, among `letters` sorted by
// their low ends: the nearest, and of two it touches, the one it starts (right-to-left text:
// the letter right of it) or ends.
float letter_key(const std::vector<LetterSpan>& letters, float centre, bool right_to_left) {
  const auto after = std::upper_bound(letters.begin(), letters.end(), centre,
                                      [](float at, const LetterSpan& letter) { return at < letter.low; });
  const size_t index = static_cast<size_t>(after - letters.begin());
  std::pair<float, float> nearest{INFINITY, INFINITY};
  float key = letters.front().key;
  for (size_t i = index > 2 ? index - 2 : 0; i < std::min(index + 1, letters.size()); ++i) {
    const LetterSpan& letter = letters[i];
    const float apart = std::max({letter.low - centre, centre - letter.high, 0.0f});
    const std::pair<float, float> distance{apart < kMarkAtEdge * letter.size ? 0.0f : apart,
                                           std::fabs((right_to_left ? letter.low : letter.high) - centre)};
    if (distance < nearest) {
      nearest = distance;
      key = letter.key;
    }
  }
  return key;
}

// A mark of a right-to-left script (Hebrew to NKo, and beyond), or one given as right to
// left.
bool right_to_left_mark(const QvTextChar& mark) {
  return (mark.code_point >= 0x0590 && mark.code_point < 0x0900) || mark.direction != 0;
}

// Where each character lies along the line for the visual order: a letter at its lower left
// corner, a mark drawn as a glyph of its own just after the letter it is drawn over, wherever
// in the line that was drawn.
std::vector<std::pair<float, bool>> visual_keys(const QvTextLine& line) {
  const Vec2 u = line.dir;
  std::vector<std::pair<float, bool>> keys(line.chars.size());
  std::vector<LetterSpan> letters;
  for (size_t i = 0; i < line.chars.size(); ++i) {
    const QvTextChar& ch = line.chars[i];
    const float start = dot({ch.quad[4], ch.quad[5]}, u);
    const float end = dot({ch.quad[6], ch.quad[7]}, u);
    keys[i] = {start, false};
    if (!is_mark(ch.code_point) && !ch.synthetic && !further_code_point(ch))
      letters.push_back({std::min(start, end), std::max(start, end), ch.size, start});
  }
  if (letters.empty()) return keys;
  std::sort(letters.begin(), letters.end(), [](const LetterSpan& a, const LetterSpan& b) { return a.low < b.low; });
  for (size_t i = 0; i < line.chars.size(); ++i) {
    const QvTextChar& ch = line.chars[i];
    if (!is_mark(ch.code_point) || further_code_point(ch)) continue;
    const float centre = (dot({ch.quad[4], ch.quad[5]}, u) + dot({ch.quad[6], ch.quad[7]}, u)) / 2;
    keys[i] = {letter_key(letters, centre, right_to_left_mark(ch)), true};
  }
  return keys;
}

// Reversing a run puts a letter's marks before it: they go back after it, in their order.
void marks_after_letters(std::vector<QvTextChar>& chars) {
  const auto drawn_mark = [](const QvTextChar& ch) { return is_mark(ch.code_point) && !further_code_point(ch); };
  size_t i = 0;
  while (i < chars.size()) {
    if (!drawn_mark(chars[i]) || (chars[i].direction & 1) == 0) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < chars.size() && drawn_mark(chars[end])) ++end;
    if (end < chars.size() && (chars[end].direction & 1) != 0) {
      std::reverse(chars.begin() + static_cast<std::ptrdiff_t>(i), chars.begin() + static_cast<std::ptrdiff_t>(end) + 1);
      ++end;
    }
    i = end;
  }
}

// The code point of a character of a right-to-left level, as it reads when it was drawn as
// the mirror image of what the text says (or as it was given).
uint32_t read_as(const QvTextChar& ch, bool mirrored) {
  const uint32_t cp = static_cast<uint32_t>(ch.code_point);
  return mirrored && (ch.direction & 1) != 0 ? ucdn_mirror(cp) : cp;
}

// Brackets that close before they open, or stay open, in a line in reading order.
size_t unpaired_brackets(const std::vector<QvTextChar>& chars, bool mirrored) {
  size_t unpaired = 0;
  size_t depth = 0;
  for (const QvTextChar& ch : chars) {
    const int type = ucdn_paired_bracket_type(read_as(ch, mirrored));
    if (type == 0) {
      ++depth;
    } else if (type == 1) {
      if (depth == 0) ++unpaired;
      else --depth;
    }
  }
  return unpaired + depth;
}

// Producers give the mirrored characters of right-to-left text (brackets and the like) either
// as the text says or as drawn, their mirror image: `)` opening a parenthesis. A line whose
// brackets pair better mirrored was given as drawn, and its characters of right-to-left
// levels take their mirror.
void mirror_if_drawn_mirrored(std::vector<QvTextChar>& chars) {
  if (unpaired_brackets(chars, true) >= unpaired_brackets(chars, false)) return;
  for (QvTextChar& ch : chars) ch.code_point = static_cast<int32_t>(read_as(ch, true));
}

// Characters of a line with a strong right-to-left character or an Arabic digit, taken in
// the order they lie along the line, get their embedding levels in the paragraph direction
// `base` and are put in reading order; characters of right-to-left levels given as drawn
// read as the character they mirror. When the bidi step fails the levels stay
// as they were and nothing is reversed. True when the line reads right to left.
bool apply_bidi_levels(QvTextLine& line, QvBidiDirection base) {
  const std::vector<std::pair<float, bool>> keys = visual_keys(line);
  std::vector<size_t> order(line.chars.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&keys](size_t a, size_t b) { return keys[a] < keys[b]; });
  std::vector<QvTextChar> sorted;
  sorted.reserve(order.size());
  for (size_t i : order) sorted.push_back(line.chars[i]);
  line.chars = std::move(sorted);
  std::vector<uint32_t> text;
  text.reserve(line.chars.size());
  for (const QvTextChar& ch : line.chars) text.push_back(static_cast<uint32_t>(ch.code_point));
  const auto result = bidi_fragment_text(text, base, 0);
  if (!result) return false;
  int max_level = 0;
  for (const QvBidiFragment& fragment : result->fragments) {
    for (size_t i = fragment.start; i < fragment.start + fragment.length && i < line.chars.size(); ++i) {
      line.chars[i].direction = fragment.level;
    }
    max_level = std::max(max_level, fragment.level);
  }
  for (int level = max_level; level >= 1; --level)
    reverse_runs(line.chars, [level](const QvTextChar& ch) { return ch.direction >= level; });
  marks_after_letters(line.chars);
  mirror_if_drawn_mirrored(line.chars);
  return result->base == QvBidiDirection::rtl;
}

// A line reads in its own direction (see line_direction). Returns the direction it reads in,
// neutral when it holds no strong character.
QvBidiDirection order_line(QvTextLine& line) {
  const auto& chars = line.chars;
  const QvBidiDirection own = line_direction(chars);
  if (std::any_of(chars.begin(), chars.end(), [](const QvTextChar& ch) { return needs_bidi(ch.code_point); })) {
    const bool right_to_left = apply_bidi_levels(line, own);
    return own == QvBidiDirection::neutral ? own : right_to_left ? QvBidiDirection::rtl : QvBidiDirection::ltr;
  }
  if (std::any_of(chars.begin(), chars.end(), [](const QvTextChar& ch) { return ch.direction == 3; }))
    reverse_runs(line.chars, [](const QvTextChar& ch) { return ch.direction == 3; });
  return own;
}

std::array<float, 4> line_bounds(const QvTextLine& line) {
  if (line.chars.empty()) return {};
  std::array<float, 4> box = quad_bounds(line.chars[0].quad);
  for (const QvTextChar& ch : line.chars) box = union_box(box, quad_bounds(ch.quad));
  return box;
}

// The smallest and largest projection on the direction `u` of the quads of a line.
std::array<float, 2> extent_along(const QvTextLine& line, Vec2 u) {
  const QvLineReach reach = reach_along(line.chars, u);
  return {reach.low, reach.high};
}

// A letter or a decimal digit: general categories Ll, Lm, Lo, Lt, Lu and Nd (ucdn numbering).
bool is_word_character(int32_t cp) {
  const int category = ucdn_get_general_category(static_cast<uint32_t>(cp));
  return (category >= 5 && category <= 9) || category == 13;
}

// The column a line lies in along its block's direction: where it starts and ends, and the
// sorted starts of its lines when other lines of the block, on other baselines, show it.
struct Column {
  float low = 0;
  float high = 0;
  const std::vector<float>* starts = nullptr;
};

// The columns of a block's lines, and the line starts of each column shown.
struct BlockColumns {
  std::vector<Column> of_line;
  std::vector<std::vector<float>> starts;
};

// Whether `next` goes on with the word `line` breaks after a hyphen: the hyphen follows a
// letter or digit (a dash alone, or after a space or punctuation, breaks no word), and the
// next line starts below it (half a size or more across the baseline) in the line's column.
// In a column that other lines show, the next line starts within one size of where one of
// its lines starts (its edge, a paragraph's or a hanging indent): a line of another column,
// a number in the margin or a page's foot takes up no word. Otherwise it overlaps the column.
bool continues_word(const QvTextLine& line, const Column& column, const QvTextLine& next) {
  if (line.chars.size() < 2 || next.chars.empty() ||
      !is_word_character(line.chars[line.chars.size() - 2].code_point)) {
    return false;
  }
  const Vec2 u = line.dir;
  const QvTextChar& hyphen = line.chars.back();
  const float drop = dot(sub(next.chars.front().origin, hyphen.origin), {-u[1], u[0]});
  if (!(drop <= -0.5f * hyphen.size && drop >= -kHyphenJoinDrop * hyphen.size)) return false;
  const std::array<float, 2> extent = extent_along(next, u);
  if (!column.starts) return std::min(column.high, extent[1]) > std::max(column.low, extent[0]);
  const auto nearest = std::lower_bound(column.starts->begin(), column.starts->end(), extent[0] - hyphen.size);
  return nearest != column.starts->end() && *nearest <= extent[0] + hyphen.size;
}

// The columns of a block's lines. Lines that overlap along the block's direction, directly
// or through other lines, make one column, so that interleaved lines of two columns, or a
// margin's line numbers, make columns of their own. A line that no line on another baseline
// overlaps (the only line of a paragraph after a run-in heading, say) lies in the block's
// extent as far as that line.
BlockColumns line_columns(const QvTextBlock& block) {
  struct Span {
    float low;
    float high;
    float baseline;  // across the direction
    size_t line;
  };
  const Vec2 u = block.lines.front().dir;
  std::vector<Span> spans;
  spans.reserve(block.lines.size());
  BlockColumns columns;
  columns.of_line.resize(block.lines.size());
  std::array<float, 2> so_far{INFINITY, -INFINITY};
  for (size_t i = 0; i < block.lines.size(); ++i) {
    const QvTextLine& line = block.lines[i];
    if (line.chars.empty()) continue;
    const std::array<float, 2> extent = extent_along(line, u);
    spans.push_back({extent[0], extent[1], dot(line.chars.front().origin, {-u[1], u[0]}), i});
    so_far = {std::min(so_far[0], extent[0]), std::max(so_far[1], extent[1])};
    columns.of_line[i] = {so_far[0], so_far[1], nullptr};
  }
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.low < b.low; });
  // Spans [first, end) overlap one another, across baselines `deepest` - `highest`. Their
  // starts come sorted; a column points at them once all are made.
  std::vector<std::array<size_t, 2>> shown;  // line, column
  const auto close_column = [&](size_t first, size_t end, float high, float highest, float deepest, float size) {
    if (!(deepest - highest > 0.5f * size)) return;
    std::vector<float>& starts = columns.starts.emplace_back();
    for (size_t j = first; j < end; ++j) {
      starts.push_back(spans[j].low);
      columns.of_line[spans[j].line] = {spans[first].low, high, nullptr};
      shown.push_back({spans[j].line, columns.starts.size() - 1});
    }
  };
  size_t first = 0;
  float high = -INFINITY;
  std::array<float, 2> baselines{};
  float size = 0;
  for (size_t i = 0; i < spans.size(); ++i) {
    if (i > first && spans[i].low < high) {
      high = std::max(high, spans[i].high);
      baselines = {std::min(baselines[0], spans[i].baseline), std::max(baselines[1], spans[i].baseline)};
      size = std::max(size, block.lines[spans[i].line].chars.front().size);
      continue;
    }
    if (i > first) close_column(first, i, high, baselines[0], baselines[1], size);
    first = i;
    high = spans[i].high;
    baselines = {spans[i].baseline, spans[i].baseline};
    size = block.lines[spans[i].line].chars.front().size;
  }
  if (!spans.empty()) close_column(first, spans.size(), high, baselines[0], baselines[1], size);
  for (const auto [line, column] : shown) columns.of_line[line].starts = &columns.starts[column];
  return columns;
}

// Keeps the hyphen joins of lines that the next line of the page goes on from. A block's
// lines share one direction (a turn starts a block). Columns are only measured in blocks
// that hold a line ending in a hyphen.
void settle_hyphen_joins(std::vector<QvTextBlock>& blocks) {
  QvTextLine* previous = nullptr;
  BlockColumns held;  // the columns of the block of `previous`, while its join is open
  Column previous_column;
  for (QvTextBlock& block : blocks) {
    BlockColumns columns;
    for (size_t i = 0; i < block.lines.size(); ++i) {
      QvTextLine& line = block.lines[i];
      if (line.chars.empty()) continue;
      if (previous && previous->hyphen_joined) {
        previous->hyphen_joined = continues_word(*previous, previous_column, line);
      }
      if (line.hyphen_joined) {
        if (columns.of_line.empty()) columns = line_columns(block);
        previous_column = columns.of_line[i];
      }
      previous = &line;
    }
    // Moving the vectors keeps the starts where `previous_column` points.
    if (!columns.of_line.empty()) held = std::move(columns);
  }
}

// Whether two lines of one direction lie on one baseline.
bool same_baseline(const QvTextLine& a, const QvTextLine& b) {
  if (a.chars.empty() || b.chars.empty() || a.dir != b.dir) return false;
  const Vec2 normal{-a.dir[1], a.dir[0]};
  const float apart = std::fabs(dot(sub(a.chars.front().origin, b.chars.front().origin), normal));
  return apart < kSameBaseline * a.chars.front().size;
}

// Lines that lie one after another on one baseline, at least one reading right to left and
// none left to right (pieces of one line far apart, a number and its title), come in
// reading order: the right piece first.
void order_pieces_from_the_right(std::vector<QvTextLine>& lines, const std::vector<QvBidiDirection>& directions) {
  size_t first = 0;
  while (first < lines.size()) {
    size_t end = first;
    bool right_to_left = false;
    while (end < lines.size() && directions[end] != QvBidiDirection::ltr &&
           (end == first || same_baseline(lines[first], lines[end]))) {
      right_to_left = right_to_left || directions[end] == QvBidiDirection::rtl;
      ++end;
    }
    if (end - first > 1 && right_to_left) {
      const Vec2 u = lines[first].dir;
      std::stable_sort(lines.begin() + static_cast<std::ptrdiff_t>(first), lines.begin() + static_cast<std::ptrdiff_t>(end),
                       [u](const QvTextLine& a, const QvTextLine& b) {
                         return extent_along(a, u)[1] > extent_along(b, u)[1];
                       });
    }
    first = std::max(end, first + 1);
  }
}

// The characters of `chars` without the characters that are no letters or digits at either
// end.
std::u32string word_core(std::span<const QvTextChar> chars) {
  size_t first = 0;
  size_t end = chars.size();
  while (first < end && !is_word_character(chars[first].code_point)) ++first;
  while (end > first && !is_word_character(chars[end - 1].code_point)) --end;
  std::u32string word;
  for (size_t i = first; i < end; ++i) word.push_back(static_cast<char32_t>(chars[i].code_point));
  return word;
}

// Every word of a line (characters between spaces), as word_core gives it.
template <typename Each>
void for_each_word(const QvTextLine& line, Each&& each) {
  const std::span<const QvTextChar> chars(line.chars);
  size_t start = 0;
  for (size_t i = 0; i <= chars.size(); ++i) {
    if (i < chars.size() && chars[i].code_point != 0x20) continue;
    if (i > start) each(word_core(chars.subspan(start, i - start)));
    start = i + 1;
  }
}

// A line's last word with its hyphen and the next line's first word: the word as written
// when its hyphen is a hyphen of its own.
std::u32string hyphenated_word(const QvTextLine& line, const QvTextLine& next) {
  const std::span<const QvTextChar> chars(line.chars);
  size_t start = chars.size() - 1;
  while (start > 0 && chars[start - 1].code_point != 0x20) --start;
  std::u32string word = word_core(chars.subspan(start, chars.size() - 1 - start));
  word.push_back(static_cast<char32_t>(chars.back().code_point));
  size_t end = 0;
  while (end < next.chars.size() && next.chars[end].code_point != 0x20) ++end;
  return word + word_core(std::span<const QvTextChar>(next.chars).first(end));
}

// A word broken after a hyphen that the page writes elsewhere with that hyphen (a compound,
// a file or package name) keeps it: its lines are not joined.
void keep_written_hyphens(std::vector<QvTextBlock>& blocks) {
  std::vector<std::pair<QvTextLine*, const QvTextLine*>> joins;
  QvTextLine* previous = nullptr;
  for (QvTextBlock& block : blocks) {
    for (QvTextLine& line : block.lines) {
      if (line.chars.empty()) continue;
      if (previous && previous->hyphen_joined && previous->chars.back().code_point != 0xAD)
        joins.emplace_back(previous, &line);
      previous = &line;
    }
  }
  if (joins.empty()) return;
  std::unordered_set<std::u32string> written;
  for (const QvTextBlock& block : blocks) {
    for (const QvTextLine& line : block.lines) {
      for_each_word(line, [&written](std::u32string word) {
        if (std::any_of(word.begin(), word.end(), [](char32_t c) { return is_hyphen(static_cast<int32_t>(c)); }))
          written.insert(std::move(word));
      });
    }
  }
  for (const auto& [line, next] : joins) {
    if (written.contains(hyphenated_word(*line, *next))) line->hyphen_joined = false;
  }
}

std::array<float, 4> block_bounds(const QvTextBlock& block) {
  if (block.lines.empty()) return {};
  std::array<float, 4> box = block.lines[0].bbox;
  for (const QvTextLine& line : block.lines) box = union_box(box, line.bbox);
  return box;
}

}  // namespace

void QvTextExtractor::begin_page(float width, float height) {
  *this = QvTextExtractor();
  page.width = width;
  page.height = height;
}

void QvTextExtractor::hint_new_text_obj() { new_text_object = true; }

uint32_t QvTextExtractor::font_index(const std::string& name) {
  const auto [it, added] = font_indexes.try_emplace(name, static_cast<uint32_t>(page.fonts.size()));
  if (added) page.fonts.push_back(name);
  return it->second;
}

QvTextLine* QvTextExtractor::last_line() {
  if (page.blocks.empty() || page.blocks.back().lines.empty()) return nullptr;
  return &page.blocks.back().lines.back();
}

void QvTextExtractor::add_char(int32_t code_point, float advance, const std::array<float, 6>& matrix,
                               const QvGlyphStyle& style, int32_t rtl, bool first) {
  if (code_point == -1 || char_count >= kMaxPageTextChars) return;
  const int32_t wmode = style.wmode;
  const float ascender = style.ascender;
  const float descender = style.descender;
  const auto glyph = glyph_geometry(matrix, advance, style.size, wmode, ascender, descender);
  if (!glyph) return;
  right_to_left_seen = right_to_left_seen || rtl_bit(rtl) != 0;

  // Characters are written in place in the line's buffer: a record built aside and copied
  // in costs more than its fields.
  const auto new_char = [&](int32_t shown, int32_t direction) -> QvTextChar& {
    QvTextChar& ch = line_chars.emplace_back();
    ch.code_point = shown;
    ch.direction = direction;
    ch.size = glyph->s;
    ch.color = style.color;
    ch.bold = style.bold;
    ch.italic = style.italic;
    ch.serif = style.serif;
    ch.monospace = style.monospace;
    ch.font = style.font;
    return ch;
  };

  if (!first) {
    if (last_line()) {
      // A further code point of the glyph: a zero-area character at the glyph's end.
      QvTextChar& ch = new_char(code_point, rtl_bit(rtl));
      ch.origin = pen;
      ch.quad = make_quad(pen, pen, pen, pen);
      ++char_count;
      last_code_point = code_point;
      last_direction = rtl_bit(rtl);
      last_char_line = {page.blocks.size() - 1, page.blocks.back().lines.size() - 1};
      return;
    }
  }

  // The glyph's own character, in the line's buffer.
  const auto glyph_char = [&](int32_t direction) -> QvTextChar& {
    QvTextChar& ch = new_char(code_point, direction);
    ch.ascender = ascender;
    ch.descender = descender;
    ch.origin = glyph->p;
    ch.quad = glyph_char_quad(*glyph);
    ++char_count;
    return ch;
  };

  if (is_ruby(*glyph, wmode)) {
    ruby_chars.push_back(glyph_char(rtl_bit(rtl)));
    line_chars.pop_back();
    return;
  }

  if (is_mark(code_point) && mark_on_line(*glyph, wmode)) {
    glyph_char(rtl_bit(rtl));
    // A mark with an advance of its own moves the pen on, as a letter would.
    if (dot(glyph->u, sub(glyph->q, pen)) > 0) pen = glyph->q;
    return;
  }

  // A synthetic space over the gap from `from` to `to` on the glyph's baseline.
  const auto add_space = [&](Vec2 from, Vec2 to, int32_t direction) {
    QvTextChar& space = new_char(0x20, direction);
    space.ascender = ascender;
    space.descender = descender;
    space.origin = from;
    space.quad = make_quad(add(from, glyph->top), add(to, glyph->top), add(from, glyph->bottom),
                           add(to, glyph->bottom));
    space.synthetic = true;
    ++char_count;
  };

  const Decision decision = place(*glyph, code_point, wmode, rtl);
  switch (decision.placement) {
    case Placement::duplicate:
      return;
    case Placement::new_block:
      open_block();
      open_line(*glyph, code_point, wmode, false);
      break;
    case Placement::new_line:
    case Placement::line_beside:
      open_line(*glyph, code_point, wmode, decision.placement == Placement::line_beside);
      break;
    case Placement::join_with_space:
      add_space(pen, glyph->p, decision.direction);
      break;
    case Placement::join_with_space_left:
      add_space(glyph->q, last_start, decision.direction);
      break;
    case Placement::join:
      break;
  }
  glyph_char(decision.direction);
  last_code_point = code_point;
  last_direction = decision.direction;
  last_char_line = {page.blocks.size() - 1, page.blocks.back().lines.size() - 1};
  last_start = glyph->p;
  pen = glyph->q;
  new_text_object = false;
}

std::array<float, 8> QvTextExtractor::glyph_char_quad(const Glyph& glyph) {
  return make_quad(add(glyph.p, glyph.top), add(glyph.q, glyph.top), add(glyph.p, glyph.bottom),
                   add(glyph.q, glyph.bottom));
}

// A mark on the line being assembled joins it, whatever its offset from the pen: it makes no
// word gap and no line of its own. Ordering the line puts it after its letter.
bool QvTextExtractor::mark_on_line(const Glyph& glyph, int32_t wmode) const {
  if (page.blocks.empty() || page.blocks.back().lines.empty() || line_chars.empty()) return false;
  const QvTextLine& line = page.blocks.back().lines.back();
  if (line.wmode != wmode || dot(glyph.u, line.dir) < 0.999f) return false;
  const Vec2 d = sub(glyph.p, pen);
  return std::fabs(glyph.u[0] * d[1] - glyph.u[1] * d[0]) / glyph.s < kLineBreakAcross;
}

QvTextExtractor::Decision QvTextExtractor::place(const Glyph& glyph, int32_t code_point, int32_t wmode,
                                                 int32_t rtl) const {
  const int32_t bit = rtl_bit(rtl);
  if (page.blocks.empty() || page.blocks.back().lines.empty()) return {Placement::new_block, bit};
  const QvTextLine& line = page.blocks.back().lines.back();
  if (line.wmode != wmode || dot(glyph.u, line.dir) < 0.999f) return {Placement::new_block, bit};
  // The same glyph drawn again at (nearly) the same spot, as in fake bold (the code point
  // first: it rules most glyphs out without a square root).
  if (code_point == last_code_point && length(sub(glyph.p, last_start)) / glyph.s < kDuplicateDistance)
    return {Placement::duplicate, bit};

  const Vec2 d = sub(glyph.p, pen);
  const float perp = std::fabs(glyph.u[0] * d[1] - glyph.u[1] * d[0]) / glyph.s;
  const float along = dot(glyph.u, d) / glyph.s;
  // Written so that a NaN distance (a zero effective size) starts a block too.
  if (!(perp <= kBlockBreakAcross)) return {Placement::new_block, bit};
  if (perp >= kLineBreakAcross) {
    const bool indented_text_object = !is_vertical(wmode) && new_text_object && glyph.p[0] - line_start[0] > 0.5f &&
                                      !line_starts_with_bullet;
    return {indented_text_object ? Placement::new_block : Placement::new_line, bit};
  }
  if (bit == 0 && (last_direction & 1) == 0) return place_left_to_right(along, wmode);
  return place_two_sided(glyph, along, wmode, rtl);
}

QvTextExtractor::Decision QvTextExtractor::place_left_to_right(float along, int32_t wmode) const {
  if (within_word_gap(along)) return {Placement::join, 0};
  if (along > -kLineBreakAlong && along < 0) return {Placement::join, 0};
  if (along <= -kLineBreakAlong || along >= kLineBreakAlong) return {Placement::line_beside, 0};
  return {space_fits(wmode) ? Placement::join_with_space : Placement::join, 0};
}

// Right-to-left text, or a change of direction: the glyph may go on from either end of the
// previous one, its end touching or a word gap short of that glyph's start (drawn right to
// left, direction value 1) or its start after that glyph's end (drawn left to right, 3). A
// left-to-right glyph keeps direction value 0.
QvTextExtractor::Decision QvTextExtractor::place_two_sided(const Glyph& glyph, float along, int32_t wmode,
                                                           int32_t rtl) const {
  const int32_t bit = rtl_bit(rtl);
  const int32_t leftward = bit;
  const int32_t rightward = bit ? 3 : 0;
  // How far this glyph's end lies from the previous glyph's start, as `along` measures its
  // start from that glyph's end.
  const float back = dot(glyph.u, sub(glyph.q, last_start)) / glyph.s;
  const bool spaced = space_fits(wmode);
  if (within_word_gap(back)) return {Placement::join, leftward};
  if (within_word_gap(along)) return {Placement::join, rightward};
  if (back > -kLineBreakAlong && back < 0) return {spaced ? Placement::join_with_space_left : Placement::join, leftward};
  if (along > -kLineBreakAlong && along < 0) return {Placement::join, leftward};
  if (along <= -kLineBreakAlong || along >= kLineBreakAlong) return {Placement::line_beside, leftward};
  return {spaced ? Placement::join_with_space : Placement::join, rightward};
}

// A gap becomes a space only in horizontal text, after a character that is not a space,
// and in scripts that separate words with spaces.
bool QvTextExtractor::space_fits(int32_t wmode) const {
  return !is_vertical(wmode) && last_code_point != 0x20 && spaced_script(last_code_point);
}

void QvTextExtractor::open_block() {
  seal_line();
  previous_reach.reset();
  sealed_reach.reset();
  page.blocks.emplace_back();
}

// Each line's characters gather in one buffer reused from line to line and move to the
// line in one allocation of their size when the line is done (a line opens with a character).
void QvTextExtractor::seal_line() {
  if (line_chars.empty()) return;
  std::vector<QvTextLine>& lines = page.blocks.back().lines;
  sealed_reach.reset();
  if (!(line_beside && right_to_left_seen && lines.size() >= 2 && join_beside(lines[lines.size() - 2])))
    lines.back().chars.assign(line_chars.begin(), line_chars.end());
  line_chars.clear();
  if (ruby_chars.empty()) return;
  // The readings follow the line they annotate, as a line of their own.
  QvTextLine readings;
  readings.dir = lines.back().dir;
  readings.wmode = lines.back().wmode;
  readings.chars = std::move(ruby_chars);
  lines.push_back(std::move(readings));
  ruby_chars.clear();
}

// A glyph much smaller than the line being assembled, set above it (beside it, in vertical
// text, on the right) within the line's height and along it: a reading (ruby) of that
// line's text, which does not break the line.
bool QvTextExtractor::is_ruby(const Glyph& glyph, int32_t wmode) const {
  if (page.blocks.empty() || page.blocks.back().lines.empty() || line_chars.empty()) return false;
  const QvTextLine& line = page.blocks.back().lines.back();
  const float base = line_chars.back().size;
  if (line.wmode != wmode || dot(glyph.u, line.dir) < 0.999f || !(glyph.s <= kRubySize * base)) return false;
  const Vec2 normal{-glyph.u[1], glyph.u[0]};
  const float rise = dot(sub(glyph.p, pen), normal) / base;
  const float from_start = dot(sub(glyph.p, line_start), glyph.u) / base;
  const float past_pen = dot(sub(glyph.p, pen), glyph.u) / base;
  return rise > kRubyRise[0] && rise <= kRubyRise[1] && from_start >= -kRubyBeyond && past_pen <= kRubyBeyond &&
         ideographic(line_chars.back().code_point);
}

// A line opened on the baseline of the line before it goes on with that line when either
// holds right-to-left text and the two lie less than a line break's gap apart: words and
// runs drawn one by one from right to left read as one line, as left-to-right text drawn
// from left to right does. A word gap between them gets a synthetic space.
bool QvTextExtractor::join_beside(QvTextLine& previous) {
  const QvLineReach before = previous_reach ? *previous_reach : reach_along(previous.chars, previous.dir);
  const QvLineReach reach = reach_along(line_chars, previous.dir);
  sealed_reach = reach;
  const QvTextChar& first = line_chars.front();
  const bool on_left = reach.low < before.low;
  const float from = on_left ? reach.high : before.high;
  const float to = on_left ? before.low : reach.low;
  const float gap = (to - from) / first.size;
  if (!(before.bidi || reach.bidi) || !(gap > -kLineBreakAlong && gap < kLineBreakAlong)) return false;

  const int32_t left_code_point = on_left ? reach.high_code_point : before.high_code_point;
  const int32_t right_code_point = on_left ? before.low_code_point : reach.low_code_point;
  const int32_t earlier_code_point = on_left ? right_code_point : left_code_point;
  QvTextChar space;
  const bool spaced = gap >= kWordGap - kRoundingSlack && left_code_point != 0x20 && right_code_point != 0x20 &&
                      spaced_script(earlier_code_point) && !full();
  if (spaced) {
    // On the new line's baseline, with its first character's look and height.
    const Vec2 u = previous.dir;
    const Vec2 top = sub({first.quad[0], first.quad[1]}, first.origin);
    const Vec2 bottom = sub({first.quad[4], first.quad[5]}, first.origin);
    const float base = dot(u, first.origin);
    const Vec2 left = add(first.origin, {u[0] * (from - base), u[1] * (from - base)});
    const Vec2 right = add(first.origin, {u[0] * (to - base), u[1] * (to - base)});
    space = first;
    space.code_point = 0x20;
    space.origin = left;
    space.quad = make_quad(add(left, top), add(right, top), add(left, bottom), add(right, bottom));
    space.synthetic = true;
    ++char_count;
  }
  previous.hyphen_joined = page.blocks.back().lines.back().hyphen_joined;
  page.blocks.back().lines.pop_back();
  if (spaced) previous.chars.push_back(space);
  previous.chars.insert(previous.chars.end(), line_chars.begin(), line_chars.end());
  sealed_reach = QvLineReach{std::min(before.low, reach.low), std::max(before.high, reach.high),
                             on_left ? reach.low_code_point : before.low_code_point,
                             on_left ? before.high_code_point : reach.high_code_point, true};
  line_start = previous_line_start;
  line_starts_with_bullet = previous_starts_with_bullet;
  last_char_line = {page.blocks.size() - 1, page.blocks.back().lines.size() - 1};
  return true;
}

void QvTextExtractor::open_line(const Glyph& glyph, int32_t code_point, int32_t wmode, bool beside) {
  if (is_hyphen(last_code_point) && last_char_line) {
    const auto [block, line] = *last_char_line;
    if (block < page.blocks.size() && line < page.blocks[block].lines.size())
      page.blocks[block].lines[line].hyphen_joined = true;
  }
  seal_line();
  std::vector<QvTextLine>& lines = page.blocks.back().lines;
  previous_reach = beside ? sealed_reach : std::nullopt;
  if (beside) {
    previous_line_start = line_start;
    previous_starts_with_bullet = line_starts_with_bullet;
  }
  sealed_reach.reset();
  line_beside = beside;
  QvTextLine line;
  line.dir = glyph.u;
  line.wmode = wmode;
  lines.push_back(std::move(line));
  line_start = glyph.p;
  line_starts_with_bullet = is_bullet(code_point);
}

QvPage QvTextExtractor::finish_page() & {
  finish_blocks();
  return page;
}

QvPage QvTextExtractor::finish_page() && {
  finish_blocks();
  return std::move(page);
}

void QvTextExtractor::finish_blocks() {
  seal_line();
  settle_hyphen_joins(page.blocks);
  keep_written_hyphens(page.blocks);
  for (QvTextBlock& block : page.blocks) {
    std::vector<QvBidiDirection> directions(block.lines.size());
    for (size_t i = 0; i < block.lines.size(); ++i) {
      QvTextLine& line = block.lines[i];
      line.bbox = line_bounds(line);
      directions[i] = order_line(line);
    }
    order_pieces_from_the_right(block.lines, directions);
    block.bbox = block_bounds(block);
  }
  std::erase_if(page.blocks, [](const QvTextBlock& block) { return block.lines.empty(); });
  last_char_line.reset();
}

std::string QvTextExtractor::get_text(const QvPage& text_page) const {
  std::string text;
  for (size_t b = 0; b < text_page.blocks.size(); ++b) {
    if (b > 0) text += "\n\n";
    const auto& lines = text_page.blocks[b].lines;
    for (size_t l = 0; l < lines.size(); ++l) {
      const QvTextLine& line = lines[l];
      size_t count = line.chars.size();
      if (line.hyphen_joined && count > 0 && is_hyphen(line.chars.back().code_point)) --count;
      for (size_t i = 0; i < count; ++i)
        encode_output_code_point(text, line.chars[i].code_point, QvOutputForm::text);
      if (l + 1 < lines.size() && !line.hyphen_joined) text += '\n';
    }
  }
  return text;
}

}  // namespace QvExtract
