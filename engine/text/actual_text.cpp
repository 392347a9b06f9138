/*
 * Finds the /ActualText string of marked-content property dictionaries and decodes it into code
 * points. parse_actual_text walks the dictionary operands from the last back, and actual_text_of
 * scans one dictionary's top-level pairs with the content tokenizer. decode_actual_text then reads
 * UTF-16 when the string starts with a byte-order mark, or single bytes otherwise.
 */
#include "engine/text/actual_text.h"

#include <optional>
#include <string_view>

#include "engine/encoding/glyph_name_encodings.h"
#include "engine/resources/font_unicode.h"
#include "engine/syntax/lexer.h"
#include "engine/text/output_code_point.h"

namespace QvExtract {
namespace {

// Reads whole two-byte units after the byte-order mark and ignores an odd trailing byte. A
// surrogate pair such as D83D DE00 becomes 0x10000 + (0x3D << 10) + 0x200 = U+1F600, while an
// unpaired surrogate is kept here for decode_actual_text to drop.
std::vector<int32_t> decode_utf16(const std::vector<uint8_t>& bytes, bool big_endian) {
  std::vector<int32_t> out;
  auto unit = [&](size_t i) {
    return big_endian ? (bytes[i] << 8) | bytes[i + 1] : (bytes[i + 1] << 8) | bytes[i];
  };
  size_t i = 2;
  while (i + 1 < bytes.size()) {
    const int32_t u = unit(i);
    i += 2;
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < bytes.size()) {
      const int32_t low = unit(i);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        out.push_back(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        i += 2;
        continue;
      }
    }
    if (u != 0) out.push_back(u);
  }
  return out;
}

// Bytes below 0x80 stay as they are. Higher bytes take the map's code point, or keep their own
// value when the map lacks them.
std::vector<int32_t> decode_single_bytes(const std::vector<uint8_t>& bytes) {
  static const QvEncodingMap win_ansi = build_encoding_name_map(fz_glyph_name_from_win_ansi);
  std::vector<int32_t> out;
  for (uint8_t b : bytes) {
    if (b == 0) continue;
    const auto it = b < 0x80 ? win_ansi.end() : win_ansi.find(b);
    out.push_back(it != win_ansi.end() ? it->second : b);
  }
  return out;
}

std::vector<int32_t> decode_actual_text(const std::vector<uint8_t>& bytes) {
  std::vector<int32_t> code_points;
  if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF)
    code_points = decode_utf16(bytes, true);
  else if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE)
    code_points = decode_utf16(bytes, false);
  else
    code_points = decode_single_bytes(bytes);
  // Removes the unpaired surrogates that decode_utf16 passes on.
  std::erase_if(code_points, [](int32_t u) { return !is_text_code_point(u); });
  for (int32_t& u : code_points)
    if (u == 0x2028 || u == 0x2029) u = 0x0A;
  return code_points;
}

// The decoded /ActualText string of one dictionary text, when it has one.
std::optional<std::vector<int32_t>> actual_text_of(std::string_view dict) {
  size_t pos = skip_content_space(dict, 0);
  if (dict.substr(pos, 2) != "<<") return std::nullopt;
  pos += 2;
  QvContentOperand key;
  QvContentOperand value;
  while (true) {
    pos = skip_content_space(dict, pos);
    if (pos >= dict.size() || dict.substr(pos, 2) == ">>") return std::nullopt;
    const size_t before = pos;
    if (!read_content_operand(dict, pos, key)) {
      // A failed read that did not move would loop forever, so one byte is stepped over; a read
      // that ran to the end meets the size check above.
      if (pos == before) ++pos;
      continue;
    }
    // A non-name operand is skipped on its own and a nested dictionary is read whole, so only
    // top-level keys can match.
    if (key.kind != QvOperandKind::name || !read_content_operand(dict, pos, value)) continue;
    if (qx_name_equals(key.name, "ActualText") && value.kind == QvOperandKind::string) {
      return decode_actual_text(value.string_bytes);
    }
  }
}

}  // namespace

std::optional<std::vector<int32_t>> parse_actual_text(std::span<const QvContentOperand> operands) {
  for (size_t i = operands.size(); i-- > 0;) {
    const QvContentOperand& op = operands[i];
    if (op.kind != QvOperandKind::dictionary || op.dict_text.empty()) continue;
    if (auto code_points = actual_text_of(op.dict_text)) return code_points;
  }
  return std::nullopt;
}

}  // namespace QvExtract
