#pragma once
// Rendering one page of a PDF to RGBA pixels through PDFium.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pdfium/pdfium_handles.h"

namespace quorvex {

struct PreviewImage {
  int width = 0;
  int height = 0;
  int stride = 0;  // width × 4
  int channels = 4;
  std::vector<uint8_t> samples;  // height rows, top first, of width pixels R G B A
};

// Opens the PDF afresh (the bytes when given, else the file at `path`), renders the page
// at `scale` pixels per point on white with annotations, and cuts out `clip` (x0 y0 x1 y1
// in points from the top-left corner; the cut may have no pixels). False with `error`
// set when anything fails; `image` is then empty.
bool RenderPdfPagePreview(const std::string& path, SourceBytes bytes, int page_index, float scale,
                          const std::optional<std::array<float, 4>>& clip, PreviewImage& image,
                          std::string* error, bool hide_text);

// Where the RGBA rows of a render go: called once with the result's width and height,
// it returns room for width × 4 × height bytes, or null when it has none (null is no
// failure when that is 0 bytes).
using PreviewSink = std::function<uint8_t*(int width, int height)>;

// RenderPdfPagePreview writing into the sink's room instead of an image, so that a
// caller's buffer receives the pixels without a copy.
bool RenderPdfPagePreviewTo(const std::string& path, SourceBytes bytes, int page_index, float scale,
                            const std::optional<std::array<float, 4>>& clip, const PreviewSink& sink,
                            std::string* error, bool hide_text);

// Why a scale cannot be rendered ("scale must be > 0", NaN included), or null.
const char* RenderScaleError(float scale);

// Starts PDFium once per process for rendering and shuts it down at exit; false when
// the library cannot be loaded.
bool InitPdfiumForPreview();
void DestroyPdfiumAtExit();

}  // namespace quorvex
