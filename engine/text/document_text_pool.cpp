#include "engine/text/document_text_pool.h"

#include <vector>

#include "engine/document/document.h"
#include "engine/document/page_pool.h"

namespace QvExtract {

std::string join_page_texts(const std::shared_ptr<QvPdfDocument>& document, size_t workers,
                            std::string_view separator, const std::function<std::string(int)>& page_text) {
  const int count = document->count_pages();
  if (count <= 0) return {};
  std::vector<std::string> slots(static_cast<size_t>(count));
  run_page_pool(slots.size(), pool_worker_count(workers, slots.size()),
                [&](size_t i) { slots[i] = page_text(static_cast<int>(i)); });
  size_t total = separator.size() * (slots.size() - 1);
  for (const std::string& slot : slots) total += slot.size();
  std::string joined;
  joined.reserve(total);
  for (size_t i = 0; i < slots.size(); ++i) {
    if (i > 0) joined += separator;
    joined += slots[i];
  }
  return joined;
}

}  // namespace QvExtract
