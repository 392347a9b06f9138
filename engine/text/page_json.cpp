#include "engine/text/page_json.h"

#include <array>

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

void append_span(std::string& out, const QvTreeSpan& span, bool include_chars) {
  JsonObject object(out);
  append_json_double(object.key("ascender"), span.ascender);
  append_numbers(object.key("bbox"), span.bbox);
  if (include_chars) append_array(object.key("chars"), span.chars, [&](const QvTreeChar& ch) { append_char(out, ch, span); });
  object.key("color") += std::to_string(span.color);
  append_json_double(object.key("descender"), span.descender);
  object.key("flags") += std::to_string(span.flags);
  append_json_string(object.key("font"), span.font);
  append_numbers(object.key("origin"), span.origin);
  append_json_double(object.key("size"), span.size);
  append_json_string(object.key("text"), span.text);
}

void append_line(std::string& out, const QvTreeLine& line, bool include_chars) {
  JsonObject object(out);
  append_numbers(object.key("bbox"), line.bbox);
  append_numbers(object.key("dir"), line.dir);
  append_array(object.key("spans"), line.spans, [&](const QvTreeSpan& span) { append_span(out, span, include_chars); });
  object.key("wmode") += std::to_string(line.wmode);
}

}  // namespace

std::string page_json(const QvExtractedPage& page, int page_num, bool include_chars, bool sort) {
  const QvPageTree tree = build_page_tree(page, page_num, include_chars, sort);
  std::string out;
  {
    JsonObject object(out);
    append_array(object.key("blocks"), tree.blocks, [&](const QvTreeBlock& block) {
      JsonObject block_object(out);
      append_numbers(block_object.key("bbox"), block.bbox);
      append_array(block_object.key("lines"), block.lines,
                   [&](const QvTreeLine& line) { append_line(out, line, include_chars); });
      block_object.key("type") += std::to_string(block.type);
    });
    append_json_double(object.key("height"), tree.height);
    object.key("page_num") += std::to_string(tree.page_num);
    append_json_double(object.key("width"), tree.width);
  }
  return out;
}

QvPagedText document_json_pages(const std::shared_ptr<QvPdfDocument>& document, bool include_chars, bool sort) {
  return {"[", ",", "]", [document, include_chars, sort](int page) {
            return page_json(extract_page(document, page), page, include_chars, sort);
          }};
}

std::string document_json(const std::shared_ptr<QvPdfDocument>& document, bool include_chars, bool sort,
                          size_t workers) {
  return document_text(document, workers, document_json_pages(document, include_chars, sort));
}

}  // namespace QvExtract
