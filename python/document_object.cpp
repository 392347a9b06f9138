// The native object behind a Python Document: constructors and small accessors.

#include <stdexcept>

#include "engine/document/document.h"
#include "engine/document/page_index.h"
#include "engine/document/page_space.h"
#include "engine/resources/page_resource_cache.h"
#include "engine/text/output_code_point.h"
#include "engine/text/top_down_mapping.h"
#include "python/bytes_like.h"
#include "python/document.h"

namespace py = pybind11;

// The path is kept, and render_page, get_drawings and text insertion pass it on. A null document
// from the engine becomes RuntimeError, so a constructed Document always has doc set.
std::unique_ptr<PyQvDocument> py_document_init_from_path(const std::string& path) {
  auto self = std::make_unique<PyQvDocument>();
  self->path = path;
  self->doc = QvExtract::QvPdfDocument::open(path);
  if (!self->doc) throw std::runtime_error("Cannot open PDF file or xref not found");
  return self;
}

std::unique_ptr<PyQvDocument> py_document_init_from_bytes(const py::buffer& bytes) {
  auto self = std::make_unique<PyQvDocument>();
  self->path = "<memory>";
  const BytesLike data(bytes);
  // The bytes are copied out of the buffer, which is released when data goes at the end of this
  // function. After that, changes to the Python object do not reach the document.
  self->doc = QvExtract::QvPdfDocument::open_from_memory(std::vector<uint8_t>(data.bytes().begin(), data.bytes().end()));
  if (!self->doc) throw std::runtime_error("Cannot open PDF from bytes or xref not found");
  return self;
}

int PyQvDocument::page_count() const { return doc->count_pages(); }

bool PyQvDocument::is_encrypted() const { return doc->is_encrypted(); }

void PyQvDocument::clear_page_cache() {
  if (doc) doc->clear_page_cache();
}

std::array<float, 4> py_document_page_rect(PyQvDocument& self, int page_index) {
  // Only a readable page index passes this check. The rectangle starts at 0,0 and takes the fused
  // width and height, so a 612 by 792 page gives [0, 0, 612, 792].
  QvExtract::check_page_index(*self.doc, page_index, QvExtract::QvPageList::kReadable);
  const QvExtract::QvPageExtent extent = QvExtract::fused_page_extent(self.doc->get_page_geometry(page_index));
  // An extent past the float range is held to the largest float, as the text outputs hold it.
  return QvExtract::finite_output(std::array<float, 4>{0, 0, extent.width, extent.height});
}

// Maps each font resource of the page to the font's own name, both in output form. Resources whose
// metrics carry an empty name are left out, and a later entry with the same output key overwrites
// an earlier one.
py::dict py_document_get_page_font_basenames(PyQvDocument& self, int page_index) {
  QvExtract::check_page_index(*self.doc, page_index, QvExtract::QvPageList::kReadable);
  py::dict names;
  QvExtract::QvPageResourceCache& cache = QvExtract::page_resource_cache(*self.doc);
  for (const auto& [resource, metrics] : cache.get_page_font_vertical_metrics_map(page_index)) {
    if (metrics.name.empty()) continue;
    names[py::str(QvExtract::output_font_name(resource))] = py::str(QvExtract::output_font_name(metrics.name));
  }
  return names;
}
