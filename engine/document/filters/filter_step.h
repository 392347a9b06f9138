#pragma once
// What one decoder of a filter chain gives: its output, and the bytes it wrote, kept or
// not (the work it took, which the chain's budget pays for); or how far it read.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace QvExtract {

struct QvFilterStep {
  std::vector<uint8_t> out;  // empty when the step failed
  uint64_t written = 0;
  bool passed_on = false;  // `out` is the input, which the step could not decode
  bool decoded_to_nothing = false;  // `out` is empty because the data holds nothing, not a failure
};

// How far a decoder read its input: through its end-of-data (`ended`), or to where it stopped
// short (a failure, its output passing a cap, the end of the input); and the bytes it wrote.
struct QvDataExtent {
  size_t bytes = 0;
  bool ended = false;
  uint64_t written = 0;
};

// A step that failed after writing `out`.
inline QvFilterStep failed_step(const std::vector<uint8_t>& out) { return {{}, out.size()}; }

inline QvFilterStep finished_step(std::vector<uint8_t>&& out) {
  const uint64_t written = out.size();
  return {std::move(out), written};
}

}  // namespace QvExtract
