#include "pdfium/pdfium_editor_doc.h"

#include <cstdint>
#include <stdexcept>

#include "pdfium/page_draw_check.h"
#include "pdfium/page_tree_check.h"
#include "pdfium/pdfium_handles.h"
#include "pdfium/pixel_row.h"
#include "pdfium/replace_file.h"

using quorvex::FPDF_PAGE;
using quorvex::PdfiumApi;

namespace {

std::once_flag editor_started;

// Loads and starts PDFium for the editor, or throws why it cannot.
void init_pdfium_for_editor() {
  if (!quorvex::start_pdfium_once(editor_started)) {
    throw std::runtime_error(quorvex::pdfium_load_error());
  }
}

[[noreturn]] void throw_error(const char* message) { throw std::runtime_error(message); }

// Rows of packed R G B A pixels into PDFium's B G R A rows.
void copy_rgba_to_bgra(std::string_view rgba, int width, int height, uint8_t* buffer, int stride) {
  const auto* source = reinterpret_cast<const uint8_t*>(rgba.data());
  for (int y = 0; y < height; ++y) {
    quorvex::swap_red_blue(source + static_cast<size_t>(y) * width * 4, buffer + static_cast<size_t>(y) * stride,
                           static_cast<size_t>(width), 0);
  }
}

}  // namespace

PyPdfiumEditorDoc::PyPdfiumEditorDoc(Unopened) {}

PyPdfiumEditorDoc::PyPdfiumEditorDoc() {
  init_pdfium_for_editor();
  document = quorvex::SharedDocument::create_new();
}

std::unique_ptr<PyPdfiumEditorDoc> PyPdfiumEditorDoc::from_bytes(std::string_view bytes) {
  init_pdfium_for_editor();
  auto editor = std::unique_ptr<PyPdfiumEditorDoc>(new PyPdfiumEditorDoc(Unopened{}));
  editor->document = quorvex::SharedDocument::load_bytes(bytes);
  if (!editor->document) {
    throw_error("FPDF_LoadMemDocument64 failed");
  }
  return editor;
}

std::unique_ptr<PyPdfiumEditorDoc> PyPdfiumEditorDoc::from_file(std::shared_ptr<const std::string> bytes) {
  init_pdfium_for_editor();
  auto editor = std::unique_ptr<PyPdfiumEditorDoc>(new PyPdfiumEditorDoc(Unopened{}));
  editor->document = bytes ? quorvex::SharedDocument::load_shared(std::move(bytes)) : nullptr;
  if (!editor->document) {
    throw_error("FPDF_LoadDocument failed");
  }
  return editor;
}

quorvex::FPDF_DOCUMENT PyPdfiumEditorDoc::checked() const {
  if (!document) {
    throw_error("Invalid document");
  }
  return document->handle();
}

// PDFium closes the document once no document that imported pages from it is open either.
void PyPdfiumEditorDoc::close() { document.reset(); }

std::shared_ptr<quorvex::SharedDocument> PyPdfiumEditorDoc::import_source(PyPdfiumEditorDoc& other) {
  std::shared_ptr<quorvex::SharedDocument> source = other.document;
  if (!source->holds(*document)) {
    return source;
  }
  // PDFium cannot import a document into itself (it aborts the process), and two
  // documents holding each other would never be closed. This document is replaced by a
  // copy loaded from its saved bytes, which holds nothing (the source still holds the
  // old one), so memory stays that of one copy however often this happens. From
  // itself, it imports a second document over the copy's bytes.
  std::shared_ptr<quorvex::SharedDocument> copy = document->reloaded();
  if (copy && source == document) {
    source = copy->twin();
  }
  if (!copy || !source) {
    throw_error("FPDF_ImportPages failed");
  }
  document = std::move(copy);
  return source;
}

bool PyPdfiumEditorDoc::page_tree_sound() {
  if (!document->page_tree_sound()) {
    document->set_page_tree_sound(quorvex::page_tree_sound(document->handle()));
  }
  return *document->page_tree_sound();
}

void PyPdfiumEditorDoc::import_pages(PyPdfiumEditorDoc& other, const std::string& page_range) {
  other.checked();
  checked();
  if (!page_tree_sound()) {
    throw_error("FPDF_ImportPages failed");
  }
  std::shared_ptr<quorvex::SharedDocument> source = import_source(other);
  // Held before the import: pages PDFium has taken over point into it even if it fails.
  document->hold(source);
  const char* range = page_range.empty() ? nullptr : page_range.c_str();
  if (!quorvex::pdfium_api()->FPDF_ImportPages(document->handle(), source->handle(), range, 0)) {
    throw_error("FPDF_ImportPages failed");
  }
}

