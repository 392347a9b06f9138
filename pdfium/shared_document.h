#pragma once
// A PDFium document an editor opened, with the bytes PDFium reads it from. Pages imported
// from a document keep pointing into it (PDFium crashes on them once it is closed), so a
// document holds every document it imported pages from, and each is closed once nothing
// holds it any more. A document loaded from its own saved bytes holds nothing: those
// bytes hold every page.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdfium/pdfium_library.h"

namespace quorvex {

class SharedDocument {
 public:
  // Null when PDFium cannot make or load the document. PDFium must have been started.
  static std::shared_ptr<SharedDocument> create_new();
  static std::shared_ptr<SharedDocument> load_bytes(std::string_view bytes);
  // Loads bytes that other documents may read as well.
  static std::shared_ptr<SharedDocument> load_shared(std::shared_ptr<const std::string> bytes);

  // The bytes of the regular file at `path`, to load with load_shared; null when it names
  // none. Read without PDFium, which opening the path itself would wait on a FIFO.
  static std::shared_ptr<const std::string> read_file(const std::string& path);

  // This document loaded again from the bytes PDFium saves of it, holding no other
  // document; it keeps the known soundness of the page tree, as saving keeps the tree.
  // Null when PDFium cannot save or load it.
  std::shared_ptr<SharedDocument> reloaded() const;

  // A second document over the same bytes, for a document loaded from bytes (null
  // otherwise, or when PDFium refuses them).
  std::shared_ptr<SharedDocument> twin() const;

  ~SharedDocument();
  SharedDocument(const SharedDocument&) = delete;
  SharedDocument& operator=(const SharedDocument&) = delete;

  FPDF_DOCUMENT handle() const { return document_; }

  // Keeps `source` open for as long as this document, which is about to take pages from it.
  void hold(std::shared_ptr<SharedDocument> source);

  // Whether this document is `other` or holds it, directly or through what it holds.
  bool holds(const SharedDocument& other) const;

  // Whether its page tree is fit for edits (see page_tree_check.h), once looked at.
  const std::optional<bool>& page_tree_sound() const { return page_tree_sound_; }
  void set_page_tree_sound(bool sound) { page_tree_sound_ = sound; }

 private:
  SharedDocument() = default;

  FPDF_DOCUMENT document_ = nullptr;
  std::shared_ptr<const std::string> bytes_;  // read by PDFium while the document is open
  std::vector<std::shared_ptr<SharedDocument>> sources_;
  std::optional<bool> page_tree_sound_;
};

}  // namespace quorvex
