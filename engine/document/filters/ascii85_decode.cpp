/*
 * Decodes ASCII85 text into bytes, stopping at "~" or at the end of input. Each five base-85
 * digits give four bytes, most significant first. White space is skipped, and so are other bytes
 * outside "!" to "u".
 */
#include "engine/document/filters/ascii85_decode.h"

#include <cstdint>

#include "engine/syntax/lexer.h"

namespace QvExtract {

QvFilterStep ascii85_decode(const std::vector<uint8_t>& in, size_t limit) {
  size_t pos = in.size() >= 2 && in[0] == '<' && in[1] == '~' ? 2 : 0;
  if (pos >= in.size()) return {};
  std::vector<uint8_t> out;
  out.reserve(in.size() * 4 / 5 + 4);
  uint32_t value = 0;
  int digits = 0;
  // Appends the top `count` bytes of `v`, highest first.
  auto push_value = [&out](uint32_t v, int count) {
    for (int i = 0; i < count; ++i) out.push_back(static_cast<uint8_t>(v >> (24 - 8 * i)));
  };
  for (; pos < in.size(); ++pos) {
    const uint8_t c = in[pos];
    if (qx_is_space(c)) continue;
    if (c == '~') break;
    if (c == 'z') {
      if (digits || out.size() + 4 > limit) return failed_step(out);
      push_value(0, 4);
      continue;
    }
    if (c < '!' || c > 'u') continue;
    value = value * 85 + (c - '!');
    if (++digits == 5) {
      push_value(value, 4);
      value = 0;
      digits = 0;
    }
  }
  if (digits == 1) return failed_step(out);
  if (digits > 1) {
    // A short final group is padded with "u" digits (value 84). For example, three digits get two
    // more and yield two bytes.
    for (int i = digits; i < 5; ++i) value = value * 85 + 84;
    push_value(value, digits - 1);
  }
  return finished_step(std::move(out));
}

}  // namespace QvExtract
