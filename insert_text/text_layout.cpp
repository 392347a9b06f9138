#include "insert_text/text_layout.h"

#include <algorithm>
#include <climits>
#include <limits>
#include <optional>

#include <hb.h>

#include "engine/encoding/bidi_fragments.h"
#include "engine/encoding/ucdn.h"
#include "insert_text/code_points.h"
#include "insert_text/font_embedding.h"
#include "insert_text/insert_limits.h"

namespace Quorvex {
namespace {

// What shaping of one text shares across its fragments.
struct ShapeContext {
  std::span<const uint32_t> code_points;  // the whole text
  std::vector<ShapedGlyph> glyphs;        // logical order of runs
  const FontChooser& chooser;
  float size;
  GlyphTextUse use;
  uint64_t choice_work = 0;  // code points handed to the chooser so far
  uint64_t choice_budget = 0;
};

// End of the script run starting at `start`: Common and Inherited join the run around
// them, and a run that began with them takes the first real script it meets.
size_t script_run_end(std::span<const uint32_t> text, size_t start, size_t end) {
  int script = ucdn_get_script(text[start]);
  size_t i = start + 1;
  for (; i < end; ++i) {
    const int next = ucdn_get_script(text[i]);
    if (next == script || IsNeutralScript(next)) continue;
    if (!IsNeutralScript(script)) break;
    script = next;
  }
  return i;
}

// White space stays in the font run it follows.
bool joins_any_font_run(uint32_t c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// Where each cluster of a run's output ends: at the next cluster value of the run (the
// values are its code point indexes, and shaping keeps each cluster's glyphs together),
// or at the run's end.
std::vector<uint32_t> cluster_ends(const hb_glyph_info_t* infos, unsigned count, size_t run_end) {
  std::vector<uint32_t> starts(count);
  for (unsigned i = 0; i < count; ++i) starts[i] = infos[i].cluster;
  std::sort(starts.begin(), starts.end());
  std::vector<uint32_t> ends(count);
  for (unsigned i = 0; i < count; ++i) {
    const auto next = std::upper_bound(starts.begin(), starts.end(), infos[i].cluster);
    ends[i] = next == starts.end() ? static_cast<uint32_t>(run_end) : *next;
  }
  return ends;
}

// Records the text a glyph stands for: the first text it shows alone (a cluster of one
// glyph, or its code point in a cluster that splits into one glyph per code point), else the
// first text of a cluster it led. The missing glyph and texts too long for a ToUnicode
// entry are never recorded.
void record_glyph_text(FontSlot& slot, uint32_t glyph, std::span<const uint32_t> text, bool alone) {
  if (glyph == 0 || !FitsToUnicodeEntry(text)) return;
  const auto [entry, added] = slot.gid_to_text.try_emplace(glyph, text.begin(), text.end());
  if (added) {
    if (!alone) slot.texts_of_longer_clusters.insert(glyph);
  } else if (alone && slot.texts_of_longer_clusters.erase(glyph)) {
    entry->second.assign(text.begin(), text.end());
  }
}

// A cluster's glyphs in logical order and its text.
struct Cluster {
  std::vector<uint32_t> glyphs;
  std::span<const uint32_t> text;
};

// The text a right-to-left ligature stands for, in the order its letters stand on the
// page: readers put right-to-left text into logical order character by character, so the
// logical text of one glyph would come back reversed (lam-alef read as alef-lam).
std::vector<uint32_t> ligature_text(const Cluster& cluster, bool rtl) {
  std::vector<uint32_t> text(cluster.text.begin(), cluster.text.end());
  if (rtl && cluster.glyphs.size() == 1) std::reverse(text.begin(), text.end());
  return text;
}

// True when each glyph after the first is its code point's own glyph in the font: the
// cluster then shows its code points one glyph each (a base, perhaps in a contextual
// form, and its marks), in order.
bool splits_into_code_points(hb_font_t* font, const Cluster& cluster) {
  if (cluster.glyphs.size() != cluster.text.size()) return false;
  for (size_t i = 1; i < cluster.glyphs.size(); ++i) {
    hb_codepoint_t glyph = 0;
    if (!hb_font_get_nominal_glyph(font, cluster.text[i], &glyph) || glyph != cluster.glyphs[i]) return false;
  }
  return true;
}

void record_cluster(FontSlot& slot, hb_font_t* font, const Cluster& cluster, bool rtl) {
  slot.used_glyphs.insert(cluster.glyphs.begin(), cluster.glyphs.end());
  if (cluster.glyphs.size() == 1) {
    record_glyph_text(slot, cluster.glyphs.front(), ligature_text(cluster, rtl), true);
  } else if (!rtl && splits_into_code_points(font, cluster)) {
    for (size_t i = 0; i < cluster.glyphs.size(); ++i)
      record_glyph_text(slot, cluster.glyphs[i], cluster.text.subspan(i, 1), true);
  } else {
    record_glyph_text(slot, cluster.glyphs.front(), cluster.text, false);
  }
}

// True when the glyphs' texts, one after the other, are the cluster's text: every reader
// then reads it back from the ToUnicode map. Readers put a right-to-left run in order by
// the glyphs' places, where a mark sits over its base: a cluster of several glyphs there
// is given its text with it.
bool reads_back(const FontSlot& slot, const Cluster& cluster, bool rtl) {
  if (rtl && cluster.glyphs.size() > 1) return false;
  if (rtl) {
    const auto entry = slot.gid_to_text.find(cluster.glyphs.front());
    return entry != slot.gid_to_text.end() && entry->second == ligature_text(cluster, rtl);
  }
  size_t at = 0;
  for (uint32_t glyph : cluster.glyphs) {
    const auto entry = slot.gid_to_text.find(glyph);
    if (glyph == 0 || entry == slot.gid_to_text.end() || entry->second.size() > cluster.text.size() - at ||
        !std::ranges::equal(entry->second, cluster.text.subspan(at, entry->second.size())))
      return false;
    at += entry->second.size();
  }
  return at == cluster.text.size();
}

// Gives each glyph of the run its cluster, records the clusters' texts (in the pre-layout
// pass) and marks the clusters whose glyphs need their text given with them. `glyphs`
// holds the run's output in output order.
void mark_clusters(ShapeContext& context, FontSlot& slot, hb_font_t* font, std::span<ShapedGlyph> glyphs,
                   const hb_glyph_info_t* infos, size_t run_end, bool rtl) {
  const std::vector<uint32_t> ends = cluster_ends(infos, static_cast<unsigned>(glyphs.size()), run_end);
  for (size_t first = 0; first < glyphs.size();) {
    size_t last = first + 1;
    while (last < glyphs.size() && infos[last].cluster == infos[first].cluster) ++last;
    const uint32_t start = infos[first].cluster;
    const uint32_t end = std::min<uint32_t>(ends[first], static_cast<uint32_t>(context.code_points.size()));
    Cluster cluster;
    cluster.text = start < end ? context.code_points.subspan(start, end - start) : std::span<const uint32_t>();
    for (size_t i = first; i < last; ++i) cluster.glyphs.push_back(glyphs[i].glyph_id);
    // Right-to-left output is in visual order.
    if (rtl) std::reverse(cluster.glyphs.begin(), cluster.glyphs.end());
    if (context.use == GlyphTextUse::kRecord) record_cluster(slot, font, cluster, rtl);
    const bool actual_text = !reads_back(slot, cluster, rtl);
    for (size_t i = first; i < last; ++i) {
      glyphs[i].cluster = start;
      glyphs[i].cluster_end = end;
      glyphs[i].actual_text = actual_text;
    }
    first = last;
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
    context.glyphs.push_back(glyph);
  }
  mark_clusters(context, slot, font, std::span(context.glyphs).subspan(first), infos, end, rtl);
  // HarfBuzz gives right-to-left runs in visual order; the list stays logical.
  if (rtl) std::reverse(context.glyphs.begin() + static_cast<ptrdiff_t>(first), context.glyphs.end());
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
    // A cluster's later glyphs follow its first: a line never breaks inside a cluster.
    const bool continues = glyph.cluster == last_cluster_;
    last_cluster_ = glyph.cluster;
    if (c == '\n') {
      if (!continues) {
        emit(line_, sum_);
        start_line({}, 0);
      }
      return;
    }
    if (continues) {
      line_.push_back(glyph);
      sum_ += glyph.x_advance;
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
      // The words after the last space go to the next line; the space (with the rest of
      // its cluster) ends this one.
      size_t split = space_at_ + 1;
      float space_advance = line_[space_at_].x_advance;
      for (; split < line_.size() && line_[split].cluster == line_[space_at_].cluster; ++split)
        space_advance += line_[split].x_advance;
      const auto after_space = line_.begin() + static_cast<ptrdiff_t>(split);
      std::vector<ShapedGlyph> moved(after_space, line_.end());
      float moved_sum = 0;
      for (const ShapedGlyph& g : moved) moved_sum += g.x_advance;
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
  uint32_t last_cluster_ = std::numeric_limits<uint32_t>::max();  // of the glyph added last
};

}  // namespace

std::vector<LayoutLine> LayoutTextLines(std::string_view text, const FontChooser& chooser, float size,
                                        float max_width, GlyphTextUse use) {
  if (text.empty()) return {};
  const std::vector<uint32_t> code_points = DecodeUtf8(text);
  // HarfBuzz counts text in ints.
  if (code_points.empty() || code_points.size() > INT_MAX) return {};

  ShapeContext context{code_points, {}, chooser, size, use};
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
  float pen = 0;
  for (const ShapedGlyph& g : visual) {
    line.glyphs.push_back(static_cast<const LineGlyph&>(g));
    line.glyphs.back().x = pen;
    pen += g.x_advance;
  }
  for (size_t i = 0; i < visual.size();) {
    size_t j = i + 1;
    while (j < visual.size() && visual[j].cluster == visual[i].cluster) ++j;
    if (visual[i].bidi_level % 2 != 0)
      std::reverse(line.glyphs.begin() + static_cast<ptrdiff_t>(i), line.glyphs.begin() + static_cast<ptrdiff_t>(j));
    i = j;
  }
  return line;
}

}  // namespace Quorvex
