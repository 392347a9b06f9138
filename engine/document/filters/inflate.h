#pragma once
// The engine's own Flate decoder: DEFLATE data (RFC 1951), with or without its zlib
// wrapper (RFC 1950). Reading a PDF never calls a compression library.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/document/filters/filter_step.h"

namespace QvExtract {

// What one call of the decoder gave, and the work it took.
struct QvInflateResult {
  std::vector<unsigned char> bytes;  // the inflated bytes, or the input unchanged
  bool inflated = false;             // false: `bytes` is the input
  bool holds_nothing = false;        // the data inflates in full to no bytes (and is handed on)
  bool cut = false;                  // `bytes` are the first of an output that passed its cap
  uint64_t written = 0;              // bytes the attempts wrote, kept or not
};

class QvInflate {
 public:
  // The inflated bytes of `data` (tried after its zlib header, then whole), or a copy of
  // `data` when it does not inflate completely into a non-empty result within the output
  // caps of limits.h. Empty in, empty out.
  static std::vector<unsigned char> decompress(const std::vector<unsigned char>& data);
  // The same, with the attempts together writing at most `max_written` bytes (the steps of
  // one filter chain, and a document's decoding, share one budget), and the bytes written
  // counted.
  static QvInflateResult decompress_within(std::span<const unsigned char> data, uint64_t max_written);
  // The first `max_output` bytes of what `decompress` gives (of `data` itself when it does not
  // inflate), decoding no further: data that inflates that far counts as inflating, though
  // the rest of it is not checked.
  static QvInflateResult decompress_prefix(std::span<const unsigned char> data, size_t max_output);
  // As decompress_within, but data whose output passes the caps (`max_written` or limits.h's)
  // keeps what it wrote up to there, and is `cut`.
  static QvInflateResult decompress_head(std::span<const unsigned char> data, uint64_t max_written);
  // How far the decoder reads the zlib data at the start of `data`: through its Adler-32
  // trailer (as far as `data` holds it) when it inflates completely into at most
  // `max_output` bytes; else to where it failed, or its output passed `max_output`; no byte
  // of data without a zlib header.
  static QvDataExtent zlib_extent(std::span<const unsigned char> data, size_t max_output);
};

}  // namespace QvExtract

// Inflates `src` into the `*dst_len` bytes at `dst`, which also serve as the window, and
// sets `*dst_len` to the bytes written. A zlib header is skipped when present; its Adler-32
// trailer and anything after the final block are ignored. Returns 0 on success, -3 on
// malformed or truncated data, -5 when the output does not fit or a distance reaches
// before its start, -10000 for a null pointer; on failure `*dst_len` is unchanged.
// Allocates nothing.
extern "C" __attribute__((visibility("default"))) int mz_uncompress(unsigned char* dst, uint64_t* dst_len,
                                                                   const unsigned char* src, uint64_t src_len);
