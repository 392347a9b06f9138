#include "insert_text/page_content.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <stdexcept>

#include "engine/document/document.h"
#include "engine/document/page_space.h"
#include "engine/encoding/ucdn.h"
#include "insert_text/code_points.h"
#include "insert_text/content_numbers.h"
#include "insert_text/contents_wrap.h"
#include "insert_text/font_choice.h"
#include "insert_text/font_embedding.h"
#include "insert_text/insert_pipeline.h"
#include "insert_text/text_layout.h"

namespace Quorvex {
namespace {

constexpr float kFakeItalicShear = 0.2125f;
constexpr float kFakeBoldStrokeRatio = 0.03f;
constexpr float kLineSpacing = 1.2f;
constexpr float kDefaultAscentRatio = 0.8f;
constexpr int kMaxFitPasses = 8;  // layouts that may shrink text into its box; each one fits unless lines break anew
constexpr float kFitMargin = 0.999f;  // below the exact fit, so that rounding never leaves it a hair too high
constexpr uint32_t kNoCluster = std::numeric_limits<uint32_t>::max();  // texts hold at most INT_MAX code points

// Bidi classes that make a task right-to-left: R, AL, RLE, RLO.
bool is_rtl_class(int bidi_class) { return bidi_class >= 3 && bidi_class <= 6; }

bool has_rtl(std::string_view text) {
  for (uint32_t c : DecodeUtf8(text))
    if (is_rtl_class(ucdn_get_bidi_class(c))) return true;
  return false;
}

// The face's ascender and descender (below the baseline, positive) per unit of size.
struct VerticalExtent {
  float ascent = kDefaultAscentRatio;
  float descent = 1 - kDefaultAscentRatio;
};

VerticalExtent vertical_extent(const FontSlot& slot) {
  const FT_Face face = slot.embedded_face ? slot.embedded_face.get() : slot.face.get();
  if (!face || face->units_per_EM == 0) return {};
  const float units = static_cast<float>(face->units_per_EM);
  return {static_cast<float>(face->ascender) / units, std::max(0.0f, -static_cast<float>(face->descender) / units)};
}

std::string colour_operands(const std::array<int32_t, 3>& color) {
  return FormatFixed(color[0] / 255.0, 3) + " " + FormatFixed(color[1] / 255.0, 3) + " " +
         FormatFixed(color[2] / 255.0, 3);
}

// The text space of the glyphs: x along the displayed horizontal, y pointing up on the
// displayed page, so that text reads upright on a rotated page too.
struct TextAxes {
  float x_dx, x_dy;  // user-space direction of the displayed x axis
  float y_dx, y_dy;  // user-space direction of the displayed upward axis

  explicit TextAxes(const QvExtract::QvMatrix& inverse)
      : x_dx(inverse[0]), x_dy(inverse[1]), y_dx(-inverse[2]), y_dy(-inverse[3]) {}

  bool upright() const { return x_dx == 1 && x_dy == 0 && y_dx == 0 && y_dy == 1; }

