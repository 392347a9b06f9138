// Fuzz target for a page's form XObject map: the walk through nested forms (cycles,
// siblings without resources, deep chains), the form fonts and colour spaces, and the
// records it hands out, read down to their deepest level.

#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "engine/document/document.h"
#include "engine/resources/form_xobject.h"
#include "engine/resources/page_resource_cache.h"

namespace {

constexpr size_t kMaxInputBytes = 1 << 18;
constexpr int kMaxPagesBuilt = 8;

// Reads every record once, as a consumer would. A nested map that several records share is
// read the first time only: the paths to it may be exponentially many.
size_t visit(const QvExtract::QvFormXObjectMap& forms, std::unordered_set<const QvExtract::QvFormXObjectMap*>& seen) {
  if (!seen.insert(&forms).second) return 0;
  size_t bytes = 0;
  for (const auto& [name, record] : forms) {
    bytes += name.size() + record.content->size() + (record.fonts->find("F1") ? 1 : 0) + record.color_space_map->size();
    bytes += visit(*record.nested_forms, seen);
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInputBytes) return 0;
  auto doc = QvExtract::QvPdfDocument::open_from_memory(std::vector<uint8_t>(data, data + size));
  for (int i = 0; i < doc->count_pages() && i < kMaxPagesBuilt; ++i) {
    std::unordered_set<const QvExtract::QvFormXObjectMap*> seen;
    visit(*QvExtract::page_resource_cache(*doc).get_page_form_xobject_map(i), seen);
  }
  return 0;
}
