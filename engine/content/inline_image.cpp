#include "engine/content/inline_image.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "engine/content/content_limits.h"
#include "engine/content/content_syntax.h"
#include "engine/document/filters/inflate.h"
#include "engine/document/filters/lzw_decode.h"
#include "engine/syntax/lexer.h"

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

// The entries of the image dictionary that tell the length of its data, each by its
// abbreviation or its full name.
enum Entry { kWidth, kHeight, kBits, kColourSpace, kFilter, kDecodeParms, kImageMask, kOtherEntry };

Entry entry_of(std::string_view key) {
  constexpr std::pair<std::string_view, std::string_view> kNames[] = {
      {"W", "Width"}, {"H", "Height"}, {"BPC", "BitsPerComponent"}, {"CS", "ColorSpace"},
      {"F", "Filter"}, {"DP", "DecodeParms"}, {"IM", "ImageMask"}};
  for (size_t i = 0; i < std::size(kNames); ++i)
    if (key == kNames[i].first || key == kNames[i].second) return static_cast<Entry>(i);
  return kOtherEntry;
}

bool is_abbreviation(std::string_view key) { return key.size() <= 3; }

// What the image dictionary tells about the length of its data.
struct ImageDict {
  std::optional<double> width;
  std::optional<double> height;
  std::optional<double> bits;
  int components = 0;  // 0: not known
  bool image_mask = false;
  std::string filter;  // the first filter, its name decoded; empty when none
  int early_change = 1;  // of the first filter's parameters, for LZW
  uint32_t abbreviated = 0;  // the entries given by their abbreviation, a bit each