  // "a b c d e f Tm" for a horizontal scale, an italic shear and a user-space origin.
  std::string matrix(float scale, float shear, const std::array<float, 2>& origin) const {
    const std::string position = FormatFixed(origin[0], 3) + " " + FormatFixed(origin[1], 3) + " Tm\n";
    // An unrotated page keeps the short form "scale 0 shear 1".
    if (upright()) return FormatFixed(scale, 4) + " 0 " + FormatFixed(shear, 4) + " 1 " + position;
    return FormatFixed(scale * x_dx, 4) + " " + FormatFixed(scale * x_dy, 4) + " " +
           FormatFixed(shear * x_dx + y_dx, 4) + " " + FormatFixed(shear * x_dy + y_dy, 4) + " " + position;
  }
};

std::vector<LayoutLine> layout(FontCache& cache, const std::string& text, const QvInsertTextTask& task, float size,
                               float max_width) {
  std::scoped_lock lock(cache.shaping_mutex);
  return LayoutTextLines(text, PageFontChooser(cache, task), size, max_width, GlyphTextUse::kRead);
}

// Opens a marked-content sequence that gives the cluster's text in place of its glyphs'.
std::string actual_text_span(std::span<const uint32_t> code_points, const LineGlyph& glyph) {
  const size_t end = std::min<size_t>(glyph.cluster_end, code_points.size());
  const size_t begin = std::min<size_t>(glyph.cluster, end);
  return "/Span << /ActualText <FEFF" + Utf16Hex(code_points.subspan(begin, end - begin)) + "> >> BDC\n";
}

float total_width(const std::vector<LayoutLine>& lines) {
  float total = 0;
  for (const LayoutLine& line : lines) total += line.width;
  return total;
}

// A task's lines at the size that fits its box, and the horizontal scale of a squeezed
// single line.
struct FittedText {
  std::vector<LayoutLine> lines;
  float size = 0;
  float horizontal_scale = 1;
};

// From the first line's ascent to the last line's descent.
float block_height(const VerticalExtent& extent, float size, size_t lines) {
  return size * (extent.ascent + extent.descent + kLineSpacing * static_cast<float>(lines - 1));
}

// Font sizes are written with three decimals: text is laid out at a size written exactly,
// rounded down where it must fit, so that what is drawn is what was measured.
constexpr float kSizeSteps = 1000;
float written_size(float size) { return std::round(size * kSizeSteps) / kSizeSteps; }
float written_size_below(float size) { return std::floor(size * kSizeSteps) / kSizeSteps; }

// Horizontal scales are written with four decimals: rounded down, so that a squeezed line
// never passes its box.
constexpr float kScaleSteps = 10000;

float squeezed_scale(float width, float box_width, float size) {
  const float scale = std::floor(box_width / width * kScaleSteps) / kScaleSteps;
  if (size * scale < kMinFittedFontSize) throw IllegibleText{size * scale, true};
  return scale;
}

// A single line too wide for its box is shrunk (or squeezed, with `fit_spacing`); then text
// too high for the box shrinks until its lines fit, laid out again at each size (a
// multi-line task may then take fewer lines, so the size is searched between the largest
// that fits and the smallest that does not).
FittedText fit_text(FontCache& cache, const std::string& text, const QvInsertTextTask& task, const VerticalExtent& extent,
                    bool fit_spacing) {
  const float w = task.rect[2] - task.rect[0], h = task.rect[3] - task.rect[1];
  const float max_width = task.multiline ? w : kSingleLineWidth;
  const float asked = written_size(task.size);
  FittedText fitted{layout(cache, text, task, asked, max_width), asked, 1};
  const float total = total_width(fitted.lines);
  if (!task.multiline && !fit_spacing && total > w && total > 0) {
    fitted.size = written_size_below(fitted.size * w / total);
    if (fitted.size < kMinFittedFontSize) throw IllegibleText{fitted.size, false};
    fitted.lines = layout(cache, text, task, fitted.size, max_width);
  }
  const auto fits = [&](const FittedText& candidate) {
    return candidate.lines.empty() || !(block_height(extent, candidate.size, candidate.lines.size()) > h);
  };
  if (!fits(fitted)) {
    float too_large = fitted.size;
    std::optional<FittedText> largest_fitting;
    for (int pass = 0; pass < kMaxFitPasses; ++pass) {
      const float size = written_size_below(
          largest_fitting ? (largest_fitting->size + too_large) / 2
                          : too_large * h / block_height(extent, too_large, fitted.lines.size()) * kFitMargin);
      if (largest_fitting && size <= largest_fitting->size) break;
      FittedText candidate{layout(cache, text, task, size, max_width), size, 1};
      if (fits(candidate)) {
        largest_fitting = std::move(candidate);
      } else {
        too_large = size;
        fitted = std::move(candidate);
      }
    }
    if (largest_fitting) fitted = std::move(*largest_fitting);
    if (fitted.size < kMinFittedFontSize) throw IllegibleText{fitted.size, false};
  }
  const float fitted_total = total_width(fitted.lines);
  if (!task.multiline && fit_spacing && fitted_total > w && fitted_total > 0) fitted.horizontal_scale = squeezed_scale(fitted_total, w, fitted.size);
  return fitted;
}

// The first baseline: the lines' em boxes centred in the box as one block (a single line as
// its em box), then moved to keep the lines' ascent and descent inside it.
float first_baseline(const QvInsertTextTask& task, const VerticalExtent& extent, float size, size_t lines) {
  const float y0 = task.rect[1], y1 = task.rect[3];
  const float em_block = size * (1 + kLineSpacing * static_cast<float>(lines - 1));
  float y = y0 + std::max(0.0f, (y1 - y0 - em_block) / 2) + size * extent.ascent;
  const float bottom = y - size * extent.ascent + block_height(extent, size, lines);
  if (bottom > y1) y -= bottom - y1;
  return std::max(y, y0 + size * extent.ascent);
}

// Writes one line's glyphs as runs that readers take for words: one text matrix at the
// line's start, then TJ arrays whose numbers move each glyph from where its font's width
// leaves the pen to where shaping put it. Font changes, marked-content spans and raised
// glyphs (marks with a vertical offset, through the text rise) end a TJ, not the run.
class LineWriter {
 public:
  LineWriter(std::string& content, float size, float scale, const std::string*& last_font)
      : content_(content), size_(size), scale_(scale), last_font_(last_font) {}

