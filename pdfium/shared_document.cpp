#include "pdfium/shared_document.h"

#include <algorithm>
#include <unordered_set>

#include "engine/document/regular_file.h"
#include "pdfium/pdfium_handles.h"

namespace quorvex {

namespace {

// Made by the factories alone, and only kept when PDFium gave a document.
std::shared_ptr<SharedDocument> opened(std::shared_ptr<SharedDocument> document) {
  return document->handle() != nullptr ? document : nullptr;
}

}  // namespace

std::shared_ptr<SharedDocument> SharedDocument::create_new() {
  std::shared_ptr<SharedDocument> document(new SharedDocument());
  document->document_ = pdfium_api()->FPDF_CreateNewDocument();
  return opened(std::move(document));
}

std::shared_ptr<SharedDocument> SharedDocument::load_bytes(std::string_view bytes) {
  return load_shared(std::make_shared<const std::string>(bytes));
}

std::shared_ptr<SharedDocument> SharedDocument::load_shared(std::shared_ptr<const std::string> bytes) {
  std::shared_ptr<SharedDocument> document(new SharedDocument());
  document->bytes_ = std::move(bytes);
  document->document_ = pdfium_api()->FPDF_LoadMemDocument64(document->bytes_->data(), document->bytes_->size(), "");
  return opened(std::move(document));
}

std::shared_ptr<SharedDocument> SharedDocument::reloaded() const {
  std::string saved;
  if (!save_as_copy(document_, saved)) {
    return nullptr;
  }
  std::shared_ptr<SharedDocument> copy = load_shared(std::make_shared<const std::string>(std::move(saved)));
  if (copy) {
    copy->page_tree_sound_ = page_tree_sound_;
  }
  return copy;
}

std::shared_ptr<SharedDocument> SharedDocument::twin() const {
  return bytes_ ? load_shared(bytes_) : nullptr;
}

std::shared_ptr<const std::string> SharedDocument::read_file(const std::string& path) {
  // A path with a NUL byte names no file (cut short at it, it would name another).
  const QvExtract::QvRegularFile file(path);
  if (!file.is_open()) {
    return nullptr;
  }
  const std::vector<uint8_t> bytes = file.read_whole();
  return std::make_shared<const std::string>(bytes.begin(), bytes.end());
}

SharedDocument::~SharedDocument() {
  // Closed before its bytes and its sources go: it reads both.
  if (document_ != nullptr) {
    pdfium_api()->FPDF_CloseDocument(document_);
  }
}

void SharedDocument::hold(std::shared_ptr<SharedDocument> source) {
  if (std::find(sources_.begin(), sources_.end(), source) == sources_.end()) {
    sources_.push_back(std::move(source));
  }
}

bool SharedDocument::holds(const SharedDocument& other) const {
  // A walk over what is held, visiting each document once: several may hold the same.
  std::vector<const SharedDocument*> pending{this};
  std::unordered_set<const SharedDocument*> seen;
  while (!pending.empty()) {
    const SharedDocument* document = pending.back();
    pending.pop_back();
    if (document == &other) {
      return true;
    }
    if (!seen.insert(document).second) {
      continue;
    }
    for (const auto& source : document->sources_) {
      pending.push_back(source.get());
    }
  }
  return false;
}

}  // namespace quorvex
