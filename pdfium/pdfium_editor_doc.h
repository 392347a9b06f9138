#pragma once
// The native object behind a Python PdfiumEditorDoc: one PDFium document to combine
// pages of, empty pages, place images on and save. Failures throw std::runtime_error
// with the message Python shows.

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "pdfium/pdfium_handles.h"
#include "pdfium/pdfium_library.h"
#include "pdfium/shared_document.h"

struct PyPdfiumEditorDoc {
  // The open document and the bytes it was loaded from; null when none is open. Also
  // held by every document that imported pages from it.
  std::shared_ptr<quorvex::SharedDocument> document;

  // A new document without pages (a closed one when PDFium cannot make it).
  PyPdfiumEditorDoc();
  PyPdfiumEditorDoc(const PyPdfiumEditorDoc&) = delete;
  PyPdfiumEditorDoc& operator=(const PyPdfiumEditorDoc&) = delete;

  static std::unique_ptr<PyPdfiumEditorDoc> from_bytes(std::string_view bytes);
  // The document in a file's bytes, read by SharedDocument::read_file (null when it read none).
  static std::unique_ptr<PyPdfiumEditorDoc> from_file(std::shared_ptr<const std::string> bytes);

  void close();
  void import_pages(PyPdfiumEditorDoc& other, const std::string& page_range);
  std::string save();
  // Writes what save() gave to `path`, as save_to_file does; makes no PDFium call.
  static void write_file(const std::string& path, std::string_view bytes);
  void clean_contents(int page_index);
  void insert_image_rgba(int page_index, int width, int height, std::string_view rgba,
                         const std::array<float, 4>& rect);
  void show_pdf_page(int page_index, PyPdfiumEditorDoc& other, int other_page_index,
                     const std::array<float, 4>& rect, bool keep_aspect);

 private:
  struct Unopened {};
  explicit PyPdfiumEditorDoc(Unopened);
  quorvex::FPDF_DOCUMENT checked() const;
  // The page, loaded; null when the document has no such page. Throws when PDFium must not
  // load it (page_draw_check.h).
  quorvex::ScopedPage load_page(int page_index);
  // The document to import pages from `other`: its own, after this document is replaced
  // by a reloaded copy when importing directly would make `other` hold this document (or
  // be it); from itself, a second document over the copy's bytes.
  std::shared_ptr<quorvex::SharedDocument> import_source(PyPdfiumEditorDoc& other);
  // Whether PDFium can insert pages and regenerate page contents without crashing;
  // looked at once per document (PDFium's own edits keep a sound tree sound).
  bool page_tree_sound();
};
