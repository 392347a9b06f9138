#include "engine/content/inline_image.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>

#include "engine/content/content_syntax.h"
#include "engine/document/filters/inflate.h"
#include "engine/document/lexer.h"
#include "engine/document/limits.h"

namespace QvExtract {
namespace {

unsigned char byte_at(std::string_view content, size_t pos) { return static_cast<unsigned char>(content[pos]); }

bool is_space_at(std::string_view content, size_t pos) {
  return pos < content.size() && qx_is_content_space(byte_at(content, pos));
}

// ID standing as a keyword of its own at `pos`.
bool at_id(std::string_view content, size_t pos) {
  return content.substr(pos, 2) == "ID" && (pos == 0 || ends_content_token(byte_at(content, pos - 1))) &&
         (pos + 2 >= content.size() || ends_content_token(byte_at(content, pos + 2)));
}

// What the image dictionary tells about the length of its data.
struct ImageDict {
  std::optional<double> width;
  std::optional<double> height;
  std::optional<double> bits;
  int components = 0;  // 0: not known
  bool image_mask = false;
  std::string filter;  // the first filter, its name decoded; empty when none
};

int device_components(std::string_view name) {
  if (name == "G" || name == "DeviceGray" || name == "CalGray" || name == "I" || name == "Indexed" ||
      name == "Separation")
    return 1;
  if (name == "RGB" || name == "DeviceRGB" || name == "CalRGB" || name == "Lab") return 3;
  if (name == "CMYK" || name == "DeviceCMYK") return 4;
  return 0;
}

int colour_space_components(const QvContentOperand& value, const QvNamedComponents& named_components) {
  if (value.kind == QvOperandKind::name) {
    const int device = device_components(qx_decode_name(value.name));
    return device > 0 || !named_components ? device : named_components(value.name);
  }
  if (value.kind != QvOperandKind::array || value.array_items.empty() ||
      value.array_items[0].kind != QvOperandKind::name)
    return 0;
  const std::string family = qx_decode_name(value.array_items[0].name);
  if (family == "DeviceN")
    return value.array_items.size() > 1 && value.array_items[1].kind == QvOperandKind::array
               ? static_cast<int>(value.array_items[1].array_items.size())
               : 0;
  return device_components(family);
}

std::string first_filter(const QvContentOperand& value) {
  if (value.kind == QvOperandKind::name) return qx_decode_name(value.name);
  if (value.kind == QvOperandKind::array && !value.array_items.empty() &&
      value.array_items[0].kind == QvOperandKind::name)
    return qx_decode_name(value.array_items[0].name);
  return {};
}

void take_value(ImageDict& dict, std::string_view key, const QvContentOperand& value,
                const QvNamedComponents& named_components) {
  const std::optional<double> number =
      value.kind == QvOperandKind::number ? std::optional<double>(value.number) : std::nullopt;
  if (key == "W" || key == "Width") {
    dict.width = number;
  } else if (key == "H" || key == "Height") {
    dict.height = number;
  } else if (key == "BPC" || key == "BitsPerComponent") {
    dict.bits = number;
  } else if (key == "CS" || key == "ColorSpace") {
    dict.components = colour_space_components(value, named_components);
  } else if (key == "F" || key == "Filter") {
    dict.filter = first_filter(value);
  }
}

// A count of whole samples: an integer from 0 up.
std::optional<uint64_t> count_of(const std::optional<double>& value) {
  if (!value || !(*value >= 0) || *value > 1e15 || std::floor(*value) != *value) return std::nullopt;
  return static_cast<uint64_t>(*value);
}

// The bytes of unfiltered data of `dict`'s size; nullopt when the dictionary does not tell.
std::optional<uint64_t> data_size(const ImageDict& dict) {
  const std::optional<uint64_t> width = count_of(dict.width);
  const std::optional<uint64_t> height = count_of(dict.height);
  uint64_t bits = 1;
  uint64_t components = 1;
  if (!dict.image_mask) {
    const std::optional<uint64_t> declared = count_of(dict.bits);
    if (!declared || (*declared != 1 && *declared != 2 && *declared != 4 && *declared != 8 && *declared != 16))
      return std::nullopt;
    bits = *declared;
    components = static_cast<uint64_t>(dict.components);
  }
  if (!width || !height || components == 0) return std::nullopt;
  const uint64_t row = (*width * components * bits + 7) / 8;
  // More than any content holds; the product stays far from overflowing.
  constexpr uint64_t kHuge = uint64_t{1} << 62;
  if (row > 0 && *height > kHuge / row) return kHuge;
  return row * *height;
}

// The end of run-length data: its end-of-data byte, or where it has given `needed` bytes
// (nullopt: not known), as decoders stop there; past the content when it runs beyond it.
uint64_t run_length_data_end(std::string_view content, size_t start, std::optional<uint64_t> needed) {
  size_t at = start;
  uint64_t decoded = 0;
  while (at < content.size() && !(needed && decoded >= *needed)) {
    // A length byte of 0-127 copies that many bytes plus one, 129-255 repeats one byte 257
    // minus it times, 128 ends the data.
    const unsigned char length = byte_at(content, at++);
    if (length == 128) return at;
    at += length < 128 ? length + 1u : 1u;
    decoded += length < 128 ? length + 1u : 257u - length;
  }
  return at > content.size() ? content.size() + uint64_t{1} : at;
}

// The end of data that closes with a `marker` byte: just after the first one, or nullopt
// when a byte no such data holds (nor white space), or the end of the content, comes first.
template <class InData>
std::optional<uint64_t> marked_data_end(std::string_view content, size_t start, char marker, InData in_data) {
  for (size_t at = start; at < content.size(); ++at) {
    const unsigned char c = byte_at(content, at);
    if (c == static_cast<unsigned char>(marker)) return at + 1;
    if (!in_data(c) && !qx_is_content_space(c)) return std::nullopt;
  }
  return std::nullopt;
}

bool ascii85_byte(unsigned char c) { return (c >= '!' && c <= 'u') || c == 'z'; }
bool hex_digit(unsigned char c) { return qx_hex_value(c) >= 0; }

// The end of zlib data as its decoder finds it, Adler-32 trailer included; nullopt when it
// does not inflate completely within `inflate_allowance`, which pays for what it writes.
std::optional<uint64_t> flate_data_end(std::string_view content, size_t start, uint64_t& inflate_allowance) {
  const std::span<const unsigned char> data(reinterpret_cast<const unsigned char*>(content.data()) + start,
                                            content.size() - start);
  uint64_t written = 0;
  const std::optional<size_t> size = QvInflate::zlib_data_size(
      data, static_cast<size_t>(std::min<uint64_t>(inflate_allowance, kMaxInlineImageInflateBytes)), written);
  inflate_allowance -= std::min(written, inflate_allowance);
  if (!size) return std::nullopt;
  return start + *size;
}

// Where the data of `dict`'s size and first filter ends, when that tells; its decoder's own
// end for filters whose data marks it or whose decoder finds it.
std::optional<uint64_t> data_end(std::string_view content, size_t start, const ImageDict& dict,
                                 uint64_t& inflate_allowance) {
  const std::string& filter = dict.filter;
  if (filter.empty()) {
    const std::optional<uint64_t> size = data_size(dict);
    return size ? std::optional<uint64_t>(start + *size) : std::nullopt;
  }
  if (filter == "RL" || filter == "RunLengthDecode") return run_length_data_end(content, start, data_size(dict));
  if (filter == "A85" || filter == "ASCII85Decode") return marked_data_end(content, start, '~', ascii85_byte);
  if (filter == "AHx" || filter == "ASCIIHexDecode") return marked_data_end(content, start, '>', hex_digit);
  if (filter == "Fl" || filter == "FlateDecode") return flate_data_end(content, start, inflate_allowance);
  return std::nullopt;
}

// The end of the first EI from `from` that stands as a keyword: after white space or a
// delimiter (the ">" that ends ASCIIHex and ASCII85 data), before white space, a delimiter
// or the end.
size_t standalone_ei_end(std::string_view content, size_t from) {
  for (size_t at = content.find("EI", from); at != std::string_view::npos; at = content.find("EI", at + 1)) {
    if (at > 0 && ends_content_token(byte_at(content, at - 1)) &&
        (at + 2 >= content.size() || ends_content_token(byte_at(content, at + 2))))
      return at + 2;
  }
  return content.size();
}

}  // namespace

size_t inline_image_end(std::string_view content, size_t pos, const QvNamedComponents& named_components,
                        uint64_t& inflate_allowance) {
  ImageDict dict;
  QvContentOperand value;
  std::string key;  // the name waiting for its value, decoded
  while (true) {
    pos = skip_content_space(content, pos);
    if (pos >= content.size()) return content.size();
    if (at_id(content, pos)) break;
    if (read_content_operand(content, pos, value)) {
      if (!key.empty()) {
        take_value(dict, key, value, named_components);
        key.clear();
      } else if (value.kind == QvOperandKind::name) {
        key = qx_decode_name(value.name);
      }
      continue;
    }
    if (pos >= content.size()) return content.size();
    if (is_pdf_delimiter(byte_at(content, pos))) {
      ++pos;
      continue;
    }
    const std::string_view word = read_content_keyword(content, pos);
    if (key == "IM" || key == "ImageMask") dict.image_mask = word == "true";
    key.clear();
  }
  pos += 2;
  if (is_space_at(content, pos)) pos += content.substr(pos, 2) == "\r\n" ? 2 : 1;
  const std::optional<uint64_t> end = data_end(content, pos, dict, inflate_allowance);
  if (!end) return standalone_ei_end(content, pos);
  if (*end > content.size()) return content.size();
  const size_t ei = content.find("EI", static_cast<size_t>(*end));
  return ei == std::string_view::npos ? content.size() : ei + 2;
}

}  // namespace QvExtract
