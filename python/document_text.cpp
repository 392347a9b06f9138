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
#include "python/without_interpreter_lock.h"

namespace py = pybind11;

namespace {

// The page is extracted without the interpreter lock; it is taken back before any Python
// object is made and before an error reaches Python.
QvExtract::QvExtractedPage extract_released(const PyQvDocument& self, int page_index) {
  return quorvex::without_interpreter_lock([&] { return QvExtract::extract_page(self.doc, page_index); });
}

// Floats widen exactly: Python sees the single-precision value.
template <size_t N>
py::tuple floats(const std::array<float, N>& values) {
  py::tuple tuple(N);
  for (size_t i = 0; i < N; ++i) {
    const auto at = static_cast<Py_ssize_t>(i);
    PyTuple_SET_ITEM(tuple.ptr(), at, py::float_(static_cast<double>(values[i])).release().ptr());
  }
  return tuple;
}

// Fills a slot of a new list, which takes the reference.
void fill(const py::list& list, size_t i, py::object value) {
  PyList_SET_ITEM(list.ptr(), static_cast<Py_ssize_t>(i), value.release().ptr());
}

// Stores straight into the dictionary: an item accessor costs a generic lookup per key,
// thousands of times a page.
void put(const py::dict& dict, const py::str& key, const py::handle& value) {
  if (PyDict_SetItem(dict.ptr(), key.ptr(), value.ptr()) != 0) throw py::error_already_set();
}

// The dictionary keys, made and interned once: a key made per dictionary would be hashed
// anew for every character. Never freed, so none outlives the interpreter's teardown.
struct TextKeys {
  py::str page_num{"page_num"}, width{"width"}, height{"height"}, blocks{"blocks"}, type{"type"}, bbox{"bbox"},
      lines{"lines"}, wmode{"wmode"}, dir{"dir"}, spans{"spans"}, text{"text"}, origin{"origin"}, font{"font"},
      size{"size"}, ascender{"ascender"}, descender{"descender"}, color{"color"}, flags{"flags"}, chars{"chars"},
      c{"c"}, u{"u"}, bidi{"bidi"}, block_no{"block_no"};
  TextKeys() {
    for (py::str* key : {&page_num, &width, &height, &blocks, &type, &bbox, &lines, &wmode, &dir, &spans, &text,
                         &origin, &font, &size, &ascender, &descender, &color, &flags, &chars, &c, &u, &bidi,
                         &block_no})
      PyUnicode_InternInPlace(&key->ptr());
  }
};

const TextKeys& keys() {
  static const TextKeys* const made = new TextKeys();
  return *made;
}

// A page tree holds thousands of containers, none of them in a cycle: the cyclic collector
// would walk the growing tree again and again while it is built.
class CollectorPause {
 public:
  CollectorPause() : was_enabled(PyGC_Disable() == 1) {}
  ~CollectorPause() {
    if (was_enabled) PyGC_Enable();
  }
  CollectorPause(const CollectorPause&) = delete;
  CollectorPause& operator=(const CollectorPause&) = delete;

