#include "engine/text/output_code_point.h"

#include "engine/encoding/code_point.h"

namespace QvExtract {

namespace {

// The length of the UTF-8 sequence at `pos` (1 to 4); 0 when the bytes there are none:
// a stray continuation byte, a cut sequence, an overlong form, a surrogate or a value
// above U+10FFFF.
size_t utf8_sequence_length(std::string_view text, size_t pos) {
  const auto byte = [&text](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) return 1;
  size_t length = 0;
  uint32_t cp = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, cp = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() - pos < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(pos + i) & 0x3F);
  }
  const uint32_t smallest = length == 3 ? 0x800 : length == 4 ? 0x10000 : 0x80;
  if (cp < smallest || cp >= kCodePointLimit || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return length;
}

bool is_utf8(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    const size_t length = utf8_sequence_length(text, pos);
    if (length == 0) return false;
    pos += length;
  }
  return true;
}

}  // namespace

void encode_output_code_point(std::string& text, int32_t code_point, QvOutputForm form) {
  if (form == QvOutputForm::text && (code_point == 0x2028 || code_point == 0x2029)) code_point = 0x0A;
  if (!is_text_code_point(code_point)) return;
  const auto cp = static_cast<uint32_t>(code_point);
  if (cp < 0x80) {
    text += static_cast<char>(cp);
  } else if (cp < 0x800) {
    text += static_cast<char>(0xC0 | (cp >> 6));
    text += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    text += static_cast<char>(0xE0 | (cp >> 12));
    text += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | (cp >> 18));
    text += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string output_font_name(std::string_view name) {
  if (is_utf8(name)) return std::string(name);
  std::string latin1;
  latin1.reserve(2 * name.size());
  for (const char byte : name) {
    encode_output_code_point(latin1, static_cast<unsigned char>(byte), QvOutputForm::character);
  }
  return latin1;
}

}  // namespace QvExtract