  void glyph(const LineGlyph& glyph, const std::string& font) {
    if (!last_font_ || *last_font_ != font) {
      end_array();
      content_ += font + " " + FormatFixed(size_, 3) + " Tf\n";
      last_font_ = &font;
    }
    if (glyph.y_offset != rise_) {
      end_array();
      rise_ = glyph.y_offset;
      content_ += FormatFixed(rise_, 3) + " Ts\n";
    }
    // Where the glyph goes, in text space units from the line's start.
    const double target = (double(glyph.x) * scale_ + glyph.x_offset) / scale_;
    const long adjustment = std::lround(std::clamp((pen_ - target) * 1000 / size_, -kMaxAdjustment, kMaxAdjustment));
    if (!array_open_) {
      content_ += "[";
      array_open_ = true;
    }
    if (adjustment != 0) {
      end_string();
      content_ += std::to_string(adjustment);
      pen_ -= double(adjustment) * size_ / 1000;
    }
    if (!string_open_) {
      content_ += "<";
      string_open_ = true;
    }
    char hex[16];
    std::snprintf(hex, sizeof hex, "%04X", glyph.glyph_id);
    content_ += hex;
    pen_ += double(written_width(glyph)) * size_ / 1000;
  }

  // Before a marked-content operator, and at the line's end.
  void end_array() {
    if (!array_open_) return;
    end_string();
    content_ += "] TJ\n";
    array_open_ = false;
  }

  void finish() {
    end_array();
    if (rise_ != 0) content_ += "0 Ts\n";
  }

 private:
  void end_string() {
    if (!string_open_) return;
    content_ += ">";
    string_open_ = false;
  }

  static constexpr int32_t kDefaultWidth = 1000;  // the fonts' /DW

  // The width readers advance by: the font's W entry for the glyph.
  static int32_t written_width(const LineGlyph& glyph) {
    if (!glyph.font) return kDefaultWidth;
    const auto width = glyph.font->glyph_widths.find(glyph.glyph_id);
    return width == glyph.font->glyph_widths.end() ? kDefaultWidth : width->second;
  }
  static constexpr double kMaxAdjustment = 1e9;

