// Fuzz target for decode_stream. Input: the stream dictionary text, a NUL byte, then the
// raw stream bytes.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/document/filters/stream_filters.h"

namespace {

constexpr size_t kMaxInputBytes = 1 << 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInputBytes) return 0;
  const auto* split = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  if (!split) return 0;
  const std::string dict(reinterpret_cast<const char*>(data), static_cast<size_t>(split - data));
  const std::vector<uint8_t> raw(split + 1, data + size);
  QvExtract::decode_stream(raw, dict, nullptr);
  return 0;
}
