#include "engine/resources/stream_prefix.h"

#include "engine/document/pdf_object.h"
#include "engine/document/stream_filters.h"
#include "engine/document/work_budget.h"

namespace QvExtract {

std::vector<uint8_t> decoded_stream_prefix(const QvPdfObject& obj, QvPdfDocument* doc, size_t max_output) {
  if (!obj.has_stream || obj.stream.empty()) return {};
  // The raw bytes, one intermediate step of a chain as large, and the output twice over:
  // a chain that would write more gives nothing, and the raw bytes are used.
  QvWorkBudget budget(uint64_t{2} * (obj.stream.size() + max_output));
  return decode_stream_prefix(obj.stream, obj.dict, doc, max_output, budget);
}

}  // namespace QvExtract
