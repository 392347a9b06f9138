#pragma once
// Caps on the work and memory that one input may cause. Each has its reason. Hitting a cap
// gives a shorter or empty result, never an error.

#include <cstddef>
#include <cstdint>

namespace QvExtract {

// Largest buffer Flate output may be doubled into: a decompression bomb stops here.
inline constexpr uint64_t kMaxInflateBytes = uint64_t{256} << 20;
// Doublings of the first output guess (4 times the input): caps the output-to-input ratio at 1024.
inline constexpr int kMaxInflateDoublings = 8;
// The Flate and LZW data of an inline image is decoded to find where it ends, each image up
// to kMaxInlineImageDecodeBytes. The runs of one page (its content and the forms it draws)
// share kMaxPageInlineImageDecodeBytes for all their images, a fixed amount so that a page
// reads its images alike when redaction rewrites what stands between them; another reader
// of a stream has kInlineImageDecodeFactor times its size. Real inline images are kilobytes;
// decoding stopped by a cap ends the image at the first EI keyword from there.
inline constexpr size_t kMaxInlineImageDecodeBytes = size_t{32} << 20;
inline constexpr uint64_t kMaxPageInlineImageDecodeBytes = uint64_t{64} << 20;
inline constexpr uint64_t kInlineImageDecodeFactor = 8;

// A CMap string token longer than this is refused: no real code or destination is that
// long, and a cut literal string must not swallow the rest of the stream.
inline constexpr size_t kMaxCMapTokenBytes = 4096;

// Tokens one CMap parse cuts from its text; tokenizing stops there. A stream of one-byte
// tokens would otherwise take sixteen times its size in token views (gigabytes for a
// decoded stream at the filter ceiling). Real CMaps have well under a million tokens.
inline constexpr size_t kMaxCMapTokens = size_t{1} << 22;

// Code points one ToUnicode parse may store, counting replaced entries: a few kilobytes
// of CMap must not fill hundreds of megabytes (a full 16-bit range with a long
// destination). Real CMaps store well under a million.
inline constexpr size_t kMaxCMapStoredValues = size_t{1} << 22;

// Codes one ToUnicode parse may walk in ranges: thousands of full-range entries must not
// run billions of insertions. Sixteen full 16-bit ranges fit.
inline constexpr size_t kMaxCMapRangeSteps = size_t{1} << 20;

// CIDs a font's /W or /W2 array may set, counting each CID of a range and each overwrite:
// CIDs are 16-bit, and thousands of full-range entries in a few kilobytes must not run
// billions of insertions. Sixteen full ranges fit; real fonts set a few thousand.
inline constexpr size_t kMaxCidMetricSteps = size_t{1} << 20;
// The highest CID a width or vertical metric is kept for.
inline constexpr int kMaxCid = 65535;
// Glyph entries of a /CIDToGIDMap stream that are read: CIDs are 16-bit, so entries past
// this many are never looked up.
inline constexpr size_t kMaxCidGlyphs = static_cast<size_t>(kMaxCid) + 1;

// A rendered page's bitmap: PDFium refuses bitmaps whose size does not fit 32 bits, and
// staying under 2 GiB keeps its int strides and offsets, and ours, from overflowing.
inline constexpr int64_t kMaxRenderBitmapBytes = INT32_MAX;

// Nested object reads (an indirect /Length whose object sits in an object stream whose
// /Length is indirect, ...): well-formed files need three or four levels; chains and
// loops past this depth read as missing instead of exhausting the stack.
inline constexpr int kMaxObjectReadDepth = 8;

// How far after an object's cross-reference offset its "obj" keyword may start: the object
// reader looks that far and no further, and the wipe of earlier revisions takes an object
// to be read where an offset lies that close before its header.
inline constexpr size_t kMaxObjectHeaderDistance = 128;

// The largest object number an index records, the PDF reference's limit on indirect
// objects: a few bytes of compressed cross-reference data can list hundreds of millions of
// numbers, each of which would cost index and cache entries. Real files stay far below.
inline constexpr int kMaxObjectNumber = 8388607;

// LZW and RunLength output share the Flate output ceiling, so no filter can be turned
// into a decompression bomb.
inline constexpr size_t kMaxFilterOutputBytes = size_t{256} << 20;

// All the steps of one filter chain together produce at most this many times what a
// single step may: each step is capped, but a hundred RunLength or pass-through Flate
// steps over a few bytes must not work through tens of gigabytes.
inline constexpr uint64_t kFilterChainOutputFactor = 2;

// The work a document does on its own account (bytes walked or copied out of the file into
// objects, decoded for cross-reference streams, object streams and fallback-page tests, and
// the memory of its index entries and fallback pages) is this many times the file's size:
// objects that overlap (nested objects, many numbers at few places) would each cost the rest
// of the file. One page's content is held to it too. Real files stay well under it (the
// corpus at most 11 times its size).
inline constexpr uint64_t kWorkBudgetFileFactor = 32;
// Small files may do more: what their bytes can inflate to at Flate's output-to-input cap
// (an object stream of nulls inflates 600 times), up to this much. More would let a few
// kilobytes of input do work out of all proportion to their size.
inline constexpr uint64_t kWorkBudgetInflateFactor = 1024;
inline constexpr uint64_t kMaxSmallFileWorkBudgetBytes = uint64_t{16} << 20;
// What one entry of the cross-reference index costs that budget: about the memory of an
// ordered-map node. A few kilobytes of compressed index can list millions of numbers.
inline constexpr uint64_t kIndexEntryWorkBytes = 64;
// Nor does a huge file get more than this: work past it yields missing objects and no decoding.
inline constexpr uint64_t kMaxWorkBudgetBytes = uint64_t{64} << 30;

// One page's content may also decode to what its streams inflate to at Flate's output-to-input
// cap (kWorkBudgetInflateFactor times their bytes), up to this much: real pages run to tens of
// megabytes, more than the file's budget gives (a few typeset pages of an 878 KB manual decode
// to 44 MB each). A page past its budget keeps the content before the cut.
inline constexpr uint64_t kMaxPageContentInflatedBytes = uint64_t{256} << 20;

// Temporary file names tried beside a file being written before the write fails: names
// left over by crashed writers must not turn a save into an endless search.
inline constexpr int kMaxTempNameAttempts = 100;
// The same for PdfiumEditorDoc.save_to_file, which gives up on a temporary file sooner: it
// then writes the target in place.
inline constexpr int kMaxSaveTempNameAttempts = 16;

// Nesting of arrays and dictionaries inside one value that the dictionary value reader
// skips: real colour-space and function values nest four or five levels; deeper input is
// a value that cannot be read, never a deep recursion or a large stack.
inline constexpr int kMaxPdfValueNesting = 64;

// Entries of one dictionary and elements of one array that the dictionary value reader
// returns (reading stops there): real colour-space and function dictionaries and arrays
// hold a few dozen, and each entry costs far more memory than its text.
inline constexpr size_t kMaxDictEntries = 4096;
inline constexpr size_t kMaxArrayElements = 4096;

// Colour components of any colour space or function (the PDF colorant limit): ICCBased /N,
// DeviceN names, and the inputs and outputs of a tint transform. Above it the space is
// unknown and the function fails, instead of sizing buffers from a hostile count.
inline constexpr int kMaxColorComponents = 32;

// Colour-space values refer to other values (aliases, references, alternate and base
// spaces); past this depth a value is unknown, so alias and reference loops end.
inline constexpr int kMaxColorSpaceDepth = 10;

// Sample bytes of one sampled tint transform: a one-input function needs a few kilobytes;
// larger ones (many inputs) are never evaluated. Only this much of a stream is decoded.
inline constexpr size_t kMaxFunctionSampleBytes = size_t{1} << 20;

// Bytes of an ICC profile stream decoded to read an RGB matrix profile (such profiles take
// a few kilobytes; tags past this point read as missing).
inline constexpr size_t kMaxIccProfileBytes = size_t{4} << 20;

// PostScript calculator functions: operations of one compiled program, nesting of its
// braces, values on its stack and bytes of its stream. Real tint transforms hold a few
// dozen operators and the PDF reference limits the stack to 100; a run never loops, so a
// colour operator costs at most kMaxCalculatorOps steps.
inline constexpr size_t kMaxCalculatorOps = 1024;
inline constexpr size_t kMaxCalculatorNesting = 32;
inline constexpr size_t kMaxCalculatorStackDepth = 100;
inline constexpr size_t kMaxCalculatorProgramBytes = size_t{64} << 10;

// Functions one stitching function reaches, itself included, at every level together: real
// ones stitch a handful, and a function that names another many times over must not read
// it that many times per level.
inline constexpr size_t kMaxStitchedFunctions = 64;

// The highest index of an Indexed colour space (the PDF limit): a larger one reads as this.
// Each index's colour is worked out once through the base space (a tint transform may
// run), so one reading of a /ColorSpace dictionary converts at most kMaxPaletteEntries,
// two hundred and fifty-six full palettes; spaces past it keep no palette.
inline constexpr int32_t kMaxIndexedHival = 255;
inline constexpr size_t kMaxPaletteEntries = 256 * 256;

// Function and profile stream bytes one reading of a /ColorSpace dictionary decodes: a
// page's spaces need a few hundred kilobytes, while thousands of distinct small streams
// that each inflate to the caps above would take gigabytes of work and of kept samples.
// Past it, functions read no samples and profiles no tags.
inline constexpr uint64_t kMaxColorSpaceStreamBytes = uint64_t{64} << 20;

// Arrays nested in a content-stream operand: real files nest two or three levels; deeper
// arrays are read and dropped, so 50 KB of "[" costs neither stack nor memory.
inline constexpr size_t kMaxContentNestingDepth = 256;

// Items kept in one content-stream operand, nested arrays counted: a real TJ array has a
// few thousand. Each item takes about a hundred bytes, so a stream of one-byte numbers in
// one array would otherwise take a hundred times its size.
inline constexpr size_t kMaxContentArrayItems = size_t{1} << 18;
// Items an operand slot keeps from one array for the next, with their string buffers: a
// TJ array holds a few dozen; a larger array gives its items back. Across the slots kept
// items take a few megabytes at most, beside buffers no larger than strings of the stream.
inline constexpr size_t kMaxReusedArrayItems = 256;

// Operands kept between two operators: no operator reads more than a DeviceN colour's
// components (32) and a name, and a stream of numbers without an operator must not grow the
// stack with the stream (the oldest are dropped).
inline constexpr size_t kMaxContentOperands = 64;

// Graphics states saved by q in one content stream: real files nest a few dozen. Deeper q
// are ignored together with their matching Q.
inline constexpr size_t kMaxGraphicsStateDepth = 1024;

// Marked-content sequences open at once in one content stream: tagged files nest a few
// dozen. Deeper BDC and BMC are ignored together with their matching EMC.
inline constexpr size_t kMaxMarkedContentDepth = 1024;

// Glyphs of one string operand read before they are handed on: a string of hundreds of
// megabytes is shown in batches instead of taking tens of bytes per byte at once.
inline constexpr size_t kMaxShownGlyphsPerBatch = size_t{1} << 16;
// Their code points, which one glyph can give by the thousand through a ToUnicode map.
inline constexpr size_t kMaxShownCodePointsPerBatch = size_t{1} << 16;

// Characters one page extraction keeps (each about a hundred bytes): real pages hold well
// under a million; a content stream inflated to hundreds of megabytes must not become tens
// of gigabytes of characters. Later characters are dropped.
inline constexpr size_t kMaxPageTextChars = size_t{1} << 20;

// Fonts one scan of a fonts directory loads (the first ones in file-name order): each
// costs two coverage tables of 1.1 MB whatever its size, so a folder of tiny font files
// would otherwise take thousands of times its size in memory.
inline constexpr size_t kMaxScannedFonts = 256;

// What the process keeps of the substitute font files (QvSubstituteGlyphs): the files are a
// handful, but the names and glyphs asked of them come from documents. Past these a file
// keeps no record and a name or advance is asked of FreeType each time. Per file: names of
// at most kMaxSubstituteNameBytes, and glyph advances.
inline constexpr size_t kMaxSubstituteFiles = 64;
inline constexpr size_t kMaxSubstituteNames = 4096;
inline constexpr size_t kMaxSubstituteNameBytes = 128;
inline constexpr size_t kMaxSubstituteAdvances = 65536;

// Glyphs of a face whose names are read into a table for finding a glyph by name: a larger
// face is searched by FreeType instead. Names are read once per face; a hostile count must
// not read millions.
inline constexpr size_t kMaxTabledGlyphs = 65536;

// Redaction's glyph ink readers (QvGlyphInkReaders): the fonts a page worker keeps open from
// page to page (pages mostly share a few), and within a page, where each costs a face and
// every face open on a thread lengthens the list FreeType walks to close one.
inline constexpr size_t kMaxKeptInkReaders = 32;
inline constexpr size_t kMaxOpenInkReaders = 64;
// A Type 3 glyph procedure opens with "wx wy llx lly urx ury d1": the ink reader decodes this
// much of it, and one font's procedures together decode at most
// kGlyphProcedureDecodeFactor times that.
inline constexpr size_t kGlyphProcedurePrefixBytes = 512;
inline constexpr uint64_t kGlyphProcedureDecodeFactor = 256;

// Resources that one walk of the streams a page draws (page_drawn_streams: forms, tiling
// patterns, soft masks, Type 3 glyph procedures and annotation appearances) reads, each once
// for every place it is drawn from: past it the walk stops and says so, and redaction
// refuses the page. Real pages read a few hundred.
inline constexpr size_t kMaxDrawnStreamVisits = size_t{1} << 16;

// Bytes of content arrays that one insertion call copies into the pages sharing an array
// object (each such page gets an array of its own): one long array shared by many pages
// would otherwise grow the output with the square of the file. Real shared arrays hold a
// few references.
inline constexpr size_t kMaxSharedContentsCopyBytes = size_t{64} << 20;

// A font file is read whole before FreeType opens it (never by path: it would wait on a FIFO
// and map the file). Real fonts take a few tens of megabytes at most; a larger file is not
// read and opens no font.
inline constexpr uint64_t kMaxFontFileBytes = uint64_t{256} << 20;

// Largest font size text measuring accepts, in points; a larger one measures 0. No page
// shows text that large: pages are at most 14,400 points across.
inline constexpr float kMaxMeasureFontSize = 4096.0f;

// Font sizes a text-insertion task may ask for, in points: smaller text is invisible on
// the page while readers still find it, and no page shows text larger than the largest
// size text measuring takes. Text that cannot fit its box is drawn smaller than asked.
inline constexpr float kMinInsertFontSize = 1.0f;
inline constexpr float kMaxInsertFontSize = kMaxMeasureFontSize;

// Code points that the font choices of one text layout may look at, per code point of the
// text, on top of a floor: each choice sees the rest of its script run, so a run whose
// characters alternate between fonts would cost the square of its length. Past it, a
// choice sees at most kFontChoiceWindow code points and its font run stays inside them.
// Real texts stay far below (a few choices per script run).
inline constexpr uint64_t kFontChoiceWorkFactor = 64;
inline constexpr uint64_t kMinFontChoiceWork = uint64_t{1} << 22;
inline constexpr size_t kFontChoiceWindow = 256;

// Form XObjects nested below a page, the page's own forms being level 1: the interpreter
// runs no deeper, so records below it would never be read.
inline constexpr int kMaxFormDepth = 32;
// Form records one page's map may hold below its own forms (which are as many as its
// /XObject entries): sibling forms without resources name each other at every level, so the
// full tree grows with the number of orderings. Past it the map keeps the deepest complete
// levels that fit, and marks the forms whose nested forms it left out.
inline constexpr size_t kMaxPageFormRecords = 4096;
// Form records the document keeps in its page and resources caches together; maps built
// past it are handed out uncached, so that a file of many pages with distinct resources
// cannot pile up gigabytes of records.
inline constexpr size_t kMaxCachedFormRecords = size_t{1} << 17;

// Form runs one page extraction makes, and the content bytes those runs read together (each
// run pays for its whole content before it starts, so no run is cut short): forty forms
// that each draw the next twice would otherwise run 2^32 forms from a file of forty objects.
// Past either, Do draws nothing. A plot that draws each of a million markers as a form
// stays within both; ordinary pages run a few hundred forms.
inline constexpr size_t kMaxPageFormRuns = size_t{1} << 20;
inline constexpr uint64_t kMaxPageFormContentBytes = uint64_t{256} << 20;
// Within those caps a page runs as many forms as its file has bytes, and reads as many
// content bytes as the file's work budget (QvWorkBudget::bytes_for), with a floor for small
// files: each level of forms that draw the next twice takes a few dozen bytes and doubles the
// runs, while a plot takes a few bytes of the file for each marker it draws as a form.
inline constexpr uint64_t kPageFormRunsPerFileByte = 1;
inline constexpr size_t kMinPageFormRuns = 4096;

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
