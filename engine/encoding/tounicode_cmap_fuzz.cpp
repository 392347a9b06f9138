// Fuzz target for the two CMap parsers (ToUnicode entries and codespace ranges).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/encoding/codespace_ranges.h"
#include "engine/encoding/tounicode_cmap.h"

namespace {

constexpr size_t kMaxInputBytes = 1 << 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInputBytes) return 0;
  const std::vector<uint8_t> cmap(data, data + size);
  QvExtract::parse_tounicode_cmap(cmap);
  QvExtract::parse_cmap_codespace_ranges(cmap);
  return 0;
}
