#include "insert_text/page_content.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

#include "engine/document/document.h"
#include "engine/encoding/ucdn.h"
#include "insert_text/code_points.h"
#include "insert_text/content_numbers.h"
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
constexpr uint32_t kNoCluster = std::numeric_limits<uint32_t>::max();  // texts hold at most INT_MAX code points

// Bidi classes that make a task right-to-left: R, AL, RLE, RLO.
bool is_rtl_class(int bidi_class) { return bidi_class >= 3 && bidi_class <= 6; }

bool has_rtl(std::string_view text) {
  for (uint32_t c : DecodeUtf8(text))
    if (is_rtl_class(ucdn_get_bidi_class(c))) return true;
  return false;
}

float ascent_ratio(const FontSlot& slot) {
  const FT_Face face = slot.embedded_face ? slot.embedded_face.get() : slot.face.get();
  if (!face || face->units_per_EM == 0) return kDefaultAscentRatio;
  return static_cast<float>(face->ascender) / static_cast<float>(face->units_per_EM);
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

  explicit TextAxes(const PageMatrix& inverse)
      : x_dx(inverse[0]), x_dy(inverse[1]), y_dx(-inverse[2]), y_dy(-inverse[3]) {}

  bool upright() const { return x_dx == 1 && x_dy == 0 && y_dx == 0 && y_dy == 1; }

  // "a b c d e f Tm" for a horizontal scale, an italic shear and a user-space origin.
  std::string matrix(float scale, float shear, const PagePoint& origin) const {
    const std::string position = FormatFixed(origin.x, 3) + " " + FormatFixed(origin.y, 3) + " Tm\n";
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
  const PageMatrix inverse = InvertPageMatrix(PageDisplayMatrix(geometry));

  const ObjectReader read = [&shared](int num) {
    std::scoped_lock lock(shared.document_mutex);
    return shared.document.read_obj(num);
  };
  FontMergeResult merged = MergePageFonts(page, shared.font_entries, read, shared.font_targets);
  const std::string page_text =
      std::to_string(page.num) + " " + std::to_string(page.gen) + " obj\n" + merged.page_dict + "\nendobj\n";

  std::string content = "q\n0 Tc 0 Tw 100 Tz 0 TL 0 Tr 0 Ts\n";
  const auto fonts = shared.page_fonts.find(index);
  for (size_t k = 0; k < tasks.size(); ++k) {
    const FontSlot* primary =
        fonts != shared.page_fonts.end() && k < fonts->second.size() ? fonts->second[k] : nullptr;
    AppendTaskContent(content, tasks[k], primary, shared.font_cache, inverse, shared.fit_spacing);
  }
  content += "Q\n";
  std::vector<uint8_t> compressed = DeflateBytes({reinterpret_cast<const uint8_t*>(content.data()), content.size()});

  {
    std::scoped_lock lock(shared.results_mutex);
    for (auto& [num, text] : merged.other_objects) shared.changed_objects[num] = std::move(text);
    shared.changed_objects[page.num] = page_text;
    shared.page_contents[index] = std::move(compressed);
  }
  const int32_t done = ++shared.pages_done;
  if (shared.progress) shared.progress(done, shared.total_pages);
}

}  // namespace

void AppendTaskContent(std::string& content, const QvInsertTextTask& task, const FontSlot* primary,
                       FontCache& font_cache, const PageMatrix& inverse, bool fit_spacing) {
  const auto [x0, y0, x1, y1] = task.rect;
  if (!primary || !finite_task(task) || !(x1 - x0 > 0) || !(y1 - y0 > 0)) return;
  const float w = x1 - x0, h = y1 - y0;
  const std::string text = PrepareTaskText(task.text);

  float size = task.size;
  float horizontal_scale = 1;
  std::vector<LayoutLine> lines =
      layout(font_cache, text, task, size, task.multiline ? w : kSingleLineWidth);
  if (!task.multiline) {
    const float total = total_width(lines);
    if (total > w && total > 0) {
      if (fit_spacing) {
        horizontal_scale = w / total;
      } else {
        size = size * w / total;
        lines = layout(font_cache, text, task, size, kSingleLineWidth);
      }
    }
  }
  if (lines.empty()) return;

  float y = (h > size ? y0 + (h - size) / 2 : y0) + size * ascent_ratio(*primary);
  if (y > y1) y = y1;

  content += "BT\n" + colour_operands(task.color) + " rg\n";
  const float shear = task.italic && !primary->italic ? kFakeItalicShear : 0;
  const bool fake_bold = task.bold && !primary->bold;
  if (fake_bold)
    content += "2 Tr\n" + colour_operands(task.color) + " RG\n" + FormatFixed(size * kFakeBoldStrokeRatio, 4) + " w\n";

  const std::vector<uint32_t> code_points = DecodeUtf8(text);
  const bool rtl = has_rtl(text);
  const TextAxes axes(inverse);
  const std::string* last_font = nullptr;
  for (const LayoutLine& line : lines) {
    const float start = rtl && line.width < w ? x1 - line.width : x0;
    float line_scale = horizontal_scale;
    if (fit_spacing && line.width > w && line.width > 0) line_scale = w / line.width;
    uint32_t spanned_cluster = kNoCluster;  // whose text the open marked-content sequence gives
    for (const LineGlyph& glyph : line.glyphs) {
      if (spanned_cluster != kNoCluster && (!glyph.actual_text || spanned_cluster != glyph.cluster)) {
        content += "EMC\n";
        spanned_cluster = kNoCluster;
      }
      const std::string& font = glyph.resource_name ? *glyph.resource_name : primary->resource_name;
      if (!last_font || *last_font != font) {
        content += font + " " + FormatFixed(size, 3) + " Tf\n";
        last_font = &font;
      }
      if (glyph.actual_text && spanned_cluster == kNoCluster) {
        content += actual_text_span(code_points, glyph);
        spanned_cluster = glyph.cluster;
      }
      // HarfBuzz offsets point up; the top-down y grows downward.
      const PagePoint origin =
          ApplyPageMatrix(inverse, start + glyph.x * line_scale + glyph.x_offset, y - glyph.y_offset);
      content += axes.matrix(line_scale, shear, origin);
      content += create_hex_string_single(glyph.glyph_id) + " Tj\n";
    }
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
