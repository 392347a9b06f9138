#pragma once
// Caps on the work and memory that one input may cause in the document layer, and those
// that several layers above it share. Each has its reason. Hitting a cap gives a shorter
// or empty result, never an error.

#include <cstddef>
#include <cstdint>

namespace QvExtract {

// Largest buffer Flate output may be doubled into: a decompression bomb stops here.
inline constexpr uint64_t kMaxInflateBytes = uint64_t{256} << 20;
// Doublings of the first output guess (4 times the input): caps the output-to-input ratio at 1024.
inline constexpr int kMaxInflateDoublings = 8;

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

// Temporary file names tried beside a file being written before the write fails: names
// left over by crashed writers must not turn a save into an endless search.
inline constexpr int kMaxTempNameAttempts = 100;

// One page's content may also decode to what its streams inflate to at Flate's output-to-input
// cap (kWorkBudgetInflateFactor times their bytes), up to this much: real pages run to tens of
// megabytes, more than the file's budget gives (a few typeset pages of an 878 KB manual decode
// to 44 MB each). A page past its budget keeps the content before the cut.
inline constexpr uint64_t kMaxPageContentInflatedBytes = uint64_t{256} << 20;

// Graphics states saved by q in one content stream: real files nest a few dozen. Deeper q
// are ignored together with their matching Q.
inline constexpr size_t kMaxGraphicsStateDepth = 1024;

// A font file is read whole before FreeType opens it (never by path: it would wait on a FIFO
// and map the file). Real fonts take a few tens of megabytes at most; a larger file is not
// read and opens no font.
inline constexpr uint64_t kMaxFontFileBytes = uint64_t{256} << 20;

}  // namespace QvExtract
