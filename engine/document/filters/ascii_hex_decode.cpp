/*
 * Decodes hexadecimal digit pairs up to the first ">", or through the whole input when there is
 * none; any other byte is skipped.
 */
#include "engine/document/filters/ascii_hex_decode.h"

#include <string_view>

#include "engine/syntax/pdf_strings.h"

namespace QvExtract {

QvFilterStep ascii_hex_decode(const std::vector<uint8_t>& in) {
  const std::string_view text(reinterpret_cast<const char*>(in.data()), in.size());
  std::vector<uint8_t> out;
  out.reserve(in.size() / 2 + 1);
  decode_hex_digits(text.substr(0, text.find('>')), QvHexNonDigit::kSkipped, out);
  return finished_step(std::move(out));
}

}  // namespace QvExtract
