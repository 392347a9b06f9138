/*
 * Decodes RunLength data in one pass, checking the limit before each run is written; bytes after a
 * 128 are ignored, and input that ends without one still succeeds.
 */
#include "engine/document/filters/run_length_decode.h"

#include <cstddef>
#include <cstdint>

namespace QvExtract {

QvFilterStep run_length_decode(const std::vector<uint8_t>& in, size_t limit) {
  std::vector<uint8_t> out;
  size_t pos = 0;
  while (pos < in.size()) {
    const uint8_t n = in[pos++];
    if (n == 128) break;
    // E.g. n = 0 copies one byte, n = 129 repeats one byte 128 times, n = 255 repeats it twice.
    const size_t count = n < 128 ? n + 1u : 257u - n;
    if (out.size() + count > limit) return failed_step(out);
    if (n < 128) {
      if (in.size() - pos < count) return failed_step(out);
      out.insert(out.end(), in.begin() + static_cast<std::ptrdiff_t>(pos),
                 in.begin() + static_cast<std::ptrdiff_t>(pos + count));
      pos += count;
    } else {
      if (pos >= in.size()) return failed_step(out);
      out.insert(out.end(), count, in[pos++]);
    }
  }
  return finished_step(std::move(out));
}

}  // namespace QvExtract
