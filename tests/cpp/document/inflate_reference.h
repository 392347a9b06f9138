/*
 * Decodes DEFLATE data, after an optional zlib header, into a buffer of fixed capacity. `run`
 * reads the header, then decodes blocks until the final one, sending each to `stored`, `fixed` or
 * `dynamic` by its type. All three share one bit reader (`pos_`, `bit_buffer_`, `bit_count_`) and
 * the output count `out_`. `fixed` and `dynamic` build canonical Huffman tables and pass them to
 * `codes`. It returns -3 for malformed or cut input, and -5 when the output room runs out or a
 * distance reaches back before the output.
 */
#pragma once
// The decoder's rules read plainly, one bit at a time: the oracle that the table-driven
// `mz_uncompress` must match on every input, return code and output alike. Shared by the
// inflate tests and the inflate fuzz target.

#include <cstddef>
#include <cstdint>

namespace QvTest {

class ReferenceInflater {
 public:
  ReferenceInflater(unsigned char* dst, uint64_t capacity, const unsigned char* src, uint64_t src_len)
      : dst_(dst), capacity_(capacity), src_(src), src_len_(src_len) {}

  // The return code; `written()` holds the output length after a 0.
  int run() {
    // Header test: the low nibble is 8 and the first two bytes, read as one number, are a multiple
    // of 31 (0x789C = 30876 = 31 × 996). Any other start is read as raw DEFLATE from byte 0.
    if (src_len_ >= 2 && (src_[0] & 0x0F) == 8 && (src_[0] * 256 + src_[1]) % 31 == 0) {
      // Bit 0x20 is the zlib preset-dictionary flag, which this decoder refuses.
      if (src_[1] & 0x20) return -3;
      pos_ = 2;
    }
    for (;;) {
      unsigned final_block = 0, type = 0;
      if (!bits(1, final_block) || !bits(2, type)) return -3;
      const int status = type == 0 ? stored() : type == 1 ? fixed() : type == 2 ? dynamic() : -3;
      // After a block that is not final, the next header follows straight on. Nothing past the
      // final block is read, trailer included.
      if (status != 0 || final_block) return status;
    }
  }
  uint64_t written() const { return out_; }

 private:
  struct Huffman {
    int count[16] = {};
    int symbol[288] = {};
  };

  // Bits are taken least significant first, and the first bit read becomes bit 0 of `value`.
  bool bits(unsigned n, unsigned& value) {
    value = 0;
    for (unsigned i = 0; i < n; ++i) {
      if (bit_count_ == 0) {
        if (pos_ >= src_len_) return false;
        bit_buffer_ = src_[pos_++];
        bit_count_ = 8;
      }
      value |= (bit_buffer_ & 1u) << i;
      bit_buffer_ >>= 1;
      --bit_count_;
    }
    return true;
  }

  // Symbols are sorted by code length and then by value, and `next[len]` is where codes of length
  // `len` start. For a:1 and 256:2, count[1] = count[2] = 1 and symbol = [a, 256]. Length 0 is
  // counted in `count[0]` but never placed.
  static Huffman build(const int* lengths, int n) {
    Huffman h;
    for (int i = 0; i < n; ++i) ++h.count[lengths[i]];
    int next[17] = {};
    for (int len = 1; len < 16; ++len) next[len + 1] = next[len] + h.count[len];
    for (int i = 0; i < n; ++i)
      if (lengths[i] != 0) h.symbol[next[lengths[i]]++] = i;
    return h;
  }

  // -1 when no code of up to 15 bits matches or the input ends.
  int decode(const Huffman& h) {
    int code = 0, first = 0, index = 0;
    for (int len = 1; len < 16; ++len) {
      unsigned b = 0;
      if (!bits(1, b)) return -1;
      code |= static_cast<int>(b);
      if (code - h.count[len] < first) return h.symbol[index + code - first];
      index += h.count[len];
      first = (first + h.count[len]) << 1;
      code <<= 1;
    }
    return -1;
  }

  int stored() {
    // A stored block starts on a byte boundary, so the unread bits of the current byte are
    // dropped.
    bit_count_ = 0;
    if (src_len_ - pos_ < 4) return -3;
    const unsigned len = src_[pos_] | src_[pos_ + 1] << 8;
    const unsigned nlen = src_[pos_ + 2] | src_[pos_ + 3] << 8;
    pos_ += 4;
    // LEN must be the ones' complement of NLEN, for example 3 with 0xFFFC.
    if (len != (~nlen & 0xFFFF)) return -3;
    for (unsigned i = 0; i < len; ++i) {
      if (pos_ >= src_len_) return -3;
      // Room is checked before each byte, so a block too large for the buffer leaves a partial
      // copy when it returns -5.
      if (out_ == capacity_) return -5;
      dst_[out_++] = src_[pos_++];
    }
    return 0;
  }

