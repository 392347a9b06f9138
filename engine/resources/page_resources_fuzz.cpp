// Fuzz target for a page's resource maps: resources and font table, Unicode, widths, W2, code
// lengths, codespaces, matrices and vertical metrics (font programs through FreeType), and
// colour spaces.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/document/document.h"
#include "engine/resources/color_space_def.h"
#include "engine/resources/page_resource_cache.h"

namespace {

constexpr size_t kMaxInputBytes = 1 << 18;
constexpr int kMaxPagesBuilt = 8;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInputBytes) return 0;
  auto doc = QvExtract::QvPdfDocument::open_from_memory(std::vector<uint8_t>(data, data + size));
  QvExtract::QvPageResourceCache& cache = QvExtract::page_resource_cache(*doc);
  for (int i = 0; i < doc->count_pages() && i < kMaxPagesBuilt; ++i) {
    cache.get_page_font_name_to_id(i);
    cache.get_page_font_unicode_map(i);
    cache.get_page_font_width_map(i);
    cache.get_page_font_w2_map(i);
    cache.get_page_font_code_bytes_map(i);
    cache.get_page_font_matrix_map(i);
    cache.get_page_font_vertical_metrics_map(i);
    cache.get_page_color_space_map(i);
  }
  return 0;
}
