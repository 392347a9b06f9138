// Text methods of a Document: engine text turned into Python strings, dicts and lists.

#include "python/document_text.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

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

// As put, for a new reference made by the caller, which the dictionary takes over.
void put_new(const py::dict& dict, const py::str& key, PyObject* value) {
  if (value == nullptr) throw py::error_already_set();
  const int failed = PyDict_SetItem(dict.ptr(), key.ptr(), value);
  Py_DECREF(value);
  if (failed != 0) throw py::error_already_set();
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

// A dictionary holding its keys in output order, each value None: copying it and setting
// the values is quicker than inserting the keys into a new dictionary, which would also
// outgrow its first table on the way.
class DictShape {
 public:
  DictShape(std::initializer_list<const py::str*> names) {
    for (const py::str* name : names) put(shape, *name, py::none());
  }
  py::dict make() const {
    PyObject* copy = PyDict_Copy(shape.ptr());
    if (copy == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::dict>(copy);
  }

 private:
  py::dict shape;
};

// One shape for each kind of dictionary of the page tree. Never freed, like the keys.
struct TreeShapes {
  const TextKeys& k = keys();
  DictShape block{&k.type, &k.bbox, &k.lines};
  DictShape line{&k.bbox, &k.wmode, &k.dir, &k.spans};
  DictShape span{&k.text, &k.bbox, &k.origin, &k.font, &k.size, &k.ascender, &k.descender, &k.color, &k.flags};
  DictShape span_with_chars{&k.text,      &k.bbox,  &k.origin, &k.font,  &k.size, &k.ascender,
                            &k.descender, &k.color, &k.flags,  &k.chars};
  DictShape character{&k.c, &k.u, &k.origin, &k.bbox, &k.bidi, &k.wmode, &k.flags};
};

const TreeShapes& shapes() {
  static const TreeShapes* const made = new TreeShapes();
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

// A small table of the objects made last for one kind of value, looked up by the value's
// bits: a line's characters share their top, bottom and baseline, neighbours share an edge,
// and spans repeat their size, colour and font metrics. Holds a reference to each object.
template <typename Value>
class RecentObjects {
 public:
  RecentObjects() = default;
  RecentObjects(const RecentObjects&) = delete;
  RecentObjects& operator=(const RecentObjects&) = delete;
  ~RecentObjects() {
    for (const Slot& slot : slots) Py_XDECREF(slot.object);
  }

  // A new reference to the object for `value`, made by `make` when the table lacks it.
  template <typename Make>
  PyObject* get(Value value, Make make) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    Slot& slot = slots[(bits ^ (bits >> 13)) % kSlots];
    if (slot.object == nullptr || slot.bits != bits) {
      PyObject* made = make(value);
      if (made == nullptr) throw py::error_already_set();
      Py_XDECREF(slot.object);
      slot = {bits, made};
    }
    Py_INCREF(slot.object);
    return slot.object;
  }

 private:
  static_assert(sizeof(Value) == sizeof(uint32_t));
  static constexpr size_t kSlots = 64;
  struct Slot {
    uint32_t bits = 0;
    PyObject* object = nullptr;
  };
  std::array<Slot, kSlots> slots{};
};

// The Python objects of one page's values that repeat from character to character and span
// to span, each made once: floats and colours from tables of recent values, a font's name
// at its first span, a code point's text and number at its first character.
class PageObjects {
 public:
  explicit PageObjects(const std::vector<std::string>& names) : font_names(names) {
    fonts.resize(names.size());
  }

  // A new reference to a float of the value (floats widen exactly: Python sees the
  // single-precision value).
  PyObject* number(float value) {
    return floats_made.get(value, [](float v) { return PyFloat_FromDouble(static_cast<double>(v)); });
  }

  PyObject* color(uint32_t value) {
    return colors_made.get(value, [](uint32_t v) { return PyLong_FromUnsignedLong(v); });
  }

  template <size_t N>
  PyObject* floats(const std::array<float, N>& values) {
    PyObject* tuple = PyTuple_New(static_cast<Py_ssize_t>(N));
    if (tuple == nullptr) throw py::error_already_set();
    py::tuple owned = py::reinterpret_steal<py::tuple>(tuple);
    for (size_t i = 0; i < N; ++i) PyTuple_SET_ITEM(tuple, static_cast<Py_ssize_t>(i), number(values[i]));
    return owned.release().ptr();
  }

  // A new reference to the name of the page's font `index`, up to its first NUL.
  PyObject* font(uint32_t index) {
    py::object& name = fonts[index];
    if (!name) name = py::str(font_names[index].c_str());
    return name.inc_ref().ptr();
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
  RecentObjects<float> floats_made;
  RecentObjects<uint32_t> colors_made;
  const std::vector<std::string>& font_names;
  std::vector<py::object> fonts;
  std::unordered_map<int32_t, CodePoint> code_points;
};

py::dict char_dict(PageObjects& objects, const QvExtract::QvTreeChar& ch, const py::int_& wmode,
                   const py::int_& flags) {
  const TextKeys& k = keys();
  const PageObjects::CodePoint& code_point = objects.code_point(ch.code_point);
  py::dict out = shapes().character.make();
  put(out, k.c, code_point.text);
  put(out, k.u, code_point.number);
  put_new(out, k.origin, objects.floats(ch.origin));
  put_new(out, k.bbox, objects.floats(ch.bbox));
  put_new(out, k.bidi, PyLong_FromLong(ch.bidi));
  put(out, k.wmode, wmode);
  put(out, k.flags, flags);
  return out;
}

py::dict span_dict(PageObjects& objects, const QvExtract::QvTreeSpan& span, bool with_chars) {
  const TextKeys& k = keys();
  const py::int_ flags(span.flags);
  py::dict out = with_chars ? shapes().span_with_chars.make() : shapes().span.make();
  put_new(out, k.text, PyUnicode_FromStringAndSize(span.text.data(), static_cast<Py_ssize_t>(span.text.size())));
  put_new(out, k.bbox, objects.floats(span.bbox));
  put_new(out, k.origin, objects.floats(span.origin));
  put_new(out, k.font, objects.font(span.font));
  put_new(out, k.size, objects.number(span.size));
  put_new(out, k.ascender, objects.number(span.ascender));
  put_new(out, k.descender, objects.number(span.descender));
  put_new(out, k.color, objects.color(span.color));
  put(out, k.flags, flags);
  if (with_chars) {
    const py::int_ wmode(span.wmode);
    py::list chars(span.chars.size());
    for (size_t i = 0; i < span.chars.size(); ++i) fill(chars, i, char_dict(objects, span.chars[i], wmode, flags));
    put(out, k.chars, chars);
  }
  return out;
}

// Builds the page dictionary as the tree is walked: each list is made at its full length
// when its parent arrives, and filled in order.
class PageDictBuilder final : public QvExtract::QvPageTreeVisitor {
 public:
  explicit PageDictBuilder(bool chars) : with_chars(chars) {}

  py::dict take() { return std::move(page); }

  void begin_page(const QvExtract::QvTreePage& tree) override {
    const TextKeys& k = keys();
    objects.emplace(tree.fonts);
    put(page, k.page_num, py::int_(tree.page_num));
    put(page, k.width, py::float_(static_cast<double>(tree.width)));
    put(page, k.height, py::float_(static_cast<double>(tree.height)));
    blocks = py::list(tree.blocks);
    put(page, k.blocks, blocks);
  }
  void begin_block(const QvExtract::QvTreeBlock& block) override {
    const TextKeys& k = keys();
    py::dict out = shapes().block.make();
    put_new(out, k.type, PyLong_FromLong(block.type));
    put_new(out, k.bbox, objects->floats(block.bbox));
    lines = py::list(block.lines);
    put(out, k.lines, lines);
    fill(blocks, next_block++, std::move(out));
    next_line = 0;
  }
  void begin_line(const QvExtract::QvTreeLine& line) override {
    const TextKeys& k = keys();
    py::dict out = shapes().line.make();
    put_new(out, k.bbox, objects->floats(line.bbox));
    put_new(out, k.wmode, PyLong_FromLong(line.wmode));
    put_new(out, k.dir, objects->floats(line.dir));
    spans = py::list(line.spans);
    put(out, k.spans, spans);
    fill(lines, next_line++, std::move(out));
    next_span = 0;
  }
  void span(const QvExtract::QvTreeSpan& span) override { fill(spans, next_span++, span_dict(*objects, span, with_chars)); }
  void end_line() override {}
  void end_block() override {}
  void end_page() override {}

 private:
  const bool with_chars;
  std::optional<PageObjects> objects;  // made with the page's fonts
  py::dict page;
  py::list blocks, lines, spans;  // the lists being filled
  size_t next_block = 0, next_line = 0, next_span = 0;
};

py::object page_dict_of(const PyQvDocument& self, int page_index, bool with_chars, bool sort) {
  const QvExtract::QvExtractedPage page = extract_released(self, page_index);
  const CollectorPause pause;
  PageDictBuilder builder(with_chars);
  QvExtract::visit_page_tree(page, page_index, with_chars, sort, builder);
  return builder.take();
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
  const std::vector<std::string> no_fonts;
  PageObjects objects(no_fonts);
  py::list list;
  for (const QvExtract::QvBlockListEntry& entry : QvExtract::page_block_list(page, sort)) {
    py::dict block;
    put_new(block, k.bbox, objects.floats(entry.bbox));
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
