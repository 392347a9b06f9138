/*
 * Decodes LZW data: decode assembles codes from the input a byte at a time, handles the clear and
 * end codes itself, and hands each other code to step, which writes its string through emit and
 * grows the table. Each free function runs one fresh decoder.
 */
#include "engine/document/filters/lzw_decode.h"

#include <array>
#include <cstdint>
#include <span>

namespace QvExtract {

namespace {

// LZW with a (prefix code, last byte) table; strings are written backwards into place.
class LzwDecoder {
 public:
  LzwDecoder(int early_change, size_t limit) : early_change_(early_change), limit_(limit) { reset(); }

  // Fails on an invalid code or an output past the limit. `extent`, when given, gets how far
  // the input was read.
  QvFilterStep decode(std::span<const uint8_t> in, QvDataExtent* extent = nullptr) {
    std::vector<uint8_t> out;
    uint32_t buffer = 0;
    int buffered = 0;
    for (size_t at = 0; at < in.size(); ++at) {
      buffer = (buffer << 8) | in[at];
      buffered += 8;
      // Codes are at least 9 bits, so each byte completes at most one code; bits left over at the
      // end of the input are dropped.
      if (buffered < width_) continue;
      const int code = static_cast<int>((buffer >> (buffered - width_)) & ((1u << width_) - 1));
      buffered -= width_;
      if (code == kClear) {
        reset();
      } else if (code == kEnd) {
        if (extent) *extent = {at + 1, true, out.size()};
        break;
      } else if (!step(code, out)) {
        if (extent) *extent = {at + 1, false, out.size()};
        return failed_step(out);
      }
    }
    // Only input that runs out with no end code reaches this, so the whole input counts as read.
    if (extent && !extent->ended) *extent = {in.size(), false, out.size()};
    return finished_step(std::move(out));
  }

 private:
  static constexpr int kClear = 256;
  static constexpr int kEnd = 257;
  static constexpr int kTableSize = 4096;

  void reset() {
    for (int i = 0; i < 256; ++i) {
      prefix_[i] = -1;
      suffix_[i] = static_cast<uint8_t>(i);
      first_[i] = static_cast<uint8_t>(i);
      length_[i] = 1;
    }
    next_ = 258;
    width_ = 9;
    previous_ = -1;
  }

  bool step(int code, std::vector<uint8_t>& out) {
    uint8_t first = 0;
    if (code < next_) {
      if (!emit(code, out)) return false;
      first = first_[code];
    } else if (code == next_ && previous_ >= 0) {
      if (!emit(previous_, out) || out.size() >= limit_) return false;
      first = first_[previous_];
      out.push_back(first);
    } else {
      return false;
    }
    // After a clear there is no previous string, so no entry is added; once the table holds 4096
    // entries it stops growing and codes stay 12 bits.
    if (previous_ >= 0 && next_ < kTableSize) {
      prefix_[next_] = previous_;
      suffix_[next_] = first;
      first_[next_] = first_[previous_];
      length_[next_] = length_[previous_] + 1;
      ++next_;
      // With early_change 1, width 9 turns to 10 when next_ reaches 511; with 0, it turns at 512.
      if (width_ <= 11 && next_ == (1 << width_) - early_change_) ++width_;
    }
    previous_ = code;
    return true;
  }

  bool emit(int code, std::vector<uint8_t>& out) {
    const size_t len = static_cast<size_t>(length_[code]);
    if (out.size() + len > limit_) return false;
    out.resize(out.size() + len);
    size_t pos = out.size();
    // The string is written from its end back along the prefix chain, which stops at a root's -1.
    for (int c = code; c >= 0; c = prefix_[c]) out[--pos] = suffix_[c];
    return true;
  }

  const int early_change_;
  const size_t limit_;  // output bytes allowed
  std::array<int, kTableSize> prefix_{};
  std::array<uint8_t, kTableSize> suffix_{};
  std::array<uint8_t, kTableSize> first_{};
  std::array<int, kTableSize> length_{};
  int next_ = 258;
  int width_ = 9;
  int previous_ = -1;
};

}  // namespace

QvFilterStep lzw_decode(const std::vector<uint8_t>& in, int early_change, size_t limit) {
  return LzwDecoder(early_change, limit).decode(in);
}

QvDataExtent lzw_extent(std::span<const uint8_t> in, int early_change, size_t limit) {
  QvDataExtent extent;
  LzwDecoder(early_change, limit).decode(in, &extent);
  return extent;
}

}  // namespace QvExtract