  int fixed() {
    int lengths[288 + 32];
    for (int i = 0; i < 288; ++i) lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
    // There are 32 fixed distance codes. Codes 30 and 31 decode here, but `codes` rejects them.
    for (int i = 288; i < 320; ++i) lengths[i] = 5;
    return codes(build(lengths, 288), build(lengths + 288, 32));
  }

  int dynamic() {
    static constexpr int kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    unsigned hlit = 0, hdist = 0, hclen = 0;
    if (!bits(5, hlit) || !bits(5, hdist) || !bits(4, hclen)) return -3;
    // Values 30 and 31 would give more than 286 literal/length codes or more than 30 distance
    // codes.
    if (hlit > 29 || hdist > 29) return -3;
    int lengths[320] = {};
    for (unsigned i = 0; i < hclen + 4; ++i) {
      unsigned v = 0;
      if (!bits(3, v)) return -3;
      lengths[kOrder[i]] = static_cast<int>(v);
    }
    // This table is built before `lengths` is reused for the literal and distance lengths, which
    // overwrite it.
    const Huffman code_lengths = build(lengths, 19);
    const int nlit = static_cast<int>(hlit) + 257, total = nlit + static_cast<int>(hdist) + 1;
    for (int i = 0; i < total;) {
      const int symbol = decode(code_lengths);
      if (symbol < 0) return -3;
      if (symbol < 16) {
        lengths[i++] = symbol;
        continue;
      }
      if (symbol == 16 && i == 0) return -3;
      const int value = symbol == 16 ? lengths[i - 1] : 0;
      unsigned extra = 0;
      if (!bits(symbol == 16 ? 2 : symbol == 17 ? 3 : 7, extra)) return -3;
      // Symbol 16 repeats 3 to 6 times, 17 repeats 3 to 10 times, and 18 repeats 11 to 138 times.
      const int repeat = static_cast<int>(extra) + (symbol == 18 ? 11 : 3);
      // Two runs of 138 zeros (276) overflow the minimum total of 258.
      if (i + repeat > total) return -3;
      for (int k = 0; k < repeat; ++k) lengths[i++] = value;
    }
    return codes(build(lengths, nlit), build(lengths + nlit, total - nlit));
  }

  int codes(const Huffman& literals, const Huffman& distances) {
    static constexpr int kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                            31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static constexpr int kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                             2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    static constexpr int kDistanceBase[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                              33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                              1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    static constexpr int kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                               6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
    for (;;) {
      const int symbol = decode(literals);
      if (symbol < 0 || symbol > 285) return -3;
      if (symbol < 256) {
        if (out_ == capacity_) return -5;
        dst_[out_++] = static_cast<unsigned char>(symbol);
        continue;
      }
      if (symbol == 256) return 0;
      unsigned extra = 0;
      if (!bits(kLengthExtra[symbol - 257], extra)) return -3;
      // Symbol 265 has base 11 and one extra bit, so it gives a length of 11 or 12.
      const uint64_t length = kLengthBase[symbol - 257] + extra;
      const int d = decode(distances);
      if (d < 0 || d > 29) return -3;
      if (!bits(kDistanceExtra[d], extra)) return -3;
      const uint64_t distance = kDistanceBase[d] + extra;
      // A failing match copies nothing. The byte-by-byte copy lets a match overlap its own output:
      // after 'a', distance 1 with length 4 gives "aaaaa".
      if (distance > out_ || length > capacity_ - out_) return -5;
      for (uint64_t k = 0; k < length; ++k, ++out_) dst_[out_] = dst_[out_ - distance];
    }
  }

  unsigned char* dst_;
  uint64_t capacity_;
  const unsigned char* src_;
  uint64_t src_len_;
  // `pos_` is the next unread source byte. `bit_buffer_` holds the `bit_count_` unread bits of the
  // byte before it.
  uint64_t pos_ = 0;
  uint64_t out_ = 0;
  unsigned bit_buffer_ = 0;
  unsigned bit_count_ = 0;
};

// mz_uncompress by the reference rules.
inline int reference_uncompress(unsigned char* dst, uint64_t* dst_len, const unsigned char* src, uint64_t src_len) {
  if (dst == nullptr || dst_len == nullptr || src == nullptr) return -10000;
  ReferenceInflater inflater(dst, *dst_len, src, src_len);
  const int status = inflater.run();
  // `*dst_len` changes only on success and keeps the capacity otherwise.
  if (status == 0) *dst_len = inflater.written();
  return status;
}

}  // namespace QvTest
