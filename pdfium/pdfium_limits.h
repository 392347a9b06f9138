#pragma once
// Caps on the work and memory that one input may cause through PDFium. Each has its
// reason. Hitting a cap gives a shorter or empty result, never an error.

#include <cstddef>
#include <cstdint>

namespace QvExtract {

// Temporary file names PdfiumEditorDoc.save_to_file tries beside its target, fewer than the
// document's writer tries (kMaxTempNameAttempts): past them it writes the target in place.
inline constexpr int kMaxSaveTempNameAttempts = 16;

// A rendered page's bitmap: PDFium refuses bitmaps whose size does not fit 32 bits, and
// staying under 2 GiB keeps its int strides and offsets, and ours, from overflowing.
inline constexpr int64_t kMaxRenderBitmapBytes = INT32_MAX;

// Streams (forms, tiling patterns, soft masks, Type 3 glyphs and annotation appearances,
// each with the resources it is drawn with) that the check made before PDFium loads a page
// follows; a page that draws more is not handed to PDFium. Real pages draw a few hundred.
inline constexpr size_t kMaxPdfiumPageStreams = size_t{1} << 16;
// Forms PDFium may make while it loads a page: it holds a copy of a form for every place the
// form is drawn (a form drawn twice inside a form drawn twice is four), so forty levels of
// forms that each draw the next twice make 2^40 and twenty already take 1.5 GB. A page past
// it is not handed to PDFium; real pages make a few thousand at most.
inline constexpr uint64_t kMaxPdfiumPageFormDraws = uint64_t{1} << 16;
// What PDFium may draw of a page in all: every operator, path segment and shown glyph, and
// every image pixel, of each stream counted as often as the stream is drawn (a form at each
// place it is named, a tiling pattern at each cell of each fill, a soft mask at each paint,
// a Type 3 glyph at each code). Fifteen levels of forms that each draw the next twice over
// 2,000 lines make 327 million and take PDFium past 4 GB; a page past it is not handed to
// PDFium. Real pages draw at most 16 million (a page whose tiling pattern draws an image in
// each of its cells).
inline constexpr uint64_t kMaxPdfiumPageDrawnWork = uint64_t{1} << 25;
// An operator that paints counts as this many: PDFium holds an object for each, of a few
// hundred bytes (a path segment or a glyph in it takes a few dozen), so the cap keeps a page's
// objects under two gigabytes.
inline constexpr uint64_t kPdfiumPaintWork = 8;
// Bytes PDFium holds at most for a unit of that work in the forms it copies while a page is
// loaded (measured: a few dozen for a path, a glyph or a line of text). A page is not handed
// to PDFium when the process's address-space limit leaves less than this many for each unit:
// PDFium cannot give back the memory of a page it fails to load, and its next allocation ends
// the process.
inline constexpr uint64_t kPdfiumBytesPerDrawnWork = 48;
// Image pixels that count as one unit of that work: PDFium decodes an image once and keeps no
// copy of it for each place it is drawn, so a pixel costs far less than an operator.
inline constexpr uint64_t kPdfiumImagePixelsPerWork = 64;
// Steps PDFium's renderer may take on one page (it asks whether to pause after each form or
// shading and every hundred other objects): past them it is stopped, whatever the check
// before it let through.
inline constexpr uint64_t kMaxPdfiumRenderSteps = uint64_t{1} << 16;

}  // namespace QvExtract
