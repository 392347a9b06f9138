#pragma once
// Caps on the work and memory that one page may cause in the content interpreter. Each
// has its reason. Hitting a cap gives a shorter or empty result, never an error.

#include <cstddef>
#include <cstdint>

namespace QvExtract {

// What the runs of one page (its content and the forms it draws) may decode of their inline
// images' Flate and LZW data, all images together: a fixed amount, so that a page reads its
// images alike when redaction rewrites what stands between them.
inline constexpr uint64_t kMaxPageInlineImageDecodeBytes = uint64_t{64} << 20;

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

}  // namespace QvExtract
