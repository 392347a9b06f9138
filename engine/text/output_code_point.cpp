/*
 * Encodes code points as UTF-8, and turns font names that are not UTF-8 into UTF-8 by reading each
 * byte as Latin-1.
 */
#include "engine/text/output_code_point.h"

#include "engine/text/utf8_code_units.h"

namespace QvExtract {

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
  if (measure_utf8(name).valid) return std::string(name);
  std::string latin1;
  // Each byte becomes at most two UTF-8 bytes, and a zero byte is dropped.
  latin1.reserve(2 * name.size());
  for (const char byte : name) {
    encode_output_code_point(latin1, static_cast<unsigned char>(byte), QvOutputForm::character);
  }
  return latin1;
}

}  // namespace QvExtract
