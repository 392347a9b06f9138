#pragma once
// Small PDFs for the tests: objects as text, offsets and a classic
// cross-reference section computed, damage added by writing raw text.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/document/document.h"

namespace QvExtract::testing {

class TestPdf {
 public:
  // `start` holds the header: bytes before it count towards every offset written.
  explicit TestPdf(std::string start = "%PDF-1.7\n") : text_(std::move(start)) {}

  // "N G obj\n<body>\nendobj\n" at the current end.
  TestPdf& obj(int num, const std::string& body, int gen = 0) {
    offsets_[num] = text_.size();
    gens_[num] = gen;
    text_ += std::to_string(num) + " " + std::to_string(gen) + " obj\n" + body + "\nendobj\n";
    return *this;
  }
  // A stream object whose /Length is the data's size unless `dict` names one itself.
  TestPdf& stream(int num, const std::string& data, const std::string& dict = "") {
    const std::string length = dict.find("/Length") == std::string::npos
                                   ? " /Length " + std::to_string(data.size())
                                   : "";
    return obj(num, "<< " + dict + length + " >>\nstream\n" + data + "\nendstream");
  }
  // An object written exactly as given, listed under `num` at its first byte plus `shift`.
  TestPdf& verbatim(int num, const std::string& text, long shift = 0) {
    offsets_[num] = static_cast<size_t>(static_cast<long>(text_.size()) + shift);
    text_ += text;
    return *this;
  }
  // An object stream holding `members` (number, body) in order; build_with_xref_stream lists
  // each member as compressed in it.
  TestPdf& object_stream(int num, const std::vector<std::pair<int, std::string>>& members) {
    std::string header, payload;
    for (size_t k = 0; k < members.size(); ++k) {
      header.append(std::to_string(members[k].first)).append(" ").append(std::to_string(payload.size())).append(" ");
      payload.append(members[k].second).append(" ");
      compressed_[members[k].first] = {num, static_cast<int>(k)};
    }
    return stream(num, header + payload,
                  "/Type /ObjStm /N " + std::to_string(members.size()) + " /First " + std::to_string(header.size()));
  }
  TestPdf& raw(const std::string& text) {
    text_ += text;
    return *this;
  }
  size_t offset(int num) const { return offsets_.at(num); }
  size_t size() const { return text_.size(); }

  // A classic section listing every object written so far (or `only`), its trailer and
  // "startxref". Returns the section's offset.
  size_t xref(const std::string& trailer = "/Root 1 0 R", const std::vector<int>& only = {}) {
    const size_t at = text_.size();
    text_ += "xref\n";
    for (const auto& [num, off] : offsets_) {
      if (!only.empty() && std::find(only.begin(), only.end(), num) == only.end()) continue;
      char line[32];
      snprintf(line, sizeof line, "%010zu %05d n \n", off, gens_.count(num) ? gens_.at(num) : 0);
      text_ += std::to_string(num) + " 1\n" + line;
    }
    text_ += "trailer\n<< /Size " + std::to_string(offsets_.empty() ? 1 : offsets_.rbegin()->first + 1) + " " +
             trailer + " >>\n";
    return at;
  }
  TestPdf& startxref(const std::string& value) {
    text_ += "startxref\n" + value + "\n%%EOF\n";
    return *this;
  }
  // xref() followed by startxref pointing at it.
  std::string build(const std::string& trailer = "/Root 1 0 R") {
    const size_t at = xref(trailer);
    startxref(std::to_string(at));
    return text_;
  }
  // An unfiltered cross-reference stream, object `num`, listing every object written so
  // far (the members of object streams by stream and index) and itself (/W [1 4 2]),
  // followed by "startxref" pointing at it.
  std::string build_with_xref_stream(int num, const std::string& trailer = "/Root 1 0 R") {
    const size_t at = text_.size();
    offsets_[num] = at;
    const int count = std::max(offsets_.rbegin()->first, compressed_.empty() ? 0 : compressed_.rbegin()->first) + 1;
    std::string entries;
    for (int n = 0; n < count; ++n) {
      const auto it = offsets_.find(n);
      const auto packed = compressed_.find(n);
      const bool in_stream = packed != compressed_.end();
      const uint64_t off = in_stream               ? static_cast<uint64_t>(packed->second.first)
                           : it == offsets_.end() ? 0
                                                  : it->second;
      const int gen = in_stream ? packed->second.second : gens_.count(n) ? gens_.at(n) : 0;
      entries += static_cast<char>(in_stream ? 2 : it == offsets_.end() ? 0 : 1);
      for (int shift = 24; shift >= 0; shift -= 8) entries += static_cast<char>((off >> shift) & 0xFF);
      entries += static_cast<char>(gen >> 8);
      entries += static_cast<char>(gen & 0xFF);
    }
    obj(num, "<< /Type /XRef /Size " + std::to_string(count) + " /W [1 4 2] " + trailer + " /Length " +
                 std::to_string(entries.size()) + " >>\nstream\n" + entries + "\nendstream");
    startxref(std::to_string(at));
    return text_;
  }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  std::map<int, size_t> offsets_;
  std::map<int, int> gens_;
  std::map<int, std::pair<int, int>> compressed_;  // member: object stream, index in it
};

inline std::shared_ptr<QvPdfDocument> open_text(const std::string& text) {
  return QvPdfDocument::open_from_memory(std::vector<uint8_t>(text.begin(), text.end()));
}

inline std::string as_text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// `v` as `width` bytes, most significant first: a field of a cross-reference stream.
inline std::string big_endian(uint64_t v, int width) {
  std::string out;
  for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<char>(v >> (8 * i)));
  return out;
}

}  // namespace QvExtract::testing
