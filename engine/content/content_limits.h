#pragma once
// Caps on the work and memory that one content stream may cause in its reader. Each has
// its reason. Hitting a cap gives a shorter or empty result, never an error.

#include <cstddef>
#include <cstdint>

namespace QvExtract {

// The Flate and LZW data of an inline image is decoded to find where it ends, each image up
// to kMaxInlineImageDecodeBytes. The runs of one page share a fixed amount for all their
// images (kMaxPageInlineImageDecodeBytes, engine/text/text_limits.h); another reader of a
// stream has kInlineImageDecodeFactor times its size. Real inline images are kilobytes;
// decoding stopped by a cap ends the image at the first EI keyword from there.
inline constexpr size_t kMaxInlineImageDecodeBytes = size_t{32} << 20;
inline constexpr uint64_t kInlineImageDecodeFactor = 8;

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

}  // namespace QvExtract
