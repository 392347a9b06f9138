#pragma once
// The native object behind a Python Document, its constructors and small accessors.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <pybind11/pybind11.h>

#include "python/constructed_caster.h"

namespace QvExtract {
class QvPdfDocument;
}

struct PyQvDocument {
  std::string path;  // "<memory>" for a document made from bytes
  // Holds the bytes it was opened from (a file's as they were then), which PDFium reads too.
  std::shared_ptr<QvExtract::QvPdfDocument> doc;

  int page_count() const;
  bool is_encrypted() const;
  void clear_page_cache();
};

// From any bytes-like object (PDF data, never a path).
std::unique_ptr<PyQvDocument> py_document_init_from_bytes(const pybind11::buffer& bytes);
std::unique_ptr<PyQvDocument> py_document_init_from_path(const std::string& path);
std::array<float, 4> py_document_page_rect(PyQvDocument& self, int page_index);
pybind11::dict py_document_get_page_font_basenames(PyQvDocument& self, int page_index);

void register_document(pybind11::module_& m);

template <>
class pybind11::detail::type_caster<PyQvDocument> : public quorvex::constructed_caster<PyQvDocument> {};
