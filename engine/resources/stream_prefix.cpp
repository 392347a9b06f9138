#include "engine/resources/stream_prefix.h"

#include <algorithm>

#include "engine/document/filters/stream_filters.h"
#include "engine/document/pdf_object.h"
#include "engine/document/work_budget.h"

namespace QvExtract {

std::vector<uint8_t> decoded_stream_prefix(const QvPdfObject& obj, QvObjectResolver* objects, size_t max_output,
                                           QvWorkBudget& budget) {
  max_output = static_cast<size_t>(std::min<uint64_t>(max_output, budget.remaining()));
  if (!obj.has_stream || obj.stream.empty() || max_output == 0) return {};
  // The raw bytes, one intermediate step of a chain as large, and the output twice over:
  // a chain that would write more gives nothing, and the raw bytes are used.
  QvWorkBudget decoding(uint64_t{2} * (obj.stream.size() + max_output));
  std::vector<uint8_t> bytes = decode_stream_prefix(obj.stream, obj.dict, objects, max_output, decoding);
  budget.spend(bytes.size());
  return bytes;
}

}  // namespace QvExtract
