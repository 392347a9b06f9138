#pragma once
// Caps on the work and memory that one input may cause in the page resources (fonts,
// colour spaces, functions, form maps). Each has its reason. Hitting a cap gives a shorter
// or empty result, never an error.

#include <cstddef>
#include <cstdint>

namespace QvExtract {

// CIDs a font's /W or /W2 array may set, counting each CID of a range and each overwrite:
// CIDs are 16-bit, and thousands of full-range entries in a few kilobytes must not run
// billions of insertions. Sixteen full ranges fit; real fonts set a few thousand.
inline constexpr size_t kMaxCidMetricSteps = size_t{1} << 20;
// The highest CID a width or vertical metric is kept for.
inline constexpr int kMaxCid = 65535;
// Glyph entries of a /CIDToGIDMap stream that are read: CIDs are 16-bit, so entries past
// this many are never looked up.
inline constexpr size_t kMaxCidGlyphs = static_cast<size_t>(kMaxCid) + 1;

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

}  // namespace QvExtract
