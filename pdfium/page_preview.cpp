/*
 * Renders one page of a PDF to packed RGBA pixels. It validates the scale and clip, opens the
 * document afresh and refuses pages that page_draw_refusal flags. It can strip text objects, then
 * draws the page on white with annotations under a step budget, either straight into the caller's
 * sink or into PDFium's own bitmap with the crop copied out. Each PDFium handle is owned by a
 * scoped wrapper, so every early return closes what was opened.
 */
#include "pdfium/page_preview.h"

#include <cmath>
#include <cstdlib>

#include "engine/document/caller_messages.h"
#include "pdfium/page_draw_check.h"
#include "pdfium/page_tree_check.h"
#include "pdfium/pdfium_handles.h"
#include "pdfium/pdfium_limits.h"
#include "pdfium/pixel_row.h"
#include "pdfium/preview_geometry.h"

namespace quorvex {

namespace {

// PDFium's values for a text page object and for the render flags that draw annotations and let
// exceptions through uncaught.
constexpr int kPageObjectText = 1;
constexpr FPDF_DWORD kOpaqueWhite = 0xFFFFFFFF;
constexpr int kRenderAnnotations = 0x01;
constexpr int kRenderNoCatch = 0x100;

// Flag for InitPdfiumForPreview, so the shutdown at exit is registered once however many previews
// are rendered.
std::once_flag preview_started;

void remove_text_objects(const PdfiumApi& api, FPDF_DOCUMENT document, FPDF_PAGE page) {
  // Walked from the last object down, so removing one does not shift the index of any object still
  // to visit; an object is destroyed only when the page gave it up, since otherwise the page still
  // owns it.
  for (int i = api.FPDFPage_CountObjects(page) - 1; i >= 0; --i) {
    FPDF_PAGEOBJECT object = api.FPDFPage_GetObject(page, i);
    if (object != nullptr && api.FPDFPageObj_GetType(object) == kPageObjectText &&
        api.FPDFPage_RemoveObject(page, object)) {
      api.FPDFPageObj_Destroy(object);
    }
  }
  // Rendering draws the page's objects, not its content stream, so a page PDFium would
  // crash regenerating the content of renders the same without.
  if (page_tree_sound(document)) {
    api.FPDFPage_GenerateContent(page);
  }
}

// BGRA (or BGRx) rows of the bitmap inside `crop` into packed RGBA rows.
void copy_rgba(const uint8_t* buffer, int64_t stride, const PixelRect& crop, bool keep_alpha, uint8_t* out) {
  // Row y of the crop starts at y × stride + x0 × 4: with a stride of 4000 and x0 = 10, row 3
  // starts at byte 12040, and each row yields width × 4 packed bytes.
  const size_t width = static_cast<size_t>(crop.x1 - crop.x0);
  for (int64_t y = crop.y0; y < crop.y1; ++y) {
    swap_red_blue(buffer + y * stride + crop.x0 * 4, out, width, keep_alpha ? 0 : 0xFF000000u);
    out += width * 4;
  }
}

bool clip_is_finite(const std::optional<std::array<float, 4>>& clip) {
  // No clip counts as finite; with one, a single NaN or infinity among its four values refuses it.
  if (!clip) {
    return true;
  }
  for (float value : *clip) {
    if (!std::isfinite(value)) {
      return false;
    }
  }
  return true;
}

// Always false, so a caller can return its result; the message is dropped when no error string was
// given.
bool fail(std::string* error, std::string message) {
  if (error != nullptr) {
    *error = std::move(message);
  }
  return false;
}

bool has_alpha(const PdfiumApi& api, FPDF_BITMAP bitmap) {
  const int format = api.FPDFBitmap_GetFormat(bitmap);
  // Only the two BGRA formats count as carrying alpha; any other format is copied with keep_alpha
  // false.
  return format == kBitmapFormatBgra || format == kBitmapFormatBgraPremultiplied;
}

// PDFium's renderer asks whether to pause after each form or shading and every hundred other
// objects of the page: each question counts as a step of work, and past the budget the answer
// is yes.
struct StepBudget : IFSDK_PAUSE {
  uint64_t steps = 0;
  // More than, not at: the renderer may ask kMaxPdfiumRenderSteps times, and the next question is
  // the first one answered yes.
  bool spent() const { return steps > QvExtract::kMaxPdfiumRenderSteps; }
};

FPDF_BOOL pause_when_spent(IFSDK_PAUSE* pause) {
  // The pointer PDFium hands back is the one render_white_with_annotations gave it, a StepBudget,
  // so the downcast holds.
  auto* budget = static_cast<StepBudget*>(pause);
  ++budget->steps;
  return budget->spent();
}

// Draws the page on white, annotations included, in steps; false when it takes more steps
// than a page is given.
bool render_white_with_annotations(const PdfiumApi& api, FPDF_PAGE page, FPDF_BITMAP bitmap, PixelSize size,
                                   std::string* error) {
  // Filled first because PDFium draws over whatever the bitmap holds; pixels the page leaves
  // untouched stay white.
  api.FPDFBitmap_FillRect(bitmap, 0, 0, size.width, size.height, kOpaqueWhite);
  StepBudget budget;
  // IFSDK_PAUSE requires version 1; user stays null because the budget itself travels as the pause
  // pointer.
  budget.version = 1;
  budget.NeedToPauseNow = pause_when_spent;
  budget.user = nullptr;
  int status = api.FPDF_RenderPageBitmap_Start(bitmap, page, 0, 0, size.width, size.height, 0,
                                               kRenderAnnotations | kRenderNoCatch, &budget);
  // Each round lets PDFium go on until it pauses again; the loop ends when PDFium reports it is
  // done or has failed, or once the budget is spent, which leaves status at to-be-continued.
  while (status == kRenderToBeContinued && !budget.spent()) {
    status = api.FPDF_RenderPage_Continue(page, &budget);
  }
  // Closed on every outcome, to let go of the render's state.
  api.FPDF_RenderPage_Close(page);
  if (status == kRenderToBeContinued) {
    return fail(error, "PDFium stopped drawing the page after " + std::to_string(QvExtract::kMaxPdfiumRenderSteps) +
                           " steps (a form, a shading or a hundred other objects each), more than a page is given");
  }
  return true;
}

// The whole page, drawn by PDFium straight into the sink's room and turned to RGBA there.
bool render_whole(const PdfiumApi& api, FPDF_PAGE page, PixelSize size, const PreviewSink& sink,
                  std::string* error) {
  // PDFium draws into the sink's room itself, with rows packed width × 4 bytes apart, so the
  // conversion runs in place on the same buffer.
  uint8_t* out = sink(size.width, size.height);
  if (out == nullptr) {
    return fail(error, "cannot allocate the samples");
  }
  const int stride = size.width * 4;
  ScopedBitmap bitmap(api.FPDFBitmap_CreateEx(size.width, size.height, kBitmapFormatBgra, out, stride));
  if (!bitmap) {
    return fail(error, "FPDFBitmap_CreateEx failed");
  }
  if (!render_white_with_annotations(api, page, bitmap.get(), size, error)) {
    return false;
  }
  copy_rgba(out, stride, PixelRect{0, 0, size.width, size.height}, has_alpha(api, bitmap.get()), out);
  return true;
}

// The page drawn into PDFium's own bitmap, of which the crop is copied out as RGBA.
bool render_clipped(const PdfiumApi& api, FPDF_PAGE page, PixelSize size, const PixelRect& crop,
                    const PreviewSink& sink, std::string* error) {
  // No buffer and a stride of 0 let PDFium allocate, so the stride is read back afterwards rather
  // than taken as width × 4.
  ScopedBitmap bitmap(api.FPDFBitmap_CreateEx(size.width, size.height, kBitmapFormatBgra, nullptr, 0));
  if (!bitmap) {
    return fail(error, "FPDFBitmap_CreateEx failed");
  }
  if (!render_white_with_annotations(api, page, bitmap.get(), size, error)) {
    return false;
  }
  const int stride = api.FPDFBitmap_GetStride(bitmap.get());
  const auto* buffer = static_cast<const uint8_t*>(api.FPDFBitmap_GetBuffer(bitmap.get()));
  if (buffer == nullptr || stride <= 0) {
    return fail(error, "FPDFBitmap_GetBuffer failed");
  }
  const int width = static_cast<int>(crop.x1 - crop.x0);
  const int height = static_cast<int>(crop.y1 - crop.y0);
  // The sink is called even for an empty crop, so it always learns the result's size.
  uint8_t* out = sink(width, height);
  // A clip at or past the right or bottom edge cuts no pixels: no room is needed then.
  if (out == nullptr && width > 0 && height > 0) {
    return fail(error, "cannot allocate the samples");
  }
  copy_rgba(buffer, stride, crop, has_alpha(api, bitmap.get()), out);
  return true;
}

}  // namespace

const char* RenderScaleError(float scale) {
  // Written as !(scale > 0) so that NaN, for which every comparison is false, is refused here too:
  // NaN and −1 give the first message, infinity the second, and 0.5 gives null.
  if (!(scale > 0)) {
    return "scale must be > 0";
  }
  return std::isfinite(scale) ? nullptr : "scale must be finite";
}

void DestroyPdfiumAtExit() { pdfium_api()->FPDF_DestroyLibrary(); }

bool InitPdfiumForPreview() {
  // The captureless lambda becomes the function pointer that start_pdfium_once runs after PDFium
  // first starts, so the exit shutdown is registered only then.
  return start_pdfium_once(preview_started, [] { std::atexit(DestroyPdfiumAtExit); });
}

bool RenderPdfPagePreviewTo(const std::string& path, SourceBytes bytes, int page_index, float scale,
                            const std::optional<std::array<float, 4>>& clip, const PreviewSink& sink,
                            std::string* error, bool hide_text) {
  // Arguments are checked before PDFium is loaded, so a bad scale or clip fails even where the
  // library is missing.
  if (const char* scale_error = RenderScaleError(scale)) {
    return fail(error, scale_error);
  }
  if (!clip_is_finite(clip)) {
    return fail(error, "clip values must be finite");
  }
  if (!InitPdfiumForPreview()) {
    return fail(error, pdfium_load_error());
  }
  const PdfiumApi& api = *pdfium_api();
  ScopedDocument document = open_document_source(path, bytes);
  if (!document) {
    return fail(error, "FPDF_LoadDocument failed, error=" + std::to_string(api.FPDF_GetLastError()));
  }
  // The index is checked first, so the draw check is given only pages that exist.
  if (page_index < 0 || page_index >= api.FPDF_GetPageCount(document.get())) {
    return fail(error, QvExtract::kPageIndexOutOfRange);
  }
  // Refused before FPDF_LoadPage, since PDFium cannot give back the memory of a page once it has
  // started loading it.
  if (std::string refusal = page_draw_refusal(document.get(), page_index); !refusal.empty()) {
    return fail(error, std::move(refusal));
  }
  ScopedPage page(api.FPDF_LoadPage(document.get(), page_index));
  if (!page) {
    return fail(error, "FPDF_LoadPage failed, error=" + std::to_string(api.FPDF_GetLastError()));
  }
  // The removal changes only this loaded page; the document opened here is closed unsaved on
  // return.
  if (hide_text) {
    remove_text_objects(api, document.get(), page.get());
  }
  const float page_width = api.FPDF_GetPageWidthF(page.get());
  const float page_height = api.FPDF_GetPageHeightF(page.get());
  const std::optional<PixelSize> size = preview_pixel_size(page_width, page_height, scale);
  if (!size) {
    return fail(error, "bitmap too large: the page at this scale needs more than 2 GiB");
  }
  // Without a clip the whole page goes straight into the sink's room; with one, PDFium's own
  // bitmap is drawn and only the crop is copied out.
  if (!clip) {
    return render_whole(api, page.get(), *size, sink, error);
  }
  return render_clipped(api, page.get(), *size, preview_crop(*clip, page_width, page_height, scale, *size), sink,
                        error);
}

bool RenderPdfPagePreview(const std::string& path, SourceBytes bytes, int page_index, float scale,
                          const std::optional<std::array<float, 4>>& clip, PreviewImage& image,
                          std::string* error, bool hide_text) {
  // Cleared first so that every failure leaves image empty; pixels go to result and are moved into
  // image only on success.
  image = PreviewImage{};
  PreviewImage result;
  const auto into_result = [&result](int width, int height) {
    result.width = width;
    result.height = height;
    // For an empty crop the vector is resized to zero bytes, and the null data() that may follow
    // is accepted by render_clipped.
    result.stride = width * 4;
    result.samples.resize(static_cast<size_t>(result.stride) * height);
    return result.samples.data();
  };
  if (!RenderPdfPagePreviewTo(path, bytes, page_index, scale, clip, into_result, error, hide_text)) {
    return false;
  }
  image = std::move(result);
  return true;
}

}  // namespace quorvex
