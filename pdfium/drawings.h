#pragma once
// The vector paths of a page as PDFium reads them: one record per fill and per stroke.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pdfium/pdfium_handles.h"
#include "pdfium/pdfium_library.h"

namespace Quorvex {

// One element of an outline. kind: 0 move to, 1 line to, 3 curve to, 4 close path.
// p holds up to three points x y (a curve's two control points, then its end);
// y is measured down from the top of the page; unused values are 0.
struct DrawingItem {
  int kind = 0;
  std::array<float, 6> p{};
};

struct DrawingColor {
  std::vector<float> components;  // empty, or R G B in 0..1
  float alpha = 1.0f;
};

struct StrokeStyle {
  float line_width = 1.0f;
  int start_cap = 0;
  int dash_cap = 0;
  int end_cap = 0;
  int line_join = 0;
  float miter_limit = 10.0f;
  float dash_phase = 0.0f;
  std::vector<float> dashes;
};

struct DrawingRecord {
  std::string type;  // "fill" or "stroke"
  std::vector<DrawingItem> items;
  std::array<float, 6> ctm{1, 0, 0, 1, 0, 0};
  DrawingColor fill;
  DrawingColor stroke;
  StrokeStyle style;
  std::array<float, 4> bbox{};  // left, top, right, bottom, y measured down from the top
};

// The records of the page's own filled or stroked path objects, in page-object order.
std::vector<DrawingRecord> GetDrawingsFromPdfium(quorvex::FPDF_PAGE page);

// A page's drawings, or why the page was refused.
struct PageDrawings {
  std::vector<DrawingRecord> records;
  // "page_index out of range" for an index outside the pages PDFium reads, or why PDFium
  // must not load the page (page_draw_check.h); empty otherwise.
  std::string error;
};

// Opens the PDF (the bytes when given, else the file at `path`) and lists the page's
// drawings; none when the document or page cannot be read. PDFium must have been started.
PageDrawings GetPageDrawings(const std::string& path, quorvex::SourceBytes bytes, int page_index);

// Starts PDFium once per process for the drawing list; false when it cannot be loaded.
bool init_pdfium_for_drawings();

}  // namespace Quorvex
