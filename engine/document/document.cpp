// Opening a document: the factories and the steps both share.

#include "engine/document/document.h"

#include <unistd.h>

#include "engine/document/lexer.h"

namespace QvExtract {

int QvPdfDocument::parse_ref_id_after_key(const std::string& text, const std::string& key) {
  return qx_ref_id_at(text, find_value_after_key(text, key));
}

std::shared_ptr<QvPdfDocument> QvPdfDocument::open(const std::string& path) {
  // A NUL would silently cut the path short.
  if (path.find('\0') != std::string::npos) return nullptr;
  auto doc = std::make_shared<QvPdfDocument>(Key{});
  doc->file = map_file(path);
  if (doc->file.fd == -1) return nullptr;
  if (doc->file.address && doc->file.length) {
    doc->data = static_cast<const uint8_t*>(doc->file.address);
    doc->size = doc->file.length;
  } else {
    doc->read_whole_file();
  }
  doc->open_common();
  return doc;
}

std::shared_ptr<QvPdfDocument> QvPdfDocument::open_from_memory(const std::vector<uint8_t>& bytes) {
  auto doc = std::make_shared<QvPdfDocument>(Key{});
  doc->owned_bytes = bytes;
  doc->data = doc->owned_bytes.data();
  doc->size = doc->owned_bytes.size();
  doc->open_common();
  return doc;
}

// Used when the mapping failed or the file is empty. Bytes that cannot be read stay zero.
void QvPdfDocument::read_whole_file() {
  const off_t end = lseek(file.fd, 0, SEEK_END);
  if (end <= 0) return;
  owned_bytes.assign(static_cast<size_t>(end), 0);
  size_t done = 0;
  while (done < owned_bytes.size()) {
    const ssize_t n = pread(file.fd, owned_bytes.data() + done, owned_bytes.size() - done, static_cast<off_t>(done));
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  data = owned_bytes.data();
  size = owned_bytes.size();
}

void QvPdfDocument::open_common() {
  work_budget.reset(QvWorkBudget::bytes_for(size));
  parse_xref();
  ensure_root_object();
  if (root_id > 0) find_pages();
  if (pages.empty()) build_fallback_pages_from_streams();
}

void QvPdfDocument::ensure_root_object() {
  if (root_id > 0) return;
  const std::string_view text = bytes();
  int root = -1;
  const size_t trailer = text.rfind("trailer");
  if (trailer != std::string_view::npos) {
    const std::string_view tail = text.substr(trailer);
    root = qx_ref_id_at(tail, find_value_after_key(tail, "/Root"));
  }
  if (root <= 0) root = qx_ref_id_at(text, find_value_after_key(text, "/Root"));
  std::scoped_lock lock(cache_mutex);
  root_id = root;
}

}  // namespace QvExtract
