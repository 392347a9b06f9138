/*
 * Lists a page's vector paths through PDFium's API as fill and stroke records. GetPageDrawings
 * opens the document, checks the page index, asks page_draw_refusal whether PDFium may load the
 * page, and only then loads it. GetDrawingsFromPdfium walks the page objects in order and hands
 * each path object to add_path_records, which reads its bounds, matrix, draw mode, colours and
 * stroke style. OutlineBuilder turns PDFium's segment list into DrawingItems, flipping each y so
 * it is measured down from the top of the page.
 */
#include "pdfium/drawings.h"

#include <algorithm>

#include "engine/document/caller_messages.h"
#include "pdfium/page_draw_check.h"
#include "pdfium/pdfium_handles.h"

namespace Quorvex {

namespace {

using quorvex::FPDF_PAGEOBJECT;
using quorvex::PdfiumApi;

// The values PDFium's API returns for a path object's type and for each segment type.
constexpr int kPageObjectPath = 2;
constexpr int kSegmentLineTo = 0;
constexpr int kSegmentBezierTo = 1;
constexpr int kSegmentMoveTo = 2;

std::once_flag drawings_started;

// Collects an outline, joining PDFium's three curve-to segments into one item.
class OutlineBuilder {
 public:
  explicit OutlineBuilder(float page_height) : page_height_(page_height) {}

  // A curve arrives as three bezier segments; their points gather in pending_ and become one
  // kind-3 item on the third, control points first. Any other segment drops a partly gathered
  // curve. A closing segment adds a kind-4 item after its own point. With page height 792, a y of
  // 700 becomes 92.
  void add(int type, float x, float y, bool closes) {
    const float top_down_y = page_height_ - y;
    if (type == kSegmentBezierTo) {
      pending_[pending_count_ * 2] = x;
      pending_[pending_count_ * 2 + 1] = top_down_y;
      if (++pending_count_ == 3) {
        items_.push_back({3, pending_});
        pending_count_ = 0;
      }
    } else {
      pending_count_ = 0;
      // Segment types other than line or move add no item, but still reset a pending curve.
      if (type == kSegmentLineTo || type == kSegmentMoveTo) {
        items_.push_back({type == kSegmentLineTo ? 1 : 0, {x, top_down_y, 0, 0, 0, 0}});
      }
    }
    if (closes) {
      items_.push_back({4, {}});
      pending_count_ = 0;
    }
  }

  // Called once, after every segment has been added.
  std::vector<DrawingItem> take() { return std::move(items_); }

