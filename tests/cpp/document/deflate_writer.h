#pragma once
// DEFLATE data written bit by bit, for tests that need streams no compressor writes:
// damaged blocks, odd codes, and the densest runs of zeros.

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace QvExtract::testing {

// Writes DEFLATE bits: header fields and extra bits least significant bit first, Huffman
// codes most significant bit first.
class BitWriter {
 public:
  BitWriter& bits(uint32_t value, int n) {
    for (int i = 0; i < n; ++i) put(value >> i & 1);
    return *this;
  }
  BitWriter& code(uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i) put(value >> i & 1);
    return *this;
  }
  // A fixed-code literal/length symbol.
  BitWriter& fixed(uint32_t symbol) {
    if (symbol < 144) return code(0x30 + symbol, 8);
    if (symbol < 256) return code(0x190 + symbol - 144, 9);
    if (symbol < 280) return code(symbol - 256, 7);
    return code(0xC0 + symbol - 280, 8);
  }
  // A dynamic block header. Every code-length symbol gets a 5-bit code equal to its value;
  // runs of zero lengths are written with symbol 18.
  BitWriter& dynamic(bool final_block, const std::vector<int>& literals, const std::vector<int>& distances) {
    bits(final_block, 1).bits(2, 2).bits(literals.size() - 257, 5).bits(distances.size() - 1, 5).bits(15, 4);
    for (int i = 0; i < 19; ++i) bits(5, 3);
    std::vector<int> all = literals;
    all.insert(all.end(), distances.begin(), distances.end());
    for (size_t i = 0; i < all.size();) {
      size_t run = 0;
      while (i + run < all.size() && all[i + run] == 0 && run < 138) ++run;
      if (run >= 11) {
        code(18, 5).bits(run - 11, 7);
        i += run;
      } else {
        code(all[i++], 5);
      }
    }
    return *this;
  }
  std::vector<unsigned char> finish() const { return out_; }

 private:
  void put(uint32_t bit) {
    if (count_ % 8 == 0) out_.push_back(0);
    out_.back() |= static_cast<unsigned char>(bit << (count_ % 8));
    ++count_;
  }
  std::vector<unsigned char> out_;
  size_t count_ = 0;
};

inline std::vector<int> lengths_of(size_t n, std::initializer_list<std::pair<int, int>> symbol_lengths) {
  std::vector<int> lengths(n, 0);
  for (auto [symbol, length] : symbol_lengths) lengths[symbol] = length;
  return lengths;
}

// `n` zero bytes at the best ratio DEFLATE allows: a literal and then matches of 258 bytes
// at distance 1, two bits each (285 is code 0, literal 0 is 10, end of block 11; distance
// 0 is 0), followed by zero bytes up to `padded` bytes, which inflate ignores.
inline std::vector<unsigned char> zeros_stream(size_t n, size_t padded) {
  BitWriter w;
  w.dynamic(true, lengths_of(286, {{0, 2}, {256, 2}, {285, 1}}), {1});
  const size_t literals = 1 + (n - 1) % 258;
  for (size_t i = 0; i < literals; ++i) w.code(2, 2);
  for (size_t i = 0; i < (n - literals) / 258; ++i) w.code(0, 1).code(0, 1);
  std::vector<unsigned char> out = w.code(3, 2).finish();
  EXPECT_LE(out.size(), padded);
  out.resize(padded, 0);
  return out;
}

}  // namespace QvExtract::testing
