#include "engine/document/filters/ascii_hex_decode.h"

#include <cstdint>

#include "engine/document/lexer.h"

namespace QvExtract {

QvFilterStep ascii_hex_decode(const std::vector<uint8_t>& in) {
  std::vector<uint8_t> out;
  out.reserve(in.size() / 2 + 1);
  int high = -1;
  for (uint8_t c : in) {
    if (c == '>') break;
    const int v = qx_hex_value(c);
    if (v < 0) continue;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<uint8_t>(high << 4 | v));
      high = -1;
    }
  }
  if (high >= 0) out.push_back(static_cast<uint8_t>(high << 4));
  return finished_step(std::move(out));
}

}  // namespace QvExtract
