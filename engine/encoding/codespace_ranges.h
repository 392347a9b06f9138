#pragma once

#include <cstdint>
#include <vector>

namespace QvExtract {

struct QvCodeSpaceRange {
  int32_t nbytes;  // 1 to 4
  uint32_t low;    // big-endian value of the low code's bytes
  uint32_t high;
};

// Whether the range holds the code of `nbytes` bytes: each of its bytes lies between the
// bytes of low and high at its place (so <8140> <9FFC> holds 81FC, not 81FD).
bool codespace_range_holds(const QvCodeSpaceRange& range, uint32_t code, int nbytes);

// Longer codes first, then by low, then by high.
bool codespace_range_less(const QvCodeSpaceRange& a, const QvCodeSpaceRange& b);

// The "begincodespacerange" sections of a CMap stream, sorted by codespace_range_less, so
// that a caller trying them in order finds the longest matching code first.
std::vector<QvCodeSpaceRange> parse_cmap_codespace_ranges(const std::vector<uint8_t>& data);

}  // namespace QvExtract
