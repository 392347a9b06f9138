/*
 * Declares the handle types and C-layout structs PDFium's interface uses, and lists every bound
 * function once in the QV_PDFIUM_FUNCTIONS X-macro. The same list expands into PdfiumApi, a table
 * of null-initialised function pointers. A caller first runs start_pdfium_once with its own
 * once_flag, then calls through the table pdfium_api() returns. When that table is null,
 * pdfium_load_error() explains why. The structs below are passed to PDFium by pointer, so their
 * field order and types must match PDFium's own declarations exactly.
 */
#pragma once
// The PDFium functions this project calls, declared here and bound at run time from
// the libpdfium.so that is installed beside the module. PDFium is not thread-safe:
// every call through this table is made with the Python interpreter lock held.

#include <mutex>
#include <string>

namespace quorvex {

// PDFium's public types, as its C interface declares them on Linux.
using FPDF_DOCUMENT = struct fpdf_document_t__*;
using FPDF_PAGE = struct fpdf_page_t__*;
using FPDF_PAGEOBJECT = struct fpdf_pageobject_t__*;
using FPDF_PATHSEGMENT = struct fpdf_pathsegment_t*;
using FPDF_BITMAP = struct fpdf_bitmap_t__*;
using FPDF_BOOL = int;
using FPDF_DWORD = unsigned long;

// Bitmap formats of FPDFBitmap_CreateEx and FPDFBitmap_GetFormat: four bytes a pixel, blue
// first, the last byte alpha (straight or premultiplied).
inline constexpr int kBitmapFormatBgra = 4;
// Both values can come back from FPDFBitmap_GetFormat, so code that reads a bitmap's bytes must
// accept either one. In the premultiplied form the colour bytes are already scaled by alpha.
inline constexpr int kBitmapFormatBgraPremultiplied = 5;

// The PDF affine matrix: a point (x, y) maps to (a·x + c·y + e, b·x + d·y + f). For example, {2,
// 0, 0, 2, 10, 0} doubles the size and shifts right by 10. FPDFPageObj_GetMatrix fills it through
// a pointer.
struct FS_MATRIX {
  // Six consecutive floats with no padding, in the order PDFium writes them.
  float a, b, c, d, e, f;
};

// Filled by FPDF_GetPageSizeByIndexF with the page's size in PDF points (1/72 inch).
struct FS_SIZEF {
  float width, height;
};

// The sink FPDF_SaveAsCopy writes the saved document through. It calls WriteBlock with consecutive
// chunks of the file, in order. Because `self` is the very struct that was passed in, a caller can
// make this struct the first member of a larger one and cast `self` back to reach its own state.
struct FPDF_FILEWRITE {
  // PDFium's interface version for this struct; PDFium expects 1.
  int version;
  // Returns nonzero when the chunk was accepted. A zero return makes the save fail.
  int (*WriteBlock)(FPDF_FILEWRITE* self, const void* data, unsigned long size);
};

// What the progressive renderer asks, between parts of its work, whether to stop.
struct IFSDK_PAUSE {
  // Interface version, which PDFium expects to be 1.
  int version;
  // Nonzero tells the renderer to stop for now. FPDF_RenderPageBitmap_Start or
  // FPDF_RenderPage_Continue then returns kRenderToBeContinued, and the caller decides whether to
  // continue.
  FPDF_BOOL (*NeedToPauseNow)(IFSDK_PAUSE* self);
  // Free for the caller's own state, reached through `self` inside NeedToPauseNow; PDFium does not
  // read it.
  void* user;
};

// What FPDF_RenderPageBitmap_Start and FPDF_RenderPage_Continue return.
inline constexpr int kRenderToBeContinued = 1;

// X(return type, name, parameter list) for every function used.
#define QV_PDFIUM_FUNCTIONS(X)                                                                               \
  X(void, FPDF_InitLibrary, ())                                                                              \
  X(void, FPDF_DestroyLibrary, ())                                                                           \
  X(unsigned long, FPDF_GetLastError, ())                                                                    \
  X(FPDF_DOCUMENT, FPDF_CreateNewDocument, ())                                                               \
  X(FPDF_DOCUMENT, FPDF_LoadDocument, (const char* path, const char* password))                              \
  X(FPDF_DOCUMENT, FPDF_LoadMemDocument64, (const void* data, size_t size, const char* password))            \
  X(void, FPDF_CloseDocument, (FPDF_DOCUMENT document))                                                      \
  X(int, FPDF_GetPageCount, (FPDF_DOCUMENT document))                                                        \
  X(FPDF_BOOL, FPDF_ImportPages, (FPDF_DOCUMENT dest, FPDF_DOCUMENT src, const char* range, int index))      \
  X(FPDF_BOOL, FPDF_ImportPagesByIndex,                                                                      \
    (FPDF_DOCUMENT dest, FPDF_DOCUMENT src, const int* indices, unsigned long count, int index))             \
  X(FPDF_BOOL, FPDF_SaveAsCopy, (FPDF_DOCUMENT document, FPDF_FILEWRITE * writer, FPDF_DWORD flags))         \
  X(FPDF_PAGE, FPDF_LoadPage, (FPDF_DOCUMENT document, int index))                                           \
  X(FPDF_BOOL, FPDF_GetPageSizeByIndexF, (FPDF_DOCUMENT document, int index, FS_SIZEF * size))                \
  X(void, FPDF_ClosePage, (FPDF_PAGE page))                                                                  \
  X(float, FPDF_GetPageWidthF, (FPDF_PAGE page))                                                             \
  X(float, FPDF_GetPageHeightF, (FPDF_PAGE page))                                                            \
  X(int, FPDF_RenderPageBitmap_Start,                                                                        \
    (FPDF_BITMAP bitmap, FPDF_PAGE page, int x, int y, int width, int height, int rotate, int flags,         \
     IFSDK_PAUSE* pause))                                                                                    \
  X(int, FPDF_RenderPage_Continue, (FPDF_PAGE page, IFSDK_PAUSE * pause))                                    \
  X(void, FPDF_RenderPage_Close, (FPDF_PAGE page))                                                           \
  X(int, FPDFPage_CountObjects, (FPDF_PAGE page))                                                            \
  X(FPDF_PAGEOBJECT, FPDFPage_GetObject, (FPDF_PAGE page, int index))                                        \
  X(FPDF_BOOL, FPDFPage_InsertObject, (FPDF_PAGE page, FPDF_PAGEOBJECT object))                              \
  X(FPDF_BOOL, FPDFPage_RemoveObject, (FPDF_PAGE page, FPDF_PAGEOBJECT object))                              \
  X(FPDF_BOOL, FPDFPage_GenerateContent, (FPDF_PAGE page))                                                   \
  X(int, FPDFPageObj_GetType, (FPDF_PAGEOBJECT object))                                                      \
  X(void, FPDFPageObj_Destroy, (FPDF_PAGEOBJECT object))                                                     \
  X(FPDF_BOOL, FPDFPageObj_GetBounds,                                                                        \
    (FPDF_PAGEOBJECT object, float* left, float* bottom, float* right, float* top))                          \
  X(FPDF_BOOL, FPDFPageObj_GetMatrix, (FPDF_PAGEOBJECT object, FS_MATRIX * matrix))                          \
  X(void, FPDFPageObj_Transform,                                                                             \
    (FPDF_PAGEOBJECT object, double a, double b, double c, double d, double e, double f))                    \
  X(FPDF_BOOL, FPDFPageObj_GetFillColor,                                                                     \
    (FPDF_PAGEOBJECT object, unsigned int* r, unsigned int* g, unsigned int* b, unsigned int* a))            \
  X(FPDF_BOOL, FPDFPageObj_GetStrokeColor,                                                                   \
    (FPDF_PAGEOBJECT object, unsigned int* r, unsigned int* g, unsigned int* b, unsigned int* a))            \
  X(FPDF_BOOL, FPDFPageObj_GetStrokeWidth, (FPDF_PAGEOBJECT object, float* width))                           \
  X(int, FPDFPageObj_GetLineCap, (FPDF_PAGEOBJECT object))                                                   \
  X(int, FPDFPageObj_GetLineJoin, (FPDF_PAGEOBJECT object))                                                  \
  X(FPDF_BOOL, FPDFPageObj_GetDashPhase, (FPDF_PAGEOBJECT object, float* phase))                             \
  X(int, FPDFPageObj_GetDashCount, (FPDF_PAGEOBJECT object))                                                 \
  X(FPDF_BOOL, FPDFPageObj_GetDashArray, (FPDF_PAGEOBJECT object, float* dashes, size_t count))              \
  X(FPDF_PAGEOBJECT, FPDFPageObj_NewImageObj, (FPDF_DOCUMENT document))                                      \
  X(FPDF_BOOL, FPDFImageObj_SetBitmap,                                                                       \
    (FPDF_PAGE * pages, int count, FPDF_PAGEOBJECT image, FPDF_BITMAP bitmap))                               \
  X(int, FPDFPath_CountSegments, (FPDF_PAGEOBJECT path))                                                     \
  X(FPDF_PATHSEGMENT, FPDFPath_GetPathSegment, (FPDF_PAGEOBJECT path, int index))                            \
  X(FPDF_BOOL, FPDFPath_GetDrawMode, (FPDF_PAGEOBJECT path, int* fill_mode, FPDF_BOOL* stroke))              \
  X(FPDF_BOOL, FPDFPathSegment_GetPoint, (FPDF_PATHSEGMENT segment, float* x, float* y))                     \
  X(int, FPDFPathSegment_GetType, (FPDF_PATHSEGMENT segment))                                                \
  X(FPDF_BOOL, FPDFPathSegment_GetClose, (FPDF_PATHSEGMENT segment))                                         \
  X(FPDF_BITMAP, FPDFBitmap_CreateEx, (int width, int height, int format, void* buffer, int stride))         \
  X(FPDF_BOOL, FPDFBitmap_FillRect,                                                                          \
    (FPDF_BITMAP bitmap, int left, int top, int width, int height, FPDF_DWORD color))                        \
  X(int, FPDFBitmap_GetFormat, (FPDF_BITMAP bitmap))                                                         \
  X(void*, FPDFBitmap_GetBuffer, (FPDF_BITMAP bitmap))                                                       \
  X(int, FPDFBitmap_GetStride, (FPDF_BITMAP bitmap))                                                         \
  X(void, FPDFBitmap_Destroy, (FPDF_BITMAP bitmap))

// One member per QV_PDFIUM_FUNCTIONS entry, each named exactly after PDFium's exported symbol.
// Adding a function to the list adds its pointer here with no other edit to this struct.
struct PdfiumApi {
// For example, X(int, FPDF_GetPageCount, (FPDF_DOCUMENT document)) becomes
// `int(*FPDF_GetPageCount)(FPDF_DOCUMENT document) = nullptr;`. The null default means any
// function not yet bound stays null rather than holding garbage.
#define QV_PDFIUM_POINTER(ret, name, params) ret(*name) params = nullptr;
  // Expands the whole list here. The helper macro is undefined straight after, so the name
  // QV_PDFIUM_POINTER does not leak to includers.
  QV_PDFIUM_FUNCTIONS(QV_PDFIUM_POINTER)
#undef QV_PDFIUM_POINTER
};

// The bound functions, loaded on the first call; null when libpdfium.so cannot be
// loaded from the module's directory or lacks one of the functions.
const PdfiumApi* pdfium_api();

// Why pdfium_api() is null: a message fit for a Python RuntimeError.
const std::string& pdfium_load_error();

// Loads PDFium and calls FPDF_InitLibrary (then `after`, when given) the first time it
// meets `started`; false when the library cannot be loaded.
bool start_pdfium_once(std::once_flag& started, void (*after)() = nullptr);

}  // namespace quorvex
