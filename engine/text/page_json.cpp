#include "engine/text/page_json.h"

#include <array>

#include <nlohmann/json.hpp>

#include "engine/text/document_text_pool.h"
#include "engine/text/output_code_point.h"
#include "engine/text/page_tree.h"

namespace QvExtract {
namespace {

using nlohmann::json;

// Floats widen to double exactly, so the JSON shows the single-precision value.
template <size_t N>
json numbers(const std::array<float, N>& values) {
  json array = json::array();
  for (float v : values) array.push_back(static_cast<double>(v));
  return array;
}

json char_json(const QvTreeChar& ch, const QvTreeSpan& span) {
  std::string c;
  encode_output_code_point(c, ch.code_point, QvOutputForm::character);
  return {{"bbox", numbers(ch.bbox)}, {"bidi", ch.bidi},         {"c", std::move(c)},   {"flags", span.flags},
          {"origin", numbers(ch.origin)}, {"u", ch.code_point}, {"wmode", span.wmode}};
}

json span_json(const QvTreeSpan& span, bool include_chars) {
  json out = {{"ascender", static_cast<double>(span.ascender)},
              {"bbox", numbers(span.bbox)},
              {"color", span.color},
              {"descender", static_cast<double>(span.descender)},
              {"flags", span.flags},
              {"font", span.font},
              {"origin", numbers(span.origin)},
              {"size", static_cast<double>(span.size)},
              {"text", span.text}};
  if (include_chars) {
    json chars = json::array();
    for (const QvTreeChar& ch : span.chars) chars.push_back(char_json(ch, span));
    out["chars"] = std::move(chars);
  }
  return out;
}

json line_json(const QvTreeLine& line, bool include_chars) {
  json spans = json::array();
  for (const QvTreeSpan& span : line.spans) spans.push_back(span_json(span, include_chars));
  return {{"bbox", numbers(line.bbox)}, {"dir", numbers(line.dir)}, {"spans", std::move(spans)}, {"wmode", line.wmode}};
}

}  // namespace

json build_page_json(const QvExtractedPage& page, int page_num, bool include_chars, bool sort) {
  const QvPageTree tree = build_page_tree(page, page_num, include_chars, sort);
  json blocks = json::array();
  for (const QvTreeBlock& block : tree.blocks) {
    json lines = json::array();
    for (const QvTreeLine& line : block.lines) lines.push_back(line_json(line, include_chars));
    blocks.push_back({{"bbox", numbers(block.bbox)}, {"lines", std::move(lines)}, {"type", block.type}});
  }
  return {{"blocks", std::move(blocks)},
          {"height", static_cast<double>(tree.height)},
          {"page_num", tree.page_num},
          {"width", static_cast<double>(tree.width)}};
}

std::string dump_page_json(const json& page) { return page.dump(); }

std::string document_json(const std::shared_ptr<QvPdfDocument>& document, bool include_chars, bool sort,
                          size_t workers) {
  std::string out = "[";
  out += join_page_texts(document, workers, ",", [&](int page) {
    return dump_page_json(build_page_json(extract_page(document, page), page, include_chars, sort));
  });
  out += ']';
  return out;
}

}  // namespace QvExtract
