#include "pdfium/shared_document.h"

#include <algorithm>
#include <unordered_set>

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
  std::shared_ptr<SharedDocument> document(new SharedDocument());
  document->bytes_.assign(bytes);
  document->document_ =
      pdfium_api()->FPDF_LoadMemDocument64(document->bytes_.data(), document->bytes_.size(), "");
  return opened(std::move(document));
}

std::shared_ptr<SharedDocument> SharedDocument::load_path(const std::string& path) {
  // A path with a NUL byte names no file; cut short at it, it would name another.
  if (path.find('\0') != std::string::npos) {
    return nullptr;
  }
  std::shared_ptr<SharedDocument> document(new SharedDocument());
  document->document_ = pdfium_api()->FPDF_LoadDocument(path.c_str(), "");
  return opened(std::move(document));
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