 private:
  bool was_enabled;
};

// A dictionary sized for its keys from the start: the character and span dictionaries
// would otherwise outgrow their first table and be rebuilt, one per character.
py::dict presized_dict(Py_ssize_t keys) {
  PyObject* dict = _PyDict_NewPresized(keys);
  if (dict == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::dict>(dict);
}

py::dict char_dict(const QvExtract::QvTreeChar& ch, const py::int_& wmode, const py::int_& flags) {
  const TextKeys& k = keys();
  std::string c;
  QvExtract::encode_output_code_point(c, ch.code_point, QvExtract::QvOutputForm::character);
  py::dict out = presized_dict(7);
  put(out, k.c, py::str(c));
  put(out, k.u, py::int_(ch.code_point));
  put(out, k.origin, floats(ch.origin));
  put(out, k.bbox, floats(ch.bbox));
  put(out, k.bidi, py::int_(ch.bidi));
  put(out, k.wmode, wmode);
  put(out, k.flags, flags);
  return out;
}

py::dict span_dict(const QvExtract::QvTreeSpan& span, bool with_chars) {
  const TextKeys& k = keys();
  const py::int_ flags(span.flags);
  py::dict out = presized_dict(10);
  put(out, k.text, py::str(span.text));
  put(out, k.bbox, floats(span.bbox));
  put(out, k.origin, floats(span.origin));
  out[k.font] = py::str(span.font.c_str());  // up to the first NUL
  put(out, k.size, py::float_(static_cast<double>(span.size)));
  put(out, k.ascender, py::float_(static_cast<double>(span.ascender)));
  put(out, k.descender, py::float_(static_cast<double>(span.descender)));
  put(out, k.color, py::int_(span.color));
  put(out, k.flags, flags);
  if (with_chars) {
    const py::int_ wmode(span.wmode);
    py::list chars(span.chars.size());
    for (size_t i = 0; i < span.chars.size(); ++i) fill(chars, i, char_dict(span.chars[i], wmode, flags));
    put(out, k.chars, chars);
  }
  return out;
}

py::dict line_dict(const QvExtract::QvTreeLine& line, bool with_chars) {
  const TextKeys& k = keys();
  py::dict out;
  put(out, k.bbox, floats(line.bbox));
  put(out, k.wmode, py::int_(line.wmode));
  put(out, k.dir, floats(line.dir));
  py::list spans(line.spans.size());
  for (size_t i = 0; i < line.spans.size(); ++i) fill(spans, i, span_dict(line.spans[i], with_chars));
  put(out, k.spans, spans);
  return out;
}

py::dict page_dict(const QvExtract::QvPageTree& tree, bool with_chars) {
  const TextKeys& k = keys();
  const CollectorPause pause;
  py::dict page;
  put(page, k.page_num, py::int_(tree.page_num));
  put(page, k.width, py::float_(static_cast<double>(tree.width)));
  put(page, k.height, py::float_(static_cast<double>(tree.height)));
  py::list blocks(tree.blocks.size());
  for (size_t b = 0; b < tree.blocks.size(); ++b) {
    const QvExtract::QvTreeBlock& block = tree.blocks[b];
    py::dict out;
    put(out, k.type, py::int_(block.type));
    put(out, k.bbox, floats(block.bbox));
    py::list lines(block.lines.size());
    for (size_t i = 0; i < block.lines.size(); ++i) fill(lines, i, line_dict(block.lines[i], with_chars));
    put(out, k.lines, lines);
    fill(blocks, b, std::move(out));
  }
  put(page, k.blocks, blocks);
  return page;
}

py::object page_dict_of(const PyQvDocument& self, int page_index, bool with_chars, bool sort) {
  const QvExtract::QvExtractedPage page = extract_released(self, page_index);
  return page_dict(QvExtract::build_page_tree(page, page_index, with_chars, sort), with_chars);
}

}  // namespace

std::string py_document_get_text_plain(PyQvDocument& self, int page_index, bool sort) {
  return quorvex::without_interpreter_lock(
      [&] { return QvExtract::page_plain_text(QvExtract::extract_page(self.doc, page_index), sort); });
}

py::object py_document_get_dict(PyQvDocument& self, int page_index, bool sort) {
  return page_dict_of(self, page_index, false, sort);
}

py::object py_document_get_rawdict(PyQvDocument& self, int page_index, bool sort) {
  return page_dict_of(self, page_index, true, sort);
}

py::object py_document_get_blocks(PyQvDocument& self, int page_index, bool sort) {
  const QvExtract::QvExtractedPage page = extract_released(self, page_index);
  const TextKeys& k = keys();
  py::list list;
  for (const QvExtract::QvBlockListEntry& entry : QvExtract::page_block_list(page, sort)) {
    py::dict block;
    put(block, k.bbox, floats(entry.bbox));
    put(block, k.text, py::str(entry.text));
    put(block, k.block_no, py::int_(entry.block_no));
    put(block, k.type, py::int_(entry.type));
    list.append(block);
  }
  return list;
}

std::string py_document_extract_text(PyQvDocument& self, int page_index) {
  return QvExtract::QvTextExtractor().get_text(QvExtract::extract_page(self.doc, page_index).page);
}

std::string py_document_get_all_text(PyQvDocument& self) {
  const std::shared_ptr<QvExtract::QvPdfDocument> doc = self.doc;  // outlives the workers
  return quorvex::without_interpreter_lock([&] { return QvExtract::document_plain_text(doc); });
}

std::string py_document_get_json(PyQvDocument& self, int page_index, bool include_chars, bool sort) {
  const QvExtract::QvExtractedPage page = extract_released(self, page_index);
  return QvExtract::page_json(page, page_index, include_chars, sort);
}

std::string py_document_get_all_dicts_json(PyQvDocument& self, bool include_chars, bool sort) {
  const std::shared_ptr<QvExtract::QvPdfDocument> doc = self.doc;  // outlives the workers
  return quorvex::without_interpreter_lock([&] { return QvExtract::document_json(doc, include_chars, sort); });
}
