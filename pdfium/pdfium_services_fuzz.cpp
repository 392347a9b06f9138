// Fuzz target for the PDFium services on a hostile PDF: rendering (with a clip and with
// text hidden), the drawing list, and the editor loading it, combining it with another
// document both ways, emptying pages, placing an image and saving.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "pdfium/drawings.h"
#include "pdfium/page_preview.h"
#include "pdfium/pdfium_editor_doc.h"

namespace {

constexpr size_t kMaxInputBytes = 1 << 18;
constexpr int kMaxPages = 2;
constexpr float kScale = 0.25f;
constexpr int64_t kMaxPixels = 1 << 22;  // a bitmap of at most 16 MiB

const std::string kOtherPdf =
    "%PDF-1.7\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
    "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
    "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 50 50] >>\nendobj\n"
    "trailer\n<< /Root 1 0 R >>\n%%EOF\n";

// A clip across the page and clips past its right and bottom edges (no pixels).
const std::array<float, 4> kClips[] = {{-5, 20, 70.5f, 10}, {1e6f, 0, 2e6f, 10}, {0, 1e6f, 10, 2e6f}};

// Renders the whole page when its bitmap is small, then (as it is small) clips of it.
void render(std::span<const uint8_t> bytes, int page_index, bool hide_text) {
  std::vector<uint8_t> room;
  const quorvex::PreviewSink sink = [&room](int width, int height) -> uint8_t* {
    if (int64_t{width} * height > kMaxPixels) return nullptr;
    room.resize(static_cast<size_t>(width) * 4 * height);
    return room.data();
  };
  if (quorvex::RenderPdfPagePreviewTo("", bytes, page_index, kScale, std::nullopt, sink, nullptr, hide_text)) {
    for (const auto& clip : kClips) {
      quorvex::RenderPdfPagePreviewTo("", bytes, page_index, kScale, clip, sink, nullptr, false);
    }
  }
}

template <typename Call>
void ignoring_failure(Call call) {
  try {
    call();
  } catch (const std::runtime_error&) {
  }
}

void edit(std::string_view input) {
  std::unique_ptr<PyPdfiumEditorDoc> doc;
  ignoring_failure([&] { doc = PyPdfiumEditorDoc::from_bytes(input); });
  if (!doc) return;
  auto other = PyPdfiumEditorDoc::from_bytes(kOtherPdf);
  ignoring_failure([&] { other->import_pages(*doc, ""); });
  ignoring_failure([&] { doc->import_pages(*other, "1"); });
  ignoring_failure([&] { doc->import_pages(*doc, "1"); });
  doc->close();
  for (int i = 0; i < kMaxPages; ++i) {
    other->clean_contents(i);
    ignoring_failure([&] { other->insert_image_rgba(i, 1, 1, "\xff\x00\x00\xff", {0, 0, 10, 10}); });
  }
  ignoring_failure([&] { PyPdfiumEditorDoc::from_bytes(other->save()); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInputBytes || !quorvex::InitPdfiumForPreview() || !Quorvex::init_pdfium_for_drawings()) return 0;
  const std::span<const uint8_t> bytes(data, size);
  for (int i = 0; i < kMaxPages; ++i) {
    render(bytes, i, i == 1);
    Quorvex::GetPageDrawings("", bytes, i);
  }
  edit(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
