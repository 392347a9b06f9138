#include "engine/text/output_code_point.h"

#include "engine/encoding/code_point.h"

namespace QvExtract {

bool is_text_code_point(int32_t code_point) {
  return code_point > 0 && static_cast<uint32_t>(code_point) < kCodePointLimit &&
         (code_point < 0xD800 || code_point > 0xDFFF);
}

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

}  // namespace QvExtract
