// The native object behind a Python Document: constructors and small accessors.

#include <cmath>
#include <stdexcept>

#include "engine/document/document.h"
#include "engine/text/output_code_point.h"
#include "engine/text/page_space.h"
#include "engine/text/top_down_mapping.h"
#include "python/document.h"

namespace py = pybind11;

namespace {

using QvExtract::QvPageGeometry;
using QvExtract::Rect;

constexpr const char* kPageOutOfRange = "page_index out of range";

// The page matrix of the snapped rotation, flipped so that y grows downward: each
// coordinate one fused multiply-add of the x term onto the rounded y product.
struct PageMatrix {
  float s = 0;
  float c = 1;
  float x(float px, float py) const { return std::fmaf(c, px, -(s * py)); }
  float y(float px, float py) const { return std::fmaf(-s, px, -(c * py)); }
};

// Width and height of the CropBox in the top-down page space.
std::array<float, 4> top_down_rect(const QvPageGeometry& g) {
  const Rect v = QvExtract::visible_page_box(g);
  const QvExtract::QvRotationSinCos rotation = QvExtract::rotation_sin_cos(QvExtract::snapped_rotation(g.rotate));
  const PageMatrix m{rotation.sin, rotation.cos};
  float tx = INFINITY, ty = INFINITY;
  for (const auto& [px, py] : QvExtract::box_corners(v)) {
    tx = std::min(tx, m.x(px, py));
    ty = std::min(ty, m.y(px, py));
  }
  tx = 0 - tx;
  ty = 0 - ty;
  float min_x = INFINITY, max_x = -INFINITY, min_y = INFINITY, max_y = -INFINITY;
  for (const auto& [px, py] : QvExtract::box_corners(g.crop_box)) {
    const float x = m.x(px, py) + tx, y = m.y(px, py) + ty;
    min_x = std::min(min_x, x);
    max_x = std::max(max_x, x);
    min_y = std::min(min_y, y);
    max_y = std::max(max_y, y);
  }
  const float width = max_x - min_x, height = max_y - min_y;
  return {0, 0, width > 0 ? width : 0, height > 0 ? height : 0};
}

}  // namespace

std::unique_ptr<PyQvDocument> py_document_init_from_path(const std::string& path) {
  auto self = std::make_unique<PyQvDocument>();
  self->path = path;
  self->doc = QvExtract::QvPdfDocument::open(path);
  if (!self->doc) throw std::runtime_error("Cannot open PDF file or xref not found");
  return self;
}

std::unique_ptr<PyQvDocument> py_document_init_from_bytes(const py::bytes& bytes) {
  auto self = std::make_unique<PyQvDocument>();
  self->path = "<memory>";
  self->from_bytes = true;
  char* buffer = nullptr;
  Py_ssize_t length = 0;
  if (PyBytes_AsStringAndSize(bytes.ptr(), &buffer, &length) != 0) throw py::error_already_set();
  self->data.assign(buffer, buffer + length);
  self->doc = QvExtract::QvPdfDocument::open_from_memory(self->data);
  if (!self->doc) throw std::runtime_error("Cannot open PDF from bytes or xref not found");
  return self;
}

int PyQvDocument::page_count() const { return doc->count_pages(); }

bool PyQvDocument::is_encrypted() const { return doc->is_encrypted(); }

void PyQvDocument::clear_page_cache() {
  if (doc) doc->clear_page_cache();
}

std::array<float, 4> py_document_page_rect(PyQvDocument& self, int page_index) {
  if (page_index < 0 || page_index >= self.doc->count_pages()) throw std::runtime_error(kPageOutOfRange);
  // An extent past the float range is held to the largest float, as the text outputs hold it.
  return QvExtract::finite_output(top_down_rect(self.doc->get_page_geometry(page_index)));
}

py::dict py_document_get_page_font_basenames(PyQvDocument& self, int page_index) {
  if (page_index < 0 || page_index >= self.doc->count_pages()) throw std::runtime_error(kPageOutOfRange);
  py::dict names;
  for (const auto& [resource, metrics] : self.doc->get_page_font_vertical_metrics_map(page_index)) {
    if (metrics.name.empty()) continue;
    names[py::str(QvExtract::output_font_name(resource))] = py::str(QvExtract::output_font_name(metrics.name));
  }
  return names;
}
