// Document.render_page and Document.get_drawings: the engine renders or reads the page
// through PDFium; these bodies convert the arguments and build the Python results.
// Both keep the interpreter lock throughout, as every PDFium call must.

#include "python/document_pdfium.h"

#include <array>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

#include <pybind11/stl.h>

#include "engine/document/document.h"
#include "pdfium/drawings.h"
#include "pdfium/page_preview.h"

namespace py = pybind11;

namespace {

py::dict color_dict(const Quorvex::DrawingColor& color) {
  py::dict result;
  result["components"] = py::cast(color.components);
  result["alpha"] = color.alpha;
  return result;
}

py::list path_list(const std::vector<Quorvex::DrawingItem>& items) {
  py::list path;
  for (const Quorvex::DrawingItem& item : items) {
    const int points = item.kind == 3 ? 3 : (item.kind == 4 ? 0 : 1);
    py::list pts;
    for (int i = 0; i < points; ++i) {
      pts.append(py::make_tuple(item.p[i * 2], item.p[i * 2 + 1]));
    }
    py::dict entry;
    entry["cmd"] = item.kind;
    entry["pts"] = std::move(pts);
    path.append(std::move(entry));
  }
  return path;
}

py::dict stroke_dict(const Quorvex::StrokeStyle& style) {
  py::dict stroke;
  stroke["line_width"] = style.line_width;
  stroke["start_cap"] = style.start_cap;
  stroke["dash_cap"] = style.dash_cap;
  stroke["end_cap"] = style.end_cap;
  stroke["line_join"] = style.line_join;
  stroke["miter_limit"] = style.miter_limit;
  stroke["dash_phase"] = style.dash_phase;
  stroke["dashes"] = py::cast(style.dashes);
  return stroke;
}

// What PDFium reads a Document from: the bytes the engine reads, never the file again, which
// may have changed since (or be another file by now).
quorvex::SourceBytes source_bytes(const PyQvDocument& self) { return self.doc->source_bytes(); }

py::dict drawing_dict(const Quorvex::DrawingRecord& record) {
  py::dict drawing;
  drawing["type"] = record.type;
  const auto& box = record.bbox;
  drawing["scissor_clip"] = py::make_tuple(box[0], box[1], box[2], box[3]);
  if (!record.fill.components.empty()) {
    drawing["fill_color"] = color_dict(record.fill);
  }
  if (!record.stroke.components.empty()) {
    drawing["stroke_color"] = color_dict(record.stroke);
  }
  const auto& m = record.ctm;
  drawing["ctm"] = py::make_tuple(m[0], m[1], m[2], m[3], m[4], m[5]);
  drawing["path"] = path_list(record.items);
  if (record.type == "stroke") {
    drawing["stroke"] = stroke_dict(record.style);
  }
  return drawing;
}

}  // namespace

py::dict py_document_render_page(PyQvDocument& self, int page_index, float scale, const py::object& clip) {
  if (const char* error = quorvex::RenderScaleError(scale)) {
    throw std::runtime_error(error);
  }
  std::optional<std::array<float, 4>> clip_rect;
  if (!clip.is_none()) {
    try {
      clip_rect = clip.cast<std::array<float, 4>>();
    } catch (const py::cast_error&) {
      throw std::runtime_error("clip must be None or a sequence of four numbers");
    }
  }
  // The samples are rendered straight into the bytes object that is returned.
  py::object samples;
  int width = 0;
  int height = 0;
  const auto into_bytes = [&](int w, int h) -> uint8_t* {
    width = w;
    height = h;
    samples = py::reinterpret_steal<py::object>(PyBytes_FromStringAndSize(nullptr, Py_ssize_t{w} * 4 * h));
    return samples ? reinterpret_cast<uint8_t*>(PyBytes_AS_STRING(samples.ptr())) : nullptr;
  };
  std::string error;
  if (!quorvex::RenderPdfPagePreviewTo(self.path, source_bytes(self), page_index, scale, clip_rect, into_bytes, &error,
                                       false)) {
    if (PyErr_Occurred()) {  // the bytes object could not be made
      PyErr_Clear();
      throw std::runtime_error("Could not allocate bytes object!");
    }
    throw std::runtime_error("render_page_to_bytes failed: " + error);
  }
  py::dict result;
  result["width"] = width;
  result["height"] = height;
  result["channels"] = 4;
  result["stride"] = width * 4;
  result["samples"] = std::move(samples);
  return result;
}

void register_pdfium_failures() {
  py::register_local_exception_translator([](std::exception_ptr failure) {
    // The C++ library holds no foreign exception: it is caught as an empty pointer.
    if (failure) std::rethrow_exception(failure);  // translated as usual
    PyErr_SetString(PyExc_MemoryError, "PDFium ran out of memory");
  });
}

py::list py_document_get_drawings(PyQvDocument& self, int page_index) {
  if (!Quorvex::init_pdfium_for_drawings()) {
    throw std::runtime_error(quorvex::pdfium_load_error());
  }
  const Quorvex::PageDrawings drawings = Quorvex::GetPageDrawings(self.path, source_bytes(self), page_index);
  if (!drawings.error.empty()) {
    throw std::runtime_error(drawings.error);
  }
  py::list list;
  for (const Quorvex::DrawingRecord& record : drawings.records) {
    list.append(drawing_dict(record));
  }
  return list;
}
