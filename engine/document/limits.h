#pragma once
// Every cap the engine puts on hostile input, each with the reason for its value.
// Hitting a cap gives a shorter or empty result, never an error.

#include <cstdint>

namespace QvExtract {

// Largest buffer Flate output may be doubled into: a decompression bomb stops here.
inline constexpr uint64_t kMaxInflateBytes = uint64_t{256} << 20;
// Doublings of the first output guess (4 times the input): caps the output-to-input ratio at 1024.
inline constexpr int kMaxInflateDoublings = 8;

}  // namespace QvExtract
