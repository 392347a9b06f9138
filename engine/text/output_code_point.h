#pragma once
// How one extracted code point, and a font name, are written into output text.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/encoding/code_point.h"

namespace QvExtract {

enum class QvOutputForm {
  text,       // span, line, block and page texts: U+2028 and U+2029 become a line feed
  character,  // the text of one character: written as it is
};

// A Unicode scalar value other than 0: what text may carry (surrogates and values from
// kCodePointLimit on never). Inline: every shown character is tested.
inline bool is_text_code_point(int32_t code_point) {
  return code_point > 0 && static_cast<uint32_t>(code_point) < kCodePointLimit &&
         (code_point < 0xD800 || code_point > 0xDFFF);
}

// Appends the UTF-8 form of `code_point`. Nothing is appended for 0, surrogates and values
// above U+10FFFF, so every text built this way is valid UTF-8.
void encode_output_code_point(std::string& text, int32_t code_point, QvOutputForm form);

// A font name, read with its "#xx" escapes decoded (qx_decode_name), as the outputs report
// it: when its bytes are not UTF-8, each byte taken as its Latin-1 character. Always valid
// UTF-8.
std::string output_font_name(std::string_view name);

}  // namespace QvExtract
