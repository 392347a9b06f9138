// Text methods of a Document: engine text turned into Python strings, dicts and lists.

#include "python/document_text.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "engine/text/block_list.h"
#include "engine/text/output_code_point.h"
#include "engine/text/page_extraction.h"
#include "engine/text/page_json.h"
#include "engine/text/page_plain_text.h"
#include "engine/text/page_tree.h"
#include "engine/text/text_extractor.h"
#include "python/document_text_pool.h"
#include "python/without_interpreter_lock.h"

namespace py = pybind11;

namespace {

// The page is extracted without the interpreter lock; it is taken back before any Python
// object is made and before an error reaches Python.
QvExtract::QvExtractedPage extract_released(const PyQvDocument& self, int page_index) {
  return quorvex::without_interpreter_lock([&] { return QvExtract::extract_page(self.doc, page_index); });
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

// The Python objects of one page's values that repeat from character to character, each made
// once: a line's characters share their top, bottom and baseline, and neighbours share an
// edge, so a float is taken from a small table of the values made last when it is there;
// a code point's text and number are made at its first character. Holds a reference to
// each object it hands out more than once.
class PageObjects {
 public:
  PageObjects() = default;
  PageObjects(const PageObjects&) = delete;
  PageObjects& operator=(const PageObjects&) = delete;
  ~PageObjects() {
    for (const RecentFloat& recent : recent_floats) Py_XDECREF(recent.object);
  }

  // A new reference to a float of the value (floats widen exactly: Python sees the
  // single-precision value).
  PyObject* number(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    RecentFloat& recent = recent_floats[(bits ^ (bits >> 13)) % kRecentFloats];
    if (recent.object == nullptr || recent.bits != bits) {
      PyObject* made = PyFloat_FromDouble(static_cast<double>(value));
      if (made == nullptr) throw py::error_already_set();
      Py_XDECREF(recent.object);
      recent = {bits, made};
    }
    Py_INCREF(recent.object);
    return recent.object;
  }

  template <size_t N>
  py::tuple floats(const std::array<float, N>& values) {
    PyObject* tuple = PyTuple_New(static_cast<Py_ssize_t>(N));
    if (tuple == nullptr) throw py::error_already_set();
    py::tuple owned = py::reinterpret_steal<py::tuple>(tuple);
    for (size_t i = 0; i < N; ++i) PyTuple_SET_ITEM(tuple, static_cast<Py_ssize_t>(i), number(values[i]));
    return owned;
  }

  // A new character dictionary holding its keys in order, each value None: copying a
  // dictionary of that shape and setting its values is quicker than inserting the keys.
  py::dict char_dict_shape() {
    if (!char_shape) {
      const TextKeys& k = keys();
      char_shape = presized_dict(7);
      for (const py::str* key : {&k.c, &k.u, &k.origin, &k.bbox, &k.bidi, &k.wmode, &k.flags})
        put(*char_shape, *key, py::none());
    }
    PyObject* copy = PyDict_Copy(char_shape->ptr());
    if (copy == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::dict>(copy);
  }

  // The character's "c" text and "u" number.
  struct CodePoint {
    py::str text;
    py::int_ number;
  };
  const CodePoint& code_point(int32_t code_point) {
    auto [it, added] = code_points.try_emplace(code_point);
    if (added) {
      std::string c;
      QvExtract::encode_output_code_point(c, code_point, QvExtract::QvOutputForm::character);
      it->second = {py::str(c), py::int_(code_point)};
    }
    return it->second;
  }

 private:
  static constexpr size_t kRecentFloats = 64;
  struct RecentFloat {
    uint32_t bits = 0;
    PyObject* object = nullptr;
  };
  std::array<RecentFloat, kRecentFloats> recent_floats{};
  std::unordered_map<int32_t, CodePoint> code_points;
  std::optional<py::dict> char_shape;
};

py::dict char_dict(PageObjects& objects, const QvExtract::QvTreeChar& ch, const py::int_& wmode,
                   const py::int_& flags) {
  const TextKeys& k = keys();
  const PageObjects::CodePoint& code_point = objects.code_point(ch.code_point);
  py::dict out = objects.char_dict_shape();
  put(out, k.c, code_point.text);
  put(out, k.u, code_point.number);
  put(out, k.origin, objects.floats(ch.origin));
  put(out, k.bbox, objects.floats(ch.bbox));
  put(out, k.bidi, py::int_(ch.bidi));
  put(out, k.wmode, wmode);
  put(out, k.flags, flags);
  return out;
}

py::dict span_dict(PageObjects& objects, const QvExtract::QvTreeSpan& span, bool with_chars) {
  const TextKeys& k = keys();
  const py::int_ flags(span.flags);
  py::dict out = presized_dict(10);
  put(out, k.text, py::str(span.text));
  put(out, k.bbox, objects.floats(span.bbox));
  put(out, k.origin, objects.floats(span.origin));
  out[k.font] = py::str(span.font.c_str());  // up to the first NUL
  put(out, k.size, py::float_(static_cast<double>(span.size)));
  put(out, k.ascender, py::float_(static_cast<double>(span.ascender)));
  put(out, k.descender, py::float_(static_cast<double>(span.descender)));
  put(out, k.color, py::int_(span.color));
  put(out, k.flags, flags);
  if (with_chars) {
    const py::int_ wmode(span.wmode);
    py::list chars(span.chars.size());
    for (size_t i = 0; i < span.chars.size(); ++i) fill(chars, i, char_dict(objects, span.chars[i], wmode, flags));
    put(out, k.chars, chars);
  }
  return out;
}

py::dict line_dict(PageObjects& objects, const QvExtract::QvTreeLine& line, bool with_chars) {
  const TextKeys& k = keys();
  py::dict out;
  put(out, k.bbox, objects.floats(line.bbox));
  put(out, k.wmode, py::int_(line.wmode));
  put(out, k.dir, objects.floats(line.dir));
  py::list spans(line.spans.size());
  for (size_t i = 0; i < line.spans.size(); ++i) fill(spans, i, span_dict(objects, line.spans[i], with_chars));
  put(out, k.spans, spans);
  return out;
}

py::dict page_dict(const QvExtract::QvPageTree& tree, bool with_chars) {
  const TextKeys& k = keys();
  const CollectorPause pause;
  PageObjects objects;
  py::dict page;
  put(page, k.page_num, py::int_(tree.page_num));
  put(page, k.width, py::float_(static_cast<double>(tree.width)));
  put(page, k.height, py::float_(static_cast<double>(tree.height)));
  py::list blocks(tree.blocks.size());
  for (size_t b = 0; b < tree.blocks.size(); ++b) {
    const QvExtract::QvTreeBlock& block = tree.blocks[b];
    py::dict out;
    put(out, k.type, py::int_(block.type));
    put(out, k.bbox, objects.floats(block.bbox));
    py::list lines(block.lines.size());
    for (size_t i = 0; i < block.lines.size(); ++i) fill(lines, i, line_dict(objects, block.lines[i], with_chars));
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
  PageObjects objects;
  py::list list;
  for (const QvExtract::QvBlockListEntry& entry : QvExtract::page_block_list(page, sort)) {
    py::dict block;
    put(block, k.bbox, objects.floats(entry.bbox));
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

py::str py_document_get_all_text(PyQvDocument& self) {
  return paged_text_str(self.doc, QvExtract::document_plain_text_pages(self.doc));
}

std::string py_document_get_json(PyQvDocument& self, int page_index, bool include_chars, bool sort) {
  const QvExtract::QvExtractedPage page = extract_released(self, page_index);
  return QvExtract::page_json(page, page_index, include_chars, sort);
}

py::str py_document_get_all_dicts_json(PyQvDocument& self, bool include_chars, bool sort) {
  return paged_text_str(self.doc, QvExtract::document_json_pages(self.doc, include_chars, sort));
}
