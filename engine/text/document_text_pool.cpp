#include "engine/text/document_text_pool.h"

#include <vector>

#include "engine/document/document.h"
#include "engine/document/page_pool.h"

namespace QvExtract {

std::string join_page_texts(const std::shared_ptr<QvPdfDocument>& document, size_t workers, std::string_view open,
                            std::string_view separator, std::string_view close,
                            const std::function<std::string(int)>& page_text) {
  std::string joined(open);
  const int count = document->count_pages();
  if (count <= 0) return joined += close;
  std::vector<std::string> slots(static_cast<size_t>(count));
  run_page_pool(slots.size(), pool_worker_count(workers, slots.size()),
                [&](size_t i) { slots[i] = page_text(static_cast<int>(i)); });
  size_t total = open.size() + separator.size() * (slots.size() - 1) + close.size();
  for (const std::string& slot : slots) total += slot.size();
  joined.reserve(total);
  for (size_t i = 0; i < slots.size(); ++i) {
    if (i > 0) joined += separator;
    joined += slots[i];
  }
  return joined += close;
}

}  // namespace QvExtract
