// Fuzz target for opening a document (cross-reference reading, repair scan, object
// streams, page tree) and reading its pages and objects.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/document/document.h"

namespace {

constexpr size_t kMaxInputBytes = 1 << 18;
constexpr int kMaxPagesRead = 16;
constexpr int kMaxObjectsRead = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInputBytes) return 0;
  auto doc = QvExtract::QvPdfDocument::open_from_memory(std::vector<uint8_t>(data, data + size));
  const int pages = doc->count_pages();
  for (int i = 0; i < pages && i < kMaxPagesRead; ++i) {
    doc->get_page_content(i);
    doc->get_page_geometry(i);
  }
  for (int num = 1; num <= kMaxObjectsRead; ++num) doc->read_obj(num);
  return 0;
}
