// Text methods of a Document: engine text turned into Python strings, dicts and lists.

#include "python/document_text.h"

#include <array>
#include <cstddef>

#include <nlohmann/json.hpp>

#include "engine/text/block_list.h"
#include "engine/text/output_code_point.h"
#include "engine/text/page_extraction.h"
#include "engine/text/page_json.h"
#include "engine/text/page_plain_text.h"
#include "engine/text/page_tree.h"
#include "engine/text/text_extractor.h"

namespace py = pybind11;

namespace {

// The page is extracted without the interpreter lock; it is taken back before any Python
// object is made and before an error reaches Python.
QvExtract::QvExtractedPage extract_released(const PyQvDocument& self, int page_index) {
  py::gil_scoped_release release;
  return QvExtract::extract_page(self.doc, page_index);
}

// Floats widen exactly: Python sees the single-precision value.
template <size_t N>
py::tuple floats(const std::array<float, N>& values) {
  py::tuple tuple(N);
  for (size_t i = 0; i < N; ++i) tuple[i] = py::float_(static_cast<double>(values[i]));
  return tuple;
}

py::dict char_dict(const QvExtract::QvTreeChar& ch, const QvExtract::QvTreeSpan& span, const py::int_& flags) {
  std::string c;
  QvExtract::encode_output_code_point(c, ch.code_point, QvExtract::QvOutputForm::character);
  py::dict out;
  out["c"] = py::str(c);
  out["u"] = py::int_(ch.code_point);
  out["origin"] = floats(ch.origin);
  out["bbox"] = floats(ch.bbox);
  out["bidi"] = py::int_(ch.bidi);
  out["wmode"] = py::int_(span.wmode);
  out["flags"] = flags;
  return out;
}

py::dict span_dict(const QvExtract::QvTreeSpan& span, bool with_chars) {
  const py::int_ flags(span.flags);
  py::dict out;
  out["text"] = py::str(span.text);
  out["bbox"] = floats(span.bbox);
  out["origin"] = floats(span.origin);
  out["font"] = py::str(span.font.c_str());  // up to the first NUL; strict UTF-8
  out["size"] = py::float_(static_cast<double>(span.size));
  out["ascender"] = py::float_(static_cast<double>(span.ascender));
  out["descender"] = py::float_(static_cast<double>(span.descender));
  out["color"] = py::int_(span.color);
  out["flags"] = flags;
  if (with_chars) {
    py::list chars;
    for (const QvExtract::QvTreeChar& ch : span.chars) chars.append(char_dict(ch, span, flags));
    out["chars"] = chars;
  }
  return out;
}

py::dict line_dict(const QvExtract::QvTreeLine& line, bool with_chars) {
  py::dict out;
  out["bbox"] = floats(line.bbox);
  out["wmode"] = py::int_(line.wmode);
  out["dir"] = floats(line.dir);
  py::list spans;
  for (const QvExtract::QvTreeSpan& span : line.spans) spans.append(span_dict(span, with_chars));
  out["spans"] = spans;
  return out;
}

py::dict page_dict(const QvExtract::QvPageTree& tree, bool with_chars) {
  py::dict page;
  page["page_num"] = py::int_(tree.page_num);
  page["width"] = py::float_(static_cast<double>(tree.width));
  page["height"] = py::float_(static_cast<double>(tree.height));
  py::list blocks;
  for (const QvExtract::QvTreeBlock& block : tree.blocks) {
    py::dict out;
    out["type"] = py::int_(block.type);
    out["bbox"] = floats(block.bbox);
    py::list lines;
    for (const QvExtract::QvTreeLine& line : block.lines) lines.append(line_dict(line, with_chars));
    out["lines"] = lines;
    blocks.append(out);
  }
  page["blocks"] = blocks;
  return page;
}

py::object page_dict_of(const PyQvDocument& self, int page_index, bool with_chars, bool sort) {
  const QvExtract::QvExtractedPage page = extract_released(self, page_index);
  return page_dict(QvExtract::build_page_tree(page, page_index, with_chars, sort), with_chars);
}

}  // namespace

std::string py_document_get_text_plain(std::shared_ptr<QvExtract::QvPdfDocument> doc, int page_index, bool sort) {
  return QvExtract::page_plain_text(QvExtract::extract_page(doc, page_index), sort);
}

py::object py_document_get_dict(PyQvDocument& self, int page_index, bool sort) {
  return page_dict_of(self, page_index, false, sort);
}

py::object py_document_get_rawdict(PyQvDocument& self, int page_index, bool sort) {
  return page_dict_of(self, page_index, true, sort);
}

py::object py_document_get_blocks(PyQvDocument& self, int page_index, bool sort) {
  const QvExtract::QvExtractedPage page = extract_released(self, page_index);
  py::list list;
  for (const QvExtract::QvBlockListEntry& entry : QvExtract::page_block_list(page, sort)) {
    py::dict block;
    block["bbox"] = floats(entry.bbox);
    block["text"] = py::str(entry.text);
    block["block_no"] = py::int_(entry.block_no);
    block["type"] = py::int_(entry.type);
    list.append(block);
  }
  return list;
}

std::string py_document_extract_text(PyQvDocument& self, int page_index) {
  return QvExtract::QvTextExtractor().get_text(QvExtract::extract_page(self.doc, page_index).page);
}

std::string py_document_get_all_text(PyQvDocument& self) {
  const std::shared_ptr<QvExtract::QvPdfDocument> doc = self.doc;  // outlives the workers
  return QvExtract::document_plain_text(doc);
}

std::string py_document_get_json(PyQvDocument& self, int page_index, bool include_chars, bool sort) {
  const QvExtract::QvExtractedPage page = extract_released(self, page_index);
  return QvExtract::dump_page_json(QvExtract::build_page_json(page, page_index, include_chars, sort));
}

std::string py_document_get_all_dicts_json(PyQvDocument& self, bool include_chars, bool sort) {
  const std::shared_ptr<QvExtract::QvPdfDocument> doc = self.doc;  // outlives the workers
  return QvExtract::document_json(doc, include_chars, sort);
}
