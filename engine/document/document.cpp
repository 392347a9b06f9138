// Opening a document: the factories and the steps both share.

#include "engine/document/document.h"

#include <limits>
#include <stdexcept>

#include "engine/document/regular_file.h"
#include "engine/syntax/dict_reader.h"
#include "engine/syntax/lexer.h"

namespace QvExtract {

std::shared_ptr<QvPdfDocument> QvPdfDocument::open(const std::string& path) {
  // Read whole rather than mapped: a mapped file that another writer shortens faults the
  // next read of a page past its new end.
  std::optional<std::vector<uint8_t>> bytes = read_regular_file(path, std::numeric_limits<uint64_t>::max());
  if (!bytes) return nullptr;
  return open_from_memory(std::move(*bytes));
}

std::shared_ptr<QvPdfDocument> QvPdfDocument::open_from_memory(std::vector<uint8_t> bytes) {
  auto doc = std::make_shared<QvPdfDocument>(Key{});
  doc->owned_bytes = std::move(bytes);
  doc->data = doc->owned_bytes.data();
  doc->size = doc->owned_bytes.size();
  doc->open_common();
  return doc;
}

QvDocumentAttachment& QvPdfDocument::attachment_under(
    const void* key, const std::function<std::unique_ptr<QvDocumentAttachment>(QvPdfDocument&)>& make) {
  std::call_once(attachment_made, [&] {
    attached = make(*this);
    attached_key = key;
  });
  if (attached_key != key) throw std::logic_error("the document's attachment was made under another key");
  return *attached;
}

void QvPdfDocument::open_common() {
  work_budget.reset(QvWorkBudget::bytes_for(size));
  parse_xref();
  ensure_root_object();
  if (root_id > 0) find_pages();
  if (pages.empty()) build_fallback_pages_from_streams();
}

// Opening reads keys by their first occurrence (QxKeyRule::kFirstOccurrence), the trailer's
// as every other key of the document model: which objects and pages a file has rests on it.
void QvPdfDocument::ensure_root_object() {
  if (root_id > 0) return;
  const std::string_view text = bytes();
  int root = -1;
  const size_t trailer = text.rfind("trailer");
  if (trailer != std::string_view::npos) {
    const std::string_view tail = text.substr(trailer);
    root = parse_ref_id_after_key(tail, "/Root", QxKeyRule::kFirstOccurrence);
  }
  if (root <= 0) root = parse_ref_id_after_key(text, "/Root", QxKeyRule::kFirstOccurrence);
  std::scoped_lock lock(root_geometry_load_mutex);
  root_id = root;
}

}  // namespace QvExtract