std::string PyPdfiumEditorDoc::save() {
  std::string bytes;
  if (!quorvex::save_as_copy(checked(), bytes)) {
    throw_error("FPDF_SaveAsCopy failed");
  }
  return bytes;
}

void PyPdfiumEditorDoc::write_file(const std::string& path, std::string_view bytes) {
  switch (quorvex::replace_file(path, bytes)) {
    case quorvex::FileWriteStatus::kWritten:
      return;
    case quorvex::FileWriteStatus::kCannotOpen:
      throw_error("Cannot open file for writing");
    case quorvex::FileWriteStatus::kWriteFailed:
      throw_error("Failed to write file");
  }
}

quorvex::ScopedPage PyPdfiumEditorDoc::load_page(int page_index) {
  const PdfiumApi& api = *quorvex::pdfium_api();
  const quorvex::FPDF_DOCUMENT handle = checked();
  if (page_index < 0 || page_index >= api.FPDF_GetPageCount(handle)) {
    return nullptr;
  }
  if (const std::string refusal = quorvex::page_draw_refusal(handle, page_index); !refusal.empty()) {
    throw std::runtime_error("Failed to load page: " + refusal);
  }
  return quorvex::ScopedPage(api.FPDF_LoadPage(handle, page_index));
}

void PyPdfiumEditorDoc::clean_contents(int page_index) {
  const PdfiumApi& api = *quorvex::pdfium_api();
  quorvex::ScopedPage page = load_page(page_index);
  if (!page || !page_tree_sound()) {
    return;
  }
  // Taken from the front: PDFium looks an object up from the first, so this is linear
  // where taking them from the back is quadratic.
  while (api.FPDFPage_CountObjects(page.get()) > 0) {
    quorvex::FPDF_PAGEOBJECT object = api.FPDFPage_GetObject(page.get(), 0);
    if (object == nullptr || !api.FPDFPage_RemoveObject(page.get(), object)) {
      break;
    }
    api.FPDFPageObj_Destroy(object);
  }
  api.FPDFPage_GenerateContent(page.get());
}

void PyPdfiumEditorDoc::insert_image_rgba(int page_index, int width, int height, std::string_view rgba,
                                          const std::array<float, 4>& rect) {
  const PdfiumApi& api = *quorvex::pdfium_api();
  quorvex::ScopedPage page = load_page(page_index);
  if (!page || !page_tree_sound()) {
    throw_error("Failed to load page");
  }
  quorvex::FPDF_DOCUMENT handle = checked();
  quorvex::ScopedPageObject image(api.FPDFPageObj_NewImageObj(handle));
  if (!image) {
    throw_error("Failed to create image object");
  }
  if (width <= 0 || height <= 0) {
    throw_error("Failed to create bitmap");
  }
  if (rgba.size() / 4 / static_cast<uint64_t>(width) < static_cast<uint64_t>(height)) {
    throw_error("RGBA buffer too small");
  }
  quorvex::ScopedBitmap bitmap(api.FPDFBitmap_CreateEx(width, height, quorvex::kBitmapFormatBgra, nullptr, 0));
  uint8_t* pixels = bitmap ? static_cast<uint8_t*>(api.FPDFBitmap_GetBuffer(bitmap.get())) : nullptr;
  const int stride = bitmap ? api.FPDFBitmap_GetStride(bitmap.get()) : 0;
  if (pixels == nullptr || stride < int64_t{width} * 4) {
    throw_error("Failed to create bitmap");
  }
  copy_rgba_to_bgra(rgba, width, height, pixels, stride);
  FPDF_PAGE pages[] = {page.get()};
  if (!api.FPDFImageObj_SetBitmap(pages, 1, image.get(), bitmap.get())) {
    throw_error("Failed to set bitmap");
  }
  bitmap.reset();
  api.FPDFPageObj_Transform(image.get(), rect[2] - rect[0], 0, 0, rect[3] - rect[1], rect[0], rect[1]);
  if (api.FPDFPage_InsertObject(page.get(), image.get())) {
    image.release();  // the page owns it now
  }
  api.FPDFPage_GenerateContent(page.get());
}

void PyPdfiumEditorDoc::show_pdf_page(int, PyPdfiumEditorDoc&, int, const std::array<float, 4>&, bool) {}
