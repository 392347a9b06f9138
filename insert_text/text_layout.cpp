#include "insert_text/text_layout.h"

#include <algorithm>
#include <climits>
#include <limits>
#include <optional>

#include <hb.h>

#include "engine/document/limits.h"
#include "engine/encoding/bidi_fragments.h"
#include "engine/encoding/ucdn.h"
#include "insert_text/code_points.h"

namespace Quorvex {
namespace {

constexpr int kScriptCommon = 0;
constexpr int kScriptInherited = 40;

// What shaping of one text shares across its fragments.
struct ShapeContext {
  std::span<const uint32_t> code_points;  // the whole text
  std::vector<ShapedGlyph> glyphs;        // logical order of runs
  const FontChooser& chooser;
  float size;
  uint64_t choice_work = 0;  // code points handed to the chooser so far
  uint64_t choice_budget = 0;
};

bool is_neutral_script(int script) { return script == kScriptCommon || script == kScriptInherited; }

// End of the script run starting at `start`: Common and Inherited join the run around
// them, and a run that began with them takes the first real script it meets.
size_t script_run_end(std::span<const uint32_t> text, size_t start, size_t end) {
  int script = ucdn_get_script(text[start]);
  size_t i = start + 1;
  for (; i < end; ++i) {
    const int next = ucdn_get_script(text[i]);
    if (next == script || is_neutral_script(next)) continue;
    if (!is_neutral_script(script)) break;
    script = next;
  }
  return i;
}

// White space stays in the font run it follows.
bool joins_any_font_run(uint32_t c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// For each output glyph, where its cluster's text ends: the next different cluster value
// after it in output order (before it for a right-to-left run), or none.
std::vector<std::optional<uint32_t>> cluster_ends(const hb_glyph_info_t* infos, unsigned count, bool rtl) {
  std::vector<std::optional<uint32_t>> ends(count);
  const auto step = [&](unsigned i, unsigned neighbour) {
    ends[i] = infos[neighbour].cluster != infos[i].cluster ? std::optional(infos[neighbour].cluster) : ends[neighbour];
  };
  if (rtl) {
    for (unsigned i = 1; i < count; ++i) step(i, i - 1);
  } else {
    for (unsigned i = count; i > 1; --i) step(i - 2, i - 1);
  }
  return ends;
}

// The first text seen for each glyph id of the slot: the code points of its cluster.
void record_glyph_texts(FontSlot& slot, std::span<const uint32_t> text, const hb_glyph_info_t* infos,
                        unsigned count, bool rtl, size_t run_end) {
  const auto ends = cluster_ends(infos, count, rtl);
  for (unsigned i = 0; i < count; ++i) {
    const uint32_t cluster = infos[i].cluster;
    if (cluster >= text.size() || slot.gid_to_text.contains(infos[i].codepoint)) continue;
    size_t end = ends[i] ? *ends[i] : size_t{cluster} + 1;
    if (end > run_end || end <= cluster) end = cluster < run_end ? run_end : size_t{cluster} + 1;
    end = std::min(end, text.size());
    slot.gid_to_text.emplace(infos[i].codepoint,
                             std::vector<uint32_t>(text.begin() + cluster, text.begin() + static_cast<ptrdiff_t>(end)));
  }
}

// Shapes text[start, end) with the slot, the whole text serving as context.
void shape_font_run(ShapeContext& context, FontSlot& slot, size_t start, size_t end, int level) {
  const bool rtl = level % 2 != 0;
  hb_font_t* font = slot.embedded_hb_font ? slot.embedded_hb_font.get() : slot.hb_font.get();
  const FT_Face face = slot.embedded_hb_font ? slot.embedded_face.get() : slot.face.get();
  if (!font || !face) return;
  const float units = face->units_per_EM ? float(face->units_per_EM) * 64.0f : 64000.0f;
  const float scale = context.size / units;

  hb_buffer_t* buffer = hb_buffer_create();
  hb_buffer_add_utf32(buffer, context.code_points.data(), static_cast<int>(context.code_points.size()),
                      static_cast<unsigned>(start), static_cast<int>(end - start));
  hb_buffer_guess_segment_properties(buffer);
  hb_buffer_set_direction(buffer, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
  hb_shape(font, buffer, nullptr, 0);

  unsigned count = 0;
  const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
  const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, nullptr);
  const size_t first = context.glyphs.size();
  for (unsigned i = 0; i < count; ++i) {
    ShapedGlyph glyph;
    glyph.glyph_id = infos[i].codepoint;
    glyph.x_advance = positions[i].x_advance * scale;
    glyph.y_advance = positions[i].y_advance * scale;
    glyph.x_offset = positions[i].x_offset * scale;
    glyph.y_offset = positions[i].y_offset * scale;
    glyph.resource_name = &slot.resource_name;
    glyph.font = &slot;
    glyph.bidi_level = level;
    glyph.cluster = infos[i].cluster;
    context.glyphs.push_back(glyph);
  }
  // HarfBuzz gives right-to-left runs in visual order; the list stays logical.
  if (rtl) std::reverse(context.glyphs.begin() + static_cast<ptrdiff_t>(first), context.glyphs.end());
  record_glyph_texts(slot, context.code_points, infos, count, rtl, end);
  hb_buffer_destroy(buffer);
}

// Splits a script run into font runs: each chosen for the rest of the run (a window of it
// once the choice budget is spent) and extended over what its font covers.
void shape_script_run(ShapeContext& context, size_t start, size_t end, int level) {
  size_t position = start;
  while (position < end) {
    size_t list_end = end;
    if (context.choice_work > context.choice_budget)
      list_end = std::min(end, position + QvExtract::kFontChoiceWindow);
    context.choice_work += list_end - position;
    FontSlot* slot = context.chooser(context.code_points.subspan(position, list_end - position));
    if (!slot) return;  // no font at all: the rest of the run is not drawn
    size_t run_end = position + 1;
    while (run_end < list_end &&
           (joins_any_font_run(context.code_points[run_end]) || slot->covers(context.code_points[run_end])))
      ++run_end;
    shape_font_run(context, *slot, position, run_end, level);
    position = run_end;
  }
}

void ShapeBidiFragment(ShapeContext& context, size_t start, size_t length, int level) {
  const size_t end = start + length;
  for (size_t position = start; position < end;) {
    const size_t run_end = script_run_end(context.code_points, position, end);
    shape_script_run(context, position, run_end, level);
    position = run_end;
  }
}

// Line breaking over the logical glyph list (see LayoutTextLines).
class LineBreaker {
 public:
  LineBreaker(std::span<const uint32_t> text, float max_width) : text_(text), max_width_(max_width) {}

  void add(const ShapedGlyph& glyph) {
    const uint32_t c = glyph.cluster < text_.size() ? text_[glyph.cluster] : 0;
    if (c == '\n') {
      emit(line_, sum_);
      start_line({}, 0);
      return;
    }
    const bool is_space = c == ' ';
    if (is_space) {
      space_at_ = line_.size();
      width_before_space_ = sum_;
    }
    if (!line_.empty() && sum_ + glyph.x_advance > max_width_) break_before(is_space);
    line_.push_back(glyph);
    sum_ += glyph.x_advance;
  }

  std::vector<LayoutLine> finish() {
    if (!line_.empty()) emit(line_, sum_);
    return std::move(lines_);
  }

 private:
  void break_before(bool glyph_is_the_space) {
    if (space_at_ == kNoSpace) {
      emit(line_, sum_);
      start_line({}, 0);
    } else if (glyph_is_the_space) {
      emit(line_, width_before_space_);
      start_line({}, 0);
    } else {
      // The words after the last space go to the next line; the space ends this one.
      const auto after_space = line_.begin() + static_cast<ptrdiff_t>(space_at_ + 1);
      std::vector<ShapedGlyph> moved(after_space, line_.end());
      float moved_sum = 0;
      for (const ShapedGlyph& g : moved) moved_sum += g.x_advance;
      const float space_advance = line_[space_at_].x_advance;
      line_.erase(after_space, line_.end());
      emit(line_, width_before_space_ + space_advance);
      start_line(std::move(moved), moved_sum);
    }
  }

  void start_line(std::vector<ShapedGlyph> glyphs, float sum) {
    line_ = std::move(glyphs);
    sum_ = sum;
    space_at_ = kNoSpace;
    width_before_space_ = 0;
  }

  void emit(std::span<const ShapedGlyph> glyphs, float width) { lines_.push_back(MakeLayoutLine(glyphs, width)); }

  std::span<const uint32_t> text_;
  float max_width_;
  std::vector<LayoutLine> lines_;
  std::vector<ShapedGlyph> line_;
  float sum_ = 0;
  static constexpr size_t kNoSpace = std::numeric_limits<size_t>::max();
  size_t space_at_ = kNoSpace;  // where the last space of the line was placed
  float width_before_space_ = 0;
};

}  // namespace

std::vector<LayoutLine> LayoutTextLines(std::string_view text, const FontChooser& chooser, float size,
                                        float max_width) {
  if (text.empty()) return {};
  const std::vector<uint32_t> code_points = DecodeUtf8(text);
  // HarfBuzz counts text in ints.
  if (code_points.empty() || code_points.size() > INT_MAX) return {};

  ShapeContext context{code_points, {}, chooser, size};
  context.choice_budget =
      std::max<uint64_t>(QvExtract::kMinFontChoiceWork, QvExtract::kFontChoiceWorkFactor * code_points.size());
  const auto bidi = QvExtract::bidi_fragment_text(code_points, QvExtract::QvBidiDirection::neutral);
  if (bidi) {
    for (const QvExtract::QvBidiFragment& fragment : bidi->fragments)
      ShapeBidiFragment(context, fragment.start, fragment.length, fragment.level);
  } else {
    ShapeBidiFragment(context, 0, code_points.size(), 0);  // the bidi library failed: one left-to-right run
  }

  LineBreaker breaker(code_points, max_width);
  for (const ShapedGlyph& glyph : context.glyphs) breaker.add(glyph);
  return breaker.finish();
}

LayoutLine MakeLayoutLine(std::span<const ShapedGlyph> glyphs, float width) {
  std::vector<ShapedGlyph> visual(glyphs.begin(), glyphs.end());
  int32_t highest = 0;
  for (const ShapedGlyph& g : visual) highest = std::max(highest, g.bidi_level);
  for (int32_t level = highest; level >= 1; --level) {
    for (size_t i = 0; i < visual.size();) {
      if (visual[i].bidi_level < level) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < visual.size() && visual[j].bidi_level >= level) ++j;
      std::reverse(visual.begin() + static_cast<ptrdiff_t>(i), visual.begin() + static_cast<ptrdiff_t>(j));
      i = j;
    }
  }
  LayoutLine line;
  line.width = width;
  line.glyphs.reserve(visual.size());
  for (const ShapedGlyph& g : visual) line.glyphs.push_back(static_cast<const LineGlyph&>(g));
  return line;
}

}  // namespace Quorvex
