// Fuzz target for redaction: a PDF in, a zone over the upper half of each of its first pages,
// the request checked as every caller's is, the pages and the forms they draw rewritten, and
// the update written with its superseded streams wiped. Refusals (QvRedactionError) are
// answers, not findings.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/document/document.h"
#include "redaction/content_rewriter.h"
#include "redaction/redact_pages.h"

namespace {

constexpr size_t kMaxInputBytes = 1 << 18;
constexpr int kMaxPagesRedacted = 4;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInputBytes) return 0;
  auto doc = QvExtract::QvPdfDocument::open_from_memory(std::vector<uint8_t>(data, data + size));
  quorvex::QvRedactRequest request;
  for (int i = 0; i < doc->count_pages() && i < kMaxPagesRedacted; ++i) request[i] = {{0, 0, 600, 400}};
  try {
    quorvex::Quorvex_RedactionUpdate(*doc, request, 1);
  } catch (const quorvex::QvRedactionError&) {
  }
  return 0;
}