  // The entry `key` sets, unless it is a full name whose abbreviation came first: the
  // abbreviation's value stands over the full name's, wherever either stands.
  Entry takes(std::string_view key) {
    const Entry entry = entry_of(key);
    if (entry == kOtherEntry) return entry;
    if (is_abbreviation(key)) {
      abbreviated |= 1u << entry;
      return entry;
    }
    return abbreviated & 1u << entry ? kOtherEntry : entry;
  }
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

// /EarlyChange of the first filter's parameters (a dictionary, or the first of an array), read
// as stream filters read it: 0, or else 1.
int early_change_of(const QvContentOperand& value) {
  const QvContentOperand& parms =
      value.kind == QvOperandKind::array && !value.array_items.empty() ? value.array_items[0] : value;
  if (parms.kind != QvOperandKind::dictionary) return 1;
  const std::string_view text = parms.dict_text.substr(2);  // after "<<"
  QvContentOperand key;
  QvContentOperand entry;
  size_t pos = 0;
  while (read_content_operand(text, pos, key) && read_content_operand(text, pos, entry)) {
    if (key.kind == QvOperandKind::name && qx_decode_name(key.name) == "EarlyChange")
      return entry.kind == QvOperandKind::number && entry.number == 0 ? 0 : 1;
  }
  return 1;
}

void take_value(ImageDict& dict, std::string_view key, const QvContentOperand& value,
                const QvNamedComponents& named_components) {
  const std::optional<double> number =
      value.kind == QvOperandKind::number ? std::optional<double>(value.number) : std::nullopt;
  switch (dict.takes(key)) {
    case kWidth:
      dict.width = number;
      break;
    case kHeight:
      dict.height = number;
      break;
    case kBits:
      dict.bits = number;
      break;
    case kColourSpace:
      dict.components = colour_space_components(value, named_components);
      break;
    case kFilter:
      dict.filter = first_filter(value);
      break;
    case kDecodeParms:
      dict.early_change = early_change_of(value);
      break;
    case kImageMask:
    case kOtherEntry:
      break;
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

// Where the data of an image ends: `ended` when its filter or size tells its end, else `at`
// is where decoding it stopped short (a byte it cannot decode, its output past the
// allowance, the end of the content), or its start when nothing tells.
struct DataEnd {
  uint64_t at = 0;
  bool ended = false;
  // Stopped short with no EI keyword after: the data ends at its first EI keyword instead,
  // as other readers end ASCII85 data that lacks its "~>".
  bool first_ei_otherwise = false;
};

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

// Data that closes with a `marker` byte ends just after the first one; a byte no such data
// holds (nor white space) stops it short.
template <class InData>
DataEnd marked_data_end(std::string_view content, size_t start, char marker, InData in_data) {
  for (size_t at = start; at < content.size(); ++at) {
    const unsigned char c = byte_at(content, at);
    if (c == static_cast<unsigned char>(marker)) return {at + 1, true};
    if (!in_data(c) && !qx_is_content_space(c)) return {at, false, true};
  }
  return {content.size(), false, true};
}

bool ascii85_byte(unsigned char c) { return (c >= '!' && c <= 'u') || c == 'z'; }
bool hex_digit(unsigned char c) { return qx_hex_value(c) >= 0; }
bool is_ascii85(const ImageDict& dict) { return dict.filter == "A85" || dict.filter == "ASCII85Decode"; }

// Data whose decoder tells how far it read: `extent_of(data, max_output)` decodes at most
// that much output, which `decode_allowance` pays for.
template <class ExtentOf>
DataEnd decoded_data_end(std::string_view content, size_t start, uint64_t& decode_allowance, ExtentOf extent_of) {
  const std::span<const uint8_t> data(reinterpret_cast<const uint8_t*>(content.data()) + start,
                                      content.size() - start);
  const QvDataExtent extent =
      extent_of(data, static_cast<size_t>(std::min<uint64_t>(decode_allowance, kMaxInlineImageDecodeBytes)));
  decode_allowance -= std::min(extent.written, decode_allowance);
  return {start + extent.bytes, extent.ended};
}

// Where the data of `dict`'s size and first filter ends, when that tells: the end its
// decoder finds, for filters whose data marks its end or whose decoder can tell it.
DataEnd data_end(std::string_view content, size_t start, const ImageDict& dict, uint64_t& decode_allowance) {
  const std::string& filter = dict.filter;
  if (filter.empty()) {
    const std::optional<uint64_t> size = data_size(dict);
    return size ? DataEnd{start + *size, true} : DataEnd{start, false};
  }
  if (filter == "RL" || filter == "RunLengthDecode") return {run_length_data_end(content, start, data_size(dict)), true};
  if (is_ascii85(dict)) return marked_data_end(content, start, '~', ascii85_byte);
  if (filter == "AHx" || filter == "ASCIIHexDecode") return marked_data_end(content, start, '>', hex_digit);
  if (filter == "Fl" || filter == "FlateDecode")
    return decoded_data_end(content, start, decode_allowance, QvInflate::zlib_extent);
  if (filter == "LZW" || filter == "LZWDecode")
    return decoded_data_end(content, start, decode_allowance, [&dict](std::span<const uint8_t> data, size_t limit) {
      return lzw_extent(data, dict.early_change, limit);
    });
  return {start, false};
}

// The first EI from `from` that stands as a keyword: after white space or a delimiter (the
// ">" that ends ASCIIHex and ASCII85 data), before white space, a delimiter or the end;
// npos when there is none.
size_t standalone_ei(std::string_view content, size_t from) {
  for (size_t at = content.find("EI", from); at != std::string_view::npos; at = content.find("EI", at + 1)) {
    if (at > 0 && ends_content_token(byte_at(content, at - 1)) &&
        (at + 2 >= content.size() || ends_content_token(byte_at(content, at + 2))))
      return at;
  }
  return std::string_view::npos;
}

// Where reading resumes after data that `end` tells of, which starts at `start`.
size_t resume_after(std::string_view content, size_t start, const DataEnd& end) {
  if (end.at > content.size()) return content.size();
  size_t ei = std::string_view::npos;
  if (end.ended) {
    ei = content.find("EI", static_cast<size_t>(end.at));
  } else {
    // Decoding may have stopped inside an EI.
    ei = standalone_ei(content, end.at > start ? static_cast<size_t>(end.at) - 1 : start);
    if (ei == std::string_view::npos && end.first_ei_otherwise) ei = standalone_ei(content, start);
  }
  return ei == std::string_view::npos ? content.size() : ei + 2;
}

// Reads the image dictionary from `pos` (just after BI) into `dict`; returns where its data
// starts (one white-space byte after ID, CR LF counting as one), or npos when there is no ID.
size_t read_image_dict(std::string_view content, size_t pos, const QvNamedComponents& named_components,
                       ImageDict& dict) {
  QvContentOperand value;
  std::string key;  // the name waiting for its value, decoded
  while (true) {
    pos = skip_content_space(content, pos);
    if (pos >= content.size()) return std::string_view::npos;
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
    if (pos >= content.size()) return std::string_view::npos;
    if (is_pdf_delimiter(byte_at(content, pos))) {
      ++pos;
      continue;
    }
    const std::string_view word = read_content_keyword(content, pos);
    if (dict.takes(key) == kImageMask) dict.image_mask = word == "true";
    key.clear();
  }
  pos += 2;
  if (is_space_at(content, pos)) pos += content.substr(pos, 2) == "\r\n" ? 2 : 1;
  return pos;
}

}  // namespace

size_t inline_image_end(std::string_view content, size_t pos, const QvNamedComponents& named_components,
                        uint64_t& decode_allowance) {
  ImageDict dict;
  const size_t start = read_image_dict(content, pos, named_components, dict);
  if (start == std::string_view::npos) return content.size();
  return resume_after(content, start, data_end(content, start, dict, decode_allowance));
}

void append_closed_inline_image(std::string_view image, std::string& out) {
  ImageDict dict;
  const size_t start = read_image_dict(image, 2, {}, dict);
  if (start == std::string_view::npos || !is_ascii85(dict) || !image.ends_with("EI")) {
    out += image;
    return;
  }
  const DataEnd end = marked_data_end(image, start, '~', ascii85_byte);
  if (end.ended || end.at < image.size()) {
    out += image;
    return;
  }
  size_t data_stop = image.size() - 2;
  while (data_stop > start && qx_is_content_space(byte_at(image, data_stop - 1))) --data_stop;
  out.append(image.substr(0, data_stop)).append("~>").append(image.substr(data_stop));
}

}  // namespace QvExtract
