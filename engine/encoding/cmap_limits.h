#pragma once
// Caps on the work and memory that one CMap may cause. Each has its reason. Hitting a cap
// gives a shorter or empty result, never an error.

#include <cstddef>
#include <cstdint>

namespace QvExtract {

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

}  // namespace QvExtract