  std::string& content_;
  float size_;
  float scale_;
  const std::string*& last_font_;
  double pen_ = 0;  // where readers put the next glyph, in text space units
  float rise_ = 0;
  bool array_open_ = false;
  bool string_open_ = false;
};

bool finite_task(const QvInsertTextTask& task) {
  for (float v : task.rect)
    if (!std::isfinite(v)) return false;
  return std::isfinite(task.size);
}

void process_page(TextWorkerShared& shared, int32_t index, const std::vector<QvInsertTextTask>& tasks) {
  QvExtract::QvPdfObject page;
  QvExtract::QvPageGeometry geometry;
  {
    std::scoped_lock lock(shared.document_mutex);
    page = shared.document.read_obj(shared.document.page_object_number(index));
    geometry = shared.document.get_page_geometry(index);
  }
  const QvExtract::QvMatrix inverse = QvExtract::crop_box_page_inverse(geometry);

  const ObjectReader read = [&shared](int num) {
    std::scoped_lock lock(shared.document_mutex);
    return shared.document.read_obj(num);
  };
  FontMergeResult merged = MergePageFonts(page, shared.font_entries, read, shared.font_targets);
  const std::string page_text =
      std::to_string(page.num) + " " + std::to_string(page.gen) + " obj\n" + merged.page_dict + "\nendobj\n";

  const std::vector<uint8_t> old = shared.document.get_page_content(index);
  const OldContentState old_state = ReadOldContentState({reinterpret_cast<const char*>(old.data()), old.size()});
  RefuseUnclosable(old_state, index);
  std::string content = ClosingAndContent(old_state, "q\n0 Tc 0 Tw 100 Tz 0 TL 0 Tr 0 Ts\n");
  const auto fonts = shared.page_fonts.find(index);
  for (size_t k = 0; k < tasks.size(); ++k) {
    const FontSlot* primary =
        fonts != shared.page_fonts.end() && k < fonts->second.size() ? fonts->second[k] : nullptr;
    try {
      AppendTaskContent(content, tasks[k], primary, shared.font_cache, inverse, shared.fit_spacing);
    } catch (const IllegibleText& illegible) {
      const std::string fit = illegible.squeezed ? "squeezed to glyphs " + FormatFixed(illegible.size, 3) + " points wide"
                                                 : "at " + FormatFixed(illegible.size, 3) + " points";
      throw std::invalid_argument(TaskErrorMessage({std::to_string(index), k}, "text",
                                                   "fits its box only " + fit + ", below the smallest legible size of " +
                                                       FormatFixed(kMinFittedFontSize, 0) + " points"));
    }
  }
  content += "Q\n";
  std::vector<uint8_t> compressed = DeflateBytes({reinterpret_cast<const uint8_t*>(content.data()), content.size()});

  {
    std::scoped_lock lock(shared.results_mutex);
    for (auto& [num, text] : merged.other_objects) shared.changed_objects[num] = std::move(text);
    shared.changed_objects[page.num] = page_text;
    shared.page_contents[index] = std::move(compressed);
    shared.old_states[index] = old_state;
  }
  const int32_t done = ++shared.pages_done;
  if (shared.progress) shared.progress(done, shared.total_pages);
}

}  // namespace

void AppendTaskContent(std::string& content, const QvInsertTextTask& task, const FontSlot* primary,
                       FontCache& font_cache, const QvExtract::QvMatrix& inverse, bool fit_spacing) {
  const auto [x0, y0, x1, y1] = task.rect;
  if (!primary || !finite_task(task) || !(task.size > 0) || !(x1 - x0 > 0) || !(y1 - y0 > 0)) return;
  const float w = x1 - x0;
  const std::string text = PrepareTaskText(task.text);
  const VerticalExtent extent = vertical_extent(*primary);
  const FittedText fitted = fit_text(font_cache, text, task, extent, fit_spacing);
  if (fitted.lines.empty()) return;
  const float size = fitted.size;
  float y = first_baseline(task, extent, size, fitted.lines.size());

  content += "BT\n" + colour_operands(task.color) + " rg\n";
  const float shear = task.italic && !primary->italic ? kFakeItalicShear : 0;
  const bool fake_bold = task.bold && !primary->bold;
  if (fake_bold)
    content += "2 Tr\n" + colour_operands(task.color) + " RG\n" + FormatFixed(size * kFakeBoldStrokeRatio, 4) + " w\n";

  const std::vector<uint32_t> code_points = DecodeUtf8(text);
  const bool rtl = has_rtl(text);
  const TextAxes axes(inverse);
  const std::string* last_font = nullptr;
  for (const LayoutLine& line : fitted.lines) {
    const float start = rtl && line.width < w ? x1 - line.width : x0;
    float line_scale = fitted.horizontal_scale;
    if (fit_spacing && line.width > w && line.width > 0) line_scale = squeezed_scale(line.width, w, size);
    content += axes.matrix(line_scale, shear, QvExtract::transform_point(inverse, start, y));
    LineWriter writer(content, size, line_scale, last_font);
    uint32_t spanned_cluster = kNoCluster;  // whose text the open marked-content sequence gives
    for (const LineGlyph& glyph : line.glyphs) {
      if (spanned_cluster != kNoCluster && (!glyph.actual_text || spanned_cluster != glyph.cluster)) {
        writer.end_array();
        content += "EMC\n";
        spanned_cluster = kNoCluster;
      }
      if (glyph.actual_text && spanned_cluster == kNoCluster) {
        writer.end_array();
        content += actual_text_span(code_points, glyph);
        spanned_cluster = glyph.cluster;
      }
      writer.glyph(glyph, glyph.resource_name ? *glyph.resource_name : primary->resource_name);
    }
    writer.finish();
    if (spanned_cluster != kNoCluster) content += "EMC\n";
    y += size * kLineSpacing;
  }
  if (fake_bold) content += "0 Tr\n";
  content += "ET\n";
}

void InsertTextPage(TextWorkerShared& shared, size_t entry) {
  const auto& [index, tasks] = shared.page_list[entry];
  process_page(shared, index, tasks);
}

}  // namespace Quorvex
