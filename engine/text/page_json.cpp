#include "engine/text/page_json.h"

#include <array>
#include <string>
#include <vector>

#include "engine/text/document_text_pool.h"
#include "engine/text/json_text.h"
#include "engine/text/output_code_point.h"
#include "engine/text/page_tree.h"

namespace QvExtract {
namespace {

// Writes "key": before each value, with the comma between members.
class JsonObject {
 public:
  explicit JsonObject(std::string& out) : out_(out) { out_.push_back('{'); }
  ~JsonObject() { out_.push_back('}'); }
  JsonObject(const JsonObject&) = delete;
  JsonObject& operator=(const JsonObject&) = delete;

  std::string& key(const char* name) {
    if (!first_) out_.push_back(',');
    first_ = false;
    out_.push_back('"');
    out_ += name;
    out_ += "\":";
    return out_;
  }

 private:
  std::string& out_;
  bool first_ = true;
};

// Floats widen to double exactly, so the JSON shows the single-precision value.
template <size_t N>
void append_numbers(std::string& out, const std::array<float, N>& values) {
  out.push_back('[');
  for (size_t i = 0; i < N; ++i) {
    if (i > 0) out.push_back(',');
    append_json_double(out, values[i]);
  }
  out.push_back(']');
}

template <typename Items, typename Write>
void append_array(std::string& out, const Items& items, Write write) {
  out.push_back('[');
  bool first = true;
  for (const auto& item : items) {
    if (!first) out.push_back(',');
    first = false;
    write(item);
  }
  out.push_back(']');
}

void append_char(std::string& out, const QvTreeChar& ch, const QvTreeSpan& span) {
  JsonObject object(out);
  append_numbers(object.key("bbox"), ch.bbox);
  object.key("bidi") += std::to_string(ch.bidi);
  std::string c;
  encode_output_code_point(c, ch.code_point, QvOutputForm::character);
  append_json_string(object.key("c"), c);
  object.key("flags") += std::to_string(span.flags);
  append_numbers(object.key("origin"), ch.origin);
  object.key("u") += std::to_string(ch.code_point);
  object.key("wmode") += std::to_string(span.wmode);
}

void append_span(std::string& out, const QvTreeSpan& span, const std::vector<std::string>& fonts, bool include_chars) {
  JsonObject object(out);
  append_json_double(object.key("ascender"), span.ascender);
  append_numbers(object.key("bbox"), span.bbox);
  if (include_chars) append_array(object.key("chars"), span.chars, [&](const QvTreeChar& ch) { append_char(out, ch, span); });
  object.key("color") += std::to_string(span.color);
  append_json_double(object.key("descender"), span.descender);
  object.key("flags") += std::to_string(span.flags);
  append_json_string(object.key("font"), fonts[span.font]);
  append_numbers(object.key("origin"), span.origin);
  append_json_double(object.key("size"), span.size);
  append_json_string(object.key("text"), span.text);
}

// Writes each node as it arrives; the members after a node's children wait for its end.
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
    block_type_ = block.type;
    out_ += "{\"bbox\":";
    append_numbers(out_, block.bbox);
    out_ += ",\"lines\":[";
    first_line_ = true;
  }
  void begin_line(const QvTreeLine& line) override {
    next_item(first_line_);
    line_wmode_ = line.wmode;
    out_ += "{\"bbox\":";
    append_numbers(out_, line.bbox);
    out_ += ",\"dir\":";
    append_numbers(out_, line.dir);
    out_ += ",\"spans\":[";
    first_span_ = true;
  }
  void span(const QvTreeSpan& span) override {
    next_item(first_span_);
    append_span(out_, span, page_->fonts, include_chars_);
  }
  void end_line() override {
    out_ += "],\"wmode\":";
    out_ += std::to_string(line_wmode_);
    out_.push_back('}');
  }
  void end_block() override {
    out_ += "],\"type\":";
    out_ += std::to_string(block_type_);
    out_.push_back('}');
  }
  void end_page() override {
    out_ += "],\"height\":";
    append_json_double(out_, page_->height);
    out_ += ",\"page_num\":";
    out_ += std::to_string(page_->page_num);
    out_ += ",\"width\":";
    append_json_double(out_, page_->width);
    out_.push_back('}');
  }

 private:
  void next_item(bool& first) {
    if (!first) out_.push_back(',');
    first = false;
  }

  std::string& out_;
  const bool include_chars_;
  const QvTreePage* page_ = nullptr;  // lives through the walk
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

std::string document_json(const std::shared_ptr<QvPdfDocument>& document, bool include_chars, bool sort,
                          size_t workers) {
  return join_page_texts(document, workers, "[", ",", "]", [&](int page) {
    return page_json(extract_page(document, page), page, include_chars, sort);
  });
}

}  // namespace QvExtract
