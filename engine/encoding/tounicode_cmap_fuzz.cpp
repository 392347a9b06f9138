// Fuzz target for the CMap parsers (ToUnicode entries, codespace ranges and codes to CIDs).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/encoding/cid_cmap.h"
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
  const QvExtract::QvCidCMap cids = QvExtract::parse_cid_cmap(cmap);
  for (const QvExtract::QvCodeSpaceRange& range : cids.codespace()) cids.cid(range.low, range.nbytes);
  return 0;
}
