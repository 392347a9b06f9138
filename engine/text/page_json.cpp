/*
 * Writes an extracted page as compact JSON by walking the page tree with a visitor that appends to
 * a single string as each node arrives. Keys are written in byte order. Members that sort after a
 * node's children are held in fields until the matching end call: a line's wmode, a block's type,
 * and a page's height, page_num and width. A small cache of float texts saves formatting repeated
 * coordinates again. The document functions wrap page_json in a paged job that extracts and writes
 * each page on the worker pool.
 */
#include "engine/text/page_json.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/text/document_text_pool.h"
#include "engine/text/json_text.h"
#include "engine/text/output_code_point.h"
#include "engine/text/page_tree.h"

namespace QvExtract {
namespace {

// The JSON text of the floats written last, found by their bits: a line's characters share
// their top, bottom and baseline, neighbours share an edge, and spans repeat their metrics.
class FloatTexts {
 public:
  // Floats widen to double exactly, so the JSON shows the single-precision value.
  void append(std::string& out, float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    // The high bits are folded into the low ones before taking the remainder by 64. A clash simply
    // overwrites the slot, so the cache saves work but never changes the text written.
    Slot& slot = slots_[(bits ^ (bits >> 13)) % kSlots];
    // filled tells a fresh slot apart from one that holds +0.0f, whose bits are also zero.
    if (!slot.filled || slot.bits != bits) {
      slot.text.clear();
      append_json_double(slot.text, value);
      slot.bits = bits;
      slot.filled = true;
    }
    out += slot.text;
  }

 private:
  static constexpr size_t kSlots = 64;
  struct Slot {
    uint32_t bits = 0;
    bool filled = false;
    std::string text;
  };
  std::array<Slot, kSlots> slots_{};
};

void append_integer(std::string& out, long long value) {
  // 24 bytes hold any long long, which needs at most 19 digits plus a sign, so to_chars always
  // succeeds here.
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// Writes each node as it arrives, its members in byte order of their keys; the members
// after a node's children wait for its end.
class JsonPageWriter final : public QvPageTreeVisitor {
 public:
  JsonPageWriter(std::string& out, bool include_chars) : out_(out), include_chars_(include_chars) {}

  void begin_page(const QvTreePage& page) override {
    page_ = &page;
    out_ += "{\"blocks\":[";
    first_block_ = true;
  }
  void begin_block(const QvTreeBlock& block) override {
    next_item(first_block_);
    // Kept because "type" sorts after "lines" and is written only by end_block.
    block_type_ = block.type;
    out_ += "{\"bbox\":";
    numbers(block.bbox);
    out_ += ",\"lines\":[";
    first_line_ = true;
  }
  void begin_line(const QvTreeLine& line) override {
    next_item(first_line_);
    // Kept because "wmode" sorts after "spans" and is written only by end_line.
    line_wmode_ = line.wmode;
    out_ += "{\"bbox\":";
    numbers(line.bbox);
    out_ += ",\"dir\":";
    numbers(line.dir);
    out_ += ",\"spans\":[";
    first_span_ = true;
  }
  void span(const QvTreeSpan& span) override {
    next_item(first_span_);
    out_ += "{\"ascender\":";
    floats_.append(out_, span.ascender);
    out_ += ",\"bbox\":";
    numbers(span.bbox);
    // "chars" sorts between "bbox" and "color", so the characters are written in the middle of the
    // span object.
    if (include_chars_) {
      out_ += ",\"chars\":[";
      for (size_t i = 0; i < span.chars.size(); ++i) {
        if (i > 0) out_.push_back(',');
        character(span.chars[i], span);
      }
      out_.push_back(']');
    }
    out_ += ",\"color\":";
    append_integer(out_, span.color);
    out_ += ",\"descender\":";
    floats_.append(out_, span.descender);
    out_ += ",\"flags\":";
    append_integer(out_, span.flags);
    out_ += ",\"font\":";
    // span.font indexes the page's output font names; page_ is set by begin_page, which the walk
    // always calls first.
    append_json_string(out_, page_->fonts[span.font]);
    out_ += ",\"origin\":";
    numbers(span.origin);
    out_ += ",\"size\":";
    floats_.append(out_, span.size);
    out_ += ",\"text\":";
    append_json_string(out_, span.text);
    out_.push_back('}');
  }
  void end_line() override {
    out_ += "],\"wmode\":";
    append_integer(out_, line_wmode_);
    out_.push_back('}');
  }
  void end_block() override {
    out_ += "],\"type\":";
    append_integer(out_, block_type_);
    out_.push_back('}');
  }
  void end_page() override {
    out_ += "],\"height\":";
    // The page's own width and height go through append_json_double directly rather than the float
    // cache.
    append_json_double(out_, page_->height);
    out_ += ",\"page_num\":";
    append_integer(out_, page_->page_num);
    out_ += ",\"width\":";
    append_json_double(out_, page_->width);
    out_.push_back('}');
  }

 private:
  // Writes the comma before every item except the first of its list. Each begin_ call that opens a
  // list sets its flag back to true.
  void next_item(bool& first) {
    if (!first) out_.push_back(',');
    first = false;
  }

  template <size_t N>
  void numbers(const std::array<float, N>& values) {
    out_.push_back('[');
    for (size_t i = 0; i < N; ++i) {
      if (i > 0) out_.push_back(',');
      floats_.append(out_, values[i]);
    }
    out_.push_back(']');
  }

  void character(const QvTreeChar& ch, const QvTreeSpan& span) {
    out_ += "{\"bbox\":";
    numbers(ch.bbox);
    out_ += ",\"bidi\":";
    append_integer(out_, ch.bidi);
    out_ += ",\"c\":";
    code_point_.clear();
    // "c" is the character in the character output form, while "u" is the stored code point as an
    // integer.
    encode_output_code_point(code_point_, ch.code_point, QvOutputForm::character);
    append_json_string(out_, code_point_);
    out_ += ",\"flags\":";
    // A character carries no flags or wmode of its own and takes both from its span.
    append_integer(out_, span.flags);
    out_ += ",\"origin\":";
    numbers(ch.origin);
    out_ += ",\"u\":";
    append_integer(out_, ch.code_point);
    out_ += ",\"wmode\":";
    append_integer(out_, span.wmode);
    out_.push_back('}');
  }

  std::string& out_;
  const bool include_chars_;
  const QvTreePage* page_ = nullptr;  // lives through the walk
  FloatTexts floats_;
  std::string code_point_;  // a character's text, its storage kept from character to character
  int block_type_ = 0;
  int32_t line_wmode_ = 0;
  bool first_block_ = true;
  bool first_line_ = true;
  bool first_span_ = true;
};

}  // namespace

std::string page_json(const QvExtractedPage& page, int page_num, bool include_chars, bool sort) {
  std::string out;
  JsonPageWriter writer(out, include_chars);
  visit_page_tree(page, page_num, include_chars, sort, writer);
  return out;
}

QvPagedText document_json_pages(const std::shared_ptr<QvPdfDocument>& document, bool include_chars, bool sort) {
  // The lambda captures the shared pointer by value, so the document outlives the job. Each page
  // is extracted and written independently of the others.
  return {"[", ",", "]", [document, include_chars, sort](int page) {
            return page_json(extract_page(document, page), page, include_chars, sort);
          }};
}

std::string document_json(const std::shared_ptr<QvPdfDocument>& document, bool include_chars, bool sort,
                          size_t workers) {
  return document_text(document, workers, document_json_pages(document, include_chars, sort));
}

}  // namespace QvExtract
