#pragma once
// Caps on the work and memory that one insertion task may cause. Each has its reason.
// Hitting a cap gives a shorter or empty result, never an error.

#include <cstddef>
#include <cstdint>

namespace QvExtract {

// Fonts one scan of a fonts directory loads (the first ones in file-name order): each
// costs two coverage tables of 1.1 MB whatever its size, so a folder of tiny font files
// would otherwise take thousands of times its size in memory.
inline constexpr size_t kMaxScannedFonts = 256;

// Bytes of content arrays that one insertion call copies into the pages sharing an array
// object (each such page gets an array of its own): one long array shared by many pages
// would otherwise grow the output with the square of the file. Real shared arrays hold a
// few references.
inline constexpr size_t kMaxSharedContentsCopyBytes = size_t{64} << 20;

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

}  // namespace QvExtract