 private:
  float page_height_;
  std::vector<DrawingItem> items_;
  std::array<float, 6> pending_{};
  int pending_count_ = 0;
};

std::vector<DrawingItem> read_outline(const PdfiumApi& api, FPDF_PAGEOBJECT object, float page_height) {
  OutlineBuilder outline(page_height);
  const int count = api.FPDFPath_CountSegments(object);
  for (int j = 0; j < count; ++j) {
    quorvex::FPDF_PATHSEGMENT segment = api.FPDFPath_GetPathSegment(object, j);
    float x = 0;
    float y = 0;
    if (segment == nullptr || !api.FPDFPathSegment_GetPoint(segment, &x, &y)) {
      continue;
    }
    outline.add(api.FPDFPathSegment_GetType(segment), x, y, api.FPDFPathSegment_GetClose(segment) != 0);
  }
  return outline.take();
}

using ColorGetter = quorvex::FPDF_BOOL (*)(FPDF_PAGEOBJECT, unsigned int*, unsigned int*, unsigned int*,
                                           unsigned int*);

// The colour when the call succeeds and it is not fully transparent.
bool read_color(ColorGetter getter, FPDF_PAGEOBJECT object, DrawingColor& color) {
  unsigned int r = 0, g = 0, b = 0, a = 0;
  // A zero alpha counts as no colour, so that path gets no record of this kind. Each component is
  // scaled to 0..1, so 128 becomes about 0.502.
  if (!getter(object, &r, &g, &b, &a) || a == 0) {
    return false;
  }
  color.components = {r / 255.0f, g / 255.0f, b / 255.0f};
  color.alpha = a / 255.0f;
  return true;
}

// Cap and join values other than 1 or 2 become 0.
int round_or_projecting(int value) { return value == 1 || value == 2 ? value : 0; }

StrokeStyle read_stroke_style(const PdfiumApi& api, FPDF_PAGEOBJECT object) {
  StrokeStyle style;
  // When a getter fails, the width falls back to 1 and the phase to 0.
  if (!api.FPDFPageObj_GetStrokeWidth(object, &style.line_width)) {
    style.line_width = 1.0f;
  }
  const int cap = round_or_projecting(api.FPDFPageObj_GetLineCap(object));
  style.start_cap = style.dash_cap = style.end_cap = cap;
  style.line_join = round_or_projecting(api.FPDFPageObj_GetLineJoin(object));
  if (!api.FPDFPageObj_GetDashPhase(object, &style.dash_phase)) {
    style.dash_phase = 0.0f;
  }
  const int dash_count = api.FPDFPageObj_GetDashCount(object);
  if (dash_count > 0) {
    style.dashes.resize(dash_count);
    // An array that cannot be read leaves no dashes rather than a run of zeros.
    if (!api.FPDFPageObj_GetDashArray(object, style.dashes.data(), style.dashes.size())) {
      style.dashes.clear();
    }
  }
  return style;
}

// The fill and stroke records of one path object, appended to `records`.
void add_path_records(const PdfiumApi& api, FPDF_PAGEOBJECT object, float page_height,
                      std::vector<DrawingRecord>& records) {
  float left = 0, bottom = 0, right = 0, top = 0;
  if (!api.FPDFPageObj_GetBounds(object, &left, &bottom, &right, &top)) {
    return;
  }
  DrawingRecord shape;
  // PDF bounds run bottom-up, so both y values are flipped and ordered so that top stays the
  // smaller. With height 792, bottom 100 and top 200, the box spans 592 to 692.
  shape.bbox = {left, std::min(page_height - top, page_height - bottom), right,
                std::max(page_height - top, page_height - bottom)};
  shape.items = read_outline(api, object, page_height);
  // When the matrix cannot be read, the record keeps the identity.
  quorvex::FS_MATRIX m{1, 0, 0, 1, 0, 0};
  if (api.FPDFPageObj_GetMatrix(object, &m)) {
    shape.ctm = {m.a, m.b, m.c, m.d, m.e, m.f};
  }
  int fill_mode = 0;
  quorvex::FPDF_BOOL stroked = 0;
  api.FPDFPath_GetDrawMode(object, &fill_mode, &stroked);

  DrawingColor fill;
  const bool fills = fill_mode != 0 && read_color(api.FPDFPageObj_GetFillColor, object, fill);
  DrawingColor stroke;
  const bool strokes = stroked && read_color(api.FPDFPageObj_GetStrokeColor, object, stroke);
  if (fills) {
    // When the path both fills and strokes, the fill record takes a copy, so that shape is still
    // whole for the stroke record to move.
    DrawingRecord& record = records.emplace_back(strokes ? shape : std::move(shape));
    record.type = "fill";
    record.fill = std::move(fill);
  }
  if (strokes) {
    DrawingRecord& record = records.emplace_back(std::move(shape));
    record.type = "stroke";
    record.stroke = std::move(stroke);
    record.style = read_stroke_style(api, object);
  }
}

}  // namespace

std::vector<DrawingRecord> GetDrawingsFromPdfium(quorvex::FPDF_PAGE page) {
  std::vector<DrawingRecord> records;
  const PdfiumApi* api = quorvex::pdfium_api();
  // A null page, a null pdfium_api(), or a page with no objects gives no records.
  const int count = page != nullptr && api != nullptr ? api->FPDFPage_CountObjects(page) : 0;
  if (count <= 0) {
    return records;
  }
  const float page_height = api->FPDF_GetPageHeightF(page);
  // Each object adds at most two records; most add none or one.
  records.reserve(count);
  for (int i = 0; i < count; ++i) {
    FPDF_PAGEOBJECT object = api->FPDFPage_GetObject(page, i);
    if (object != nullptr && api->FPDFPageObj_GetType(object) == kPageObjectPath) {
      add_path_records(*api, object, page_height, records);
    }
  }
  return records;
}

PageDrawings GetPageDrawings(const std::string& path, quorvex::SourceBytes bytes, int page_index) {
  const PdfiumApi& api = *quorvex::pdfium_api();
  quorvex::ScopedDocument document = quorvex::open_document_source(path, bytes);
  if (!document) {
    return {};
  }
  if (page_index < 0 || page_index >= api.FPDF_GetPageCount(document.get())) {
    return {{}, QvExtract::kPageIndexOutOfRange};
  }
  // The check runs before FPDF_LoadPage, so PDFium never loads a page it refuses.
  if (std::string refusal = quorvex::page_draw_refusal(document.get(), page_index); !refusal.empty()) {
    return {{}, std::move(refusal)};
  }
  quorvex::ScopedPage page(api.FPDF_LoadPage(document.get(), page_index));
  // A page PDFium cannot load gives no records and no error.
  return {page ? GetDrawingsFromPdfium(page.get()) : std::vector<DrawingRecord>{}, {}};
}

// drawings_started limits this start to once per process for the drawing list.
bool init_pdfium_for_drawings() { return quorvex::start_pdfium_once(drawings_started); }

}  // namespace Quorvex
