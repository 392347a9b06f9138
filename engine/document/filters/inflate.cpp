#include "engine/document/filters/inflate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "engine/document/limits.h"

namespace QvExtract {
namespace {

constexpr int kOk = 0;
constexpr int kDataError = -3;
constexpr int kBufferError = -5;
constexpr int kParamError = -10000;
constexpr int kNeedsChecks = 1;  // internal: the fast loop stopped short of the block's end

// What the unchecked loop needs left: two refills of input, and room for a longest match
// plus the slack a wide copy may write past it.
constexpr ptrdiff_t kFastInputBytes = 16;
constexpr ptrdiff_t kWideCopySlackBytes = 16;
constexpr ptrdiff_t kFastRoomBytes = 258 + kWideCopySlackBytes;

constexpr int kMaxCodeBits = 15;
constexpr size_t kFirstGuessFactor = 4;
constexpr size_t kMinFirstGuessBytes = 1024;
constexpr size_t kAdler32Bytes = 4;

// ---- Symbols -------------------------------------------------------------------------

constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistanceBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,
                                        33,  49,  65,  97,  129, 193,  257,  385,  513,  769,
                                        1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

enum class Alphabet { kLiteralLength, kDistance, kCodeLength };

// What a decoded symbol asks for. kLongCode marks a table slot whose code is longer than
// the table's index: the symbol is then found bit by bit.
enum Kind : uint32_t { kLiteral, kBaseAndExtra, kEndOfBlock, kInvalid, kLongCode };

// A decode-table entry: bits 0-4 the code's length (0 for kLongCode), 5-7 the kind,
// 8-11 the count of extra bits that follow the code, 16-31 the literal byte, code-length
// symbol, base length or base distance.
constexpr uint32_t make_entry(uint32_t code_bits, Kind kind, uint32_t extra_bits, uint32_t value) {
  return code_bits | kind << 5 | extra_bits << 8 | value << 16;
}
constexpr unsigned entry_code_bits(uint32_t e) { return e & 31; }
constexpr Kind entry_kind(uint32_t e) { return static_cast<Kind>(e >> 5 & 7); }
constexpr unsigned entry_extra_bits(uint32_t e) { return e >> 8 & 15; }
constexpr uint32_t entry_value(uint32_t e) { return e >> 16; }

constexpr uint32_t kNoCodeEntry = make_entry(0, kInvalid, 0, 0);

constexpr uint32_t symbol_entry(Alphabet alphabet, unsigned symbol, unsigned code_bits) {
  switch (alphabet) {
    case Alphabet::kLiteralLength:
      if (symbol < 256) return make_entry(code_bits, kLiteral, 0, symbol);
      if (symbol == 256) return make_entry(code_bits, kEndOfBlock, 0, 0);
      if (symbol <= 285) return make_entry(code_bits, kBaseAndExtra, kLengthExtra[symbol - 257], kLengthBase[symbol - 257]);
      return make_entry(code_bits, kInvalid, 0, 0);
    case Alphabet::kDistance:
      if (symbol < 30) return make_entry(code_bits, kBaseAndExtra, kDistanceExtra[symbol], kDistanceBase[symbol]);
      return make_entry(code_bits, kInvalid, 0, 0);
    case Alphabet::kCodeLength:
      break;
  }
  return make_entry(code_bits, kLiteral, 0, symbol);
}

constexpr unsigned reverse_bits(unsigned code, unsigned bits) {
  unsigned r = 0;
  for (unsigned i = 0; i < bits; ++i, code >>= 1) r = r << 1 | (code & 1);
  return r;
}

// Every index of the widest entry table with its bits reversed.
constexpr unsigned kMaxIndexBits = 10;
constexpr std::array<uint16_t, 1u << kMaxIndexBits> kReversedIndex = [] {
  std::array<uint16_t, 1u << kMaxIndexBits> reversed{};
  for (unsigned i = 0; i < reversed.size(); ++i) reversed[i] = static_cast<uint16_t>(reverse_bits(i, kMaxIndexBits));
  return reversed;
}();

// ---- Huffman tables ------------------------------------------------------------------

// Canonical Huffman codes as counted from their lengths. Over-subscribed and incomplete
// sets are taken as they are: a code matches at the first length where the code read so
// far falls below that length's first code plus its count. The entry table resolves every
// code of up to kIndexBits bits in one lookup; longer codes are read bit by bit.
template <unsigned kIndexBits, unsigned kMaxSymbols>
struct HuffmanTable {
  static_assert(kIndexBits <= kMaxIndexBits);
  static constexpr uint32_t kEntryMask = (1u << kIndexBits) - 1;
  uint16_t count[kMaxCodeBits + 1] = {};
  uint16_t symbol[kMaxSymbols] = {};
  uint32_t entry[1u << kIndexBits];  // build writes every one
  uint32_t mask = 0;  // of the index_bits that the entries resolve; they repeat up to kEntryMask
  Alphabet alphabet = Alphabet::kCodeLength;
  // The bits the entry table resolves, and the canonical count's first code and symbol index
  // at the length after them, where a longer code's search goes on.
  unsigned index_bits = 0;
  int long_first = 0;
  int long_index = 0;

  constexpr void build(const uint8_t* lengths, unsigned n, Alphabet a) {
    alphabet = a;
    for (unsigned i = 0; i < n; ++i) ++count[lengths[i]];
    uint16_t next[kMaxCodeBits + 2] = {};
    for (unsigned len = 1; len <= kMaxCodeBits; ++len) next[len + 1] = next[len] + count[len];
    for (unsigned i = 0; i < n; ++i)
      if (lengths[i] != 0) symbol[next[lengths[i]]++] = static_cast<uint16_t>(i);

    unsigned longest = 1;
    for (unsigned len = 1; len <= kMaxCodeBits; ++len)
      if (count[len] != 0) longest = len;
    index_bits = std::min(longest, kIndexBits);
    mask = (1u << index_bits) - 1;

    // The table for `len` bits is the one for fewer bits twice over, plus one slot per code
    // of `len` bits. The slots no code fills keep kLongCode.
    entry[0] = entry[1] = make_entry(0, kLongCode, 0, 0);
    unsigned first = 0, index = 0;
    for (unsigned len = 1; len <= index_bits; ++len) {
      if (len > 1) std::copy(entry, entry + (1u << (len - 1)), entry + (1u << (len - 1)));
      const unsigned end = std::min(first + count[len], 1u << len);
      for (unsigned code = first; code < end; ++code)
        entry[kReversedIndex[code] >> (kMaxIndexBits - len)] = symbol_entry(alphabet, symbol[index + code - first], len);
      index += count[len];
      first = (first + count[len]) << 1;
    }
    long_first = static_cast<int>(first);
    long_index = static_cast<int>(index);
    // A lookup masks the full width: the table is repeated to fill it.
    for (unsigned filled = mask + 1; filled <= kEntryMask; filled *= 2) std::copy(entry, entry + filled, entry + filled);
  }

  // The entry of a code longer than the index: no code of up to index_bits bits matches its
  // first bits, the rest are read one at a time; kNoCodeEntry when no code of up to 15 bits
  // matches.
  uint32_t decode_long(uint64_t bits) const {
    int code = kReversedIndex[bits & mask] >> (kMaxIndexBits - index_bits);
    bits >>= index_bits;
    int first = long_first, index = long_index;
    for (unsigned len = index_bits + 1; len <= kMaxCodeBits; ++len, bits >>= 1) {
      code = code << 1 | static_cast<int>(bits & 1);
      const int n = count[len];
      if (code - n < first) return symbol_entry(alphabet, symbol[index + code - first], len);
      index += n;
      first = (first + n) << 1;
    }
    return kNoCodeEntry;
  }
};

using LiteralLengthTable = HuffmanTable<10, 288>;
using DistanceTable = HuffmanTable<8, 32>;
using CodeLengthTable = HuffmanTable<7, 19>;

constexpr LiteralLengthTable fixed_literal_length_table() {
  uint8_t lengths[288] = {};
  for (unsigned i = 0; i < 288; ++i) lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
  LiteralLengthTable t;
  t.build(lengths, 288, Alphabet::kLiteralLength);
  return t;
}

constexpr DistanceTable fixed_distance_table() {
  uint8_t lengths[32] = {};
  for (auto& l : lengths) l = 5;
  DistanceTable t;
  t.build(lengths, 32, Alphabet::kDistance);
  return t;
}

constexpr LiteralLengthTable kFixedLiteralLength = fixed_literal_length_table();
constexpr DistanceTable kFixedDistance = fixed_distance_table();

// ---- Bits ----------------------------------------------------------------------------

[[gnu::always_inline]] inline uint64_t load_le64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

// Bits least significant first. Past the end of the input the buffer is filled with zero
// bits, counted in `padding`: reading ahead is then always safe, and consuming any of them
// (`overrun`) means the input ended first.
struct BitReader {
  const uint8_t* in;
  const uint8_t* end;
  uint64_t buf = 0;
  unsigned count = 0;  // bits in buf, padding included; whole bytes were loaded
  uint64_t padding = 0;

  // At least 56 bits in the buffer afterwards.
  [[gnu::always_inline]] inline void refill() {
    if (end - in >= 8) {
      refill_fast();
    } else {
      refill_tail();
    }
  }
  // The same with at least 8 bytes of input left.
  [[gnu::always_inline]] inline void refill_fast() {
    buf |= load_le64(in) << count;
    in += (63 - count) >> 3;
    count |= 56;
  }
  [[gnu::always_inline]] inline void refill_tail() {
    for (; count <= 56; count += 8) {
      if (in < end)
        buf |= uint64_t{*in++} << count;
      else
        padding += 8;
    }
  }
  [[gnu::always_inline]] inline void consume(unsigned n) {
    buf >>= n;
    count -= n;
  }
  [[gnu::always_inline]] inline uint32_t take(unsigned n) {
    const uint32_t v = static_cast<uint32_t>(buf & ((uint64_t{1} << n) - 1));
    consume(n);
    return v;
  }
  [[gnu::always_inline]] inline bool overrun() const { return padding > count; }

  // To the next byte boundary, then hands the buffered whole bytes back to the input.
  void align_to_byte() {
    consume(count & 7);
    in -= (count - padding) / 8;
    buf = 0;
    count = 0;
    padding = 0;
  }
};

// Decodes one symbol and consumes its code; needs 15 bits in the buffer.
template <class Table>
[[gnu::always_inline]] inline uint32_t decode_symbol(const Table& table, BitReader& bits) {
  uint32_t e = table.entry[bits.buf & Table::kEntryMask];
  if (entry_kind(e) == kLongCode) e = table.decode_long(bits.buf);
  bits.consume(entry_code_bits(e));
  return e;
}

// ---- Output --------------------------------------------------------------------------

// Moves of kWidth bytes `step` apart from `from` to `out` until `stop`. Each is right in its
// first `step` bytes when `step` is at most the distance: those it reads were written.
template <size_t kWidth>
[[gnu::always_inline]] inline void copy_in_steps(uint8_t* out, const uint8_t* from, const uint8_t* stop, size_t step) {
  do {
    uint8_t chunk[kWidth];
    std::memcpy(chunk, from, kWidth);
    std::memcpy(out, chunk, kWidth);
    out += step;
    from += step;
  } while (out < stop);
}

// Copies a back-reference byte after byte in effect, given kWideCopySlackBytes of room past
// the copy, which it may write.
[[gnu::always_inline]] inline uint8_t* copy_match_wide(uint8_t* out, size_t distance, size_t length) {
  const uint8_t* from = out - distance;
  uint8_t* const stop = out + length;
  if (distance == 1) {
    const uint64_t repeated = *from * uint64_t{0x0101010101010101};
    do {
      std::memcpy(out, &repeated, 8);
      out += 8;
    } while (out < stop);
  } else if (distance >= 16) {
    copy_in_steps<16>(out, from, stop, 16);
  } else {
    copy_in_steps<8>(out, from, stop, std::min<size_t>(distance, 8));
  }
  return stop;
}

// The same with any room: a distance shorter than the length repeats bytes. Never writes
// past `limit`.
[[gnu::always_inline]] inline uint8_t* copy_match(uint8_t* out, const uint8_t* limit, size_t distance, size_t length) {
  if (limit - (out + length) >= kWideCopySlackBytes) return copy_match_wide(out, distance, length);
  const uint8_t* from = out - distance;
  uint8_t* const stop = out + length;
  do *out++ = *from++;
  while (out < stop);
  return stop;
}

// The output buffer and the write position in it. Passed by value so that the decoding
// loop keeps it in registers.
struct Window {
  uint8_t* begin = nullptr;
  uint8_t* pos = nullptr;
  uint8_t* end = nullptr;
  size_t used() const { return static_cast<size_t>(pos - begin); }
  size_t room() const { return static_cast<size_t>(end - pos); }
};

// Output windows grow on demand (`grow` gives at least the room asked for, or as much as the
// output allows). When the output is full, what fits is still written, so that the bytes
// before the failure are the start of the data's output: a caller that wants only that
// start stops there.

// The caller's buffer: it never grows.
class FixedOutput {
 public:
  FixedOutput(uint8_t* begin, uint8_t* end) : window_{begin, begin, end} {}
  Window window() const { return window_; }
  static Window grow(Window w, size_t) { return w; }

 private:
  Window window_;
};

// A buffer that grows on demand up to `limit` bytes; what `decompress` decodes into, once,
// where a fixed buffer would be decoded into again after each doubling. Grown in place when
// the allocator can, as a large buffer's pages are remapped rather than copied.
class GrowingOutput {
 public:
  GrowingOutput(size_t first, size_t limit) : data_(allocate(nullptr, first)), capacity_(first), limit_(limit) {}
  Window window() const { return {data_.get(), data_.get(), data_.get() + capacity_}; }

  // A window with room for `n` more bytes, the bytes written kept; past the limit, the
  // whole window the limit allows, with less room.
  [[gnu::noinline]] Window grow(Window w, size_t n) {
    const size_t used = w.used();
    const size_t wanted = n > limit_ - used ? limit_ : std::max(used + n, std::min(2 * capacity_, limit_));
    if (wanted <= capacity_) return w;
    uint8_t* bigger = allocate(data_.get(), wanted);
    static_cast<void>(data_.release());
    data_.reset(bigger);
    capacity_ = wanted;
    return {data_.get(), data_.get() + used, data_.get() + capacity_};
  }

 private:
  struct Free {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  // `n` bytes holding those of `old`, which is then freed; throws bad_alloc like `new`.
  static uint8_t* allocate(uint8_t* old, size_t n) {
    void* p = std::realloc(old, n);
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<uint8_t*>(p);
  }

  std::unique_ptr<uint8_t[], Free> data_;
  size_t capacity_;
  size_t limit_;
};

// ---- Decoder -------------------------------------------------------------------------

constexpr bool zlib_header_at(const uint8_t* p, size_t n) {
  return n >= 2 && (p[0] & 0x0F) == 8 && (p[0] * 256 + p[1]) % 31 == 0;
}
constexpr bool preset_dictionary(const uint8_t* p) { return (p[1] & 0x20) != 0; }

template <class Output>
class Inflater {
 public:
  Inflater(const uint8_t* src, size_t n, Output& output)
      : src_(src), bits_{src, src + n}, output_(output), out_(output.window()) {}

  // Decodes up to the end of the final block; `written` is set on success only.
  int run(size_t& written) {
    if (zlib_header_at(bits_.in, static_cast<size_t>(bits_.end - bits_.in))) {
      if (preset_dictionary(bits_.in)) return kDataError;
      bits_.in += 2;
    }
    for (;;) {
      bits_.refill();
      const bool final_block = bits_.take(1);
      const uint32_t type = bits_.take(2);
      if (bits_.overrun()) return kDataError;
      int status = kDataError;
      if (type == 0) status = stored_block();
      if (type == 1) status = huffman_block(kFixedLiteralLength, kFixedDistance);
      if (type == 2) status = dynamic_block();
      if (status != kOk) return status;
      if (final_block) {
        written = out_.used();
        return kOk;
      }
    }
  }

  const uint8_t* output_begin() const { return out_.begin; }
  // Bytes written so far, also after a failure.
  size_t output_used() const { return out_.used(); }
  // Input bytes read up to the last bit decoded, header included (all of the input once it
  // ran out); the bit reader's whole bytes read ahead are not.
  size_t input_used() const {
    const uint64_t ahead = bits_.count > bits_.padding ? (bits_.count - bits_.padding) / 8 : 0;
    return static_cast<size_t>(bits_.in - src_) - static_cast<size_t>(ahead);
  }

 private:
  int stored_block() {
    bits_.align_to_byte();
    const uint8_t* in = bits_.in;
    const size_t available = static_cast<size_t>(bits_.end - in);
    if (available < 4) return input_ran_out();
    const size_t length = in[0] | in[1] << 8;
    const unsigned complement = in[2] | in[3] << 8;
    if (length != (~complement & 0xFFFF)) return kDataError;
    in += 4;
    // Byte by byte, each is read before it is written: input running out first, or
    // together with the room, is a data error.
    const size_t input_left = available - 4;
    if (length > out_.room() && out_.room() < input_left) {
      out_ = output_.grow(out_, length);
      if (length > out_.room() && out_.room() < input_left) {
        const size_t fits = out_.room();
        std::memcpy(out_.pos, in, fits);
        out_.pos += fits;
        return kBufferError;
      }
    }
    if (length > input_left) return input_ran_out();
    std::memcpy(out_.pos, in, length);
    out_.pos += length;
    bits_.in = in + length;
    return kOk;
  }

  // A block that the input ends inside has read all of it.
  int input_ran_out() {
    bits_.in = bits_.end;
    return kDataError;
  }

  int dynamic_block() {
    bits_.refill();
    const unsigned literal_codes = bits_.take(5) + 257;
    const unsigned distance_codes = bits_.take(5) + 1;
    const unsigned code_length_codes = bits_.take(4) + 4;
    if (literal_codes > 286 || distance_codes > 30) return kDataError;

    uint8_t code_length_lengths[19] = {};
    for (unsigned i = 0; i < code_length_codes; ++i) {
      bits_.refill();
      code_length_lengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(bits_.take(3));
    }
    CodeLengthTable code_lengths;
    code_lengths.build(code_length_lengths, 19, Alphabet::kCodeLength);

    uint8_t lengths[286 + 30];
    const unsigned total = literal_codes + distance_codes;
    for (unsigned i = 0; i < total;) {
      bits_.refill();
      const uint32_t e = decode_symbol(code_lengths, bits_);
      if (entry_kind(e) != kLiteral) return kDataError;
      const unsigned symbol = entry_value(e);
      if (symbol < 16) {
        lengths[i++] = static_cast<uint8_t>(symbol);
        continue;
      }
      if (symbol == 16 && i == 0) return kDataError;
      const uint8_t value = symbol == 16 ? lengths[i - 1] : 0;
      const unsigned repeat = symbol == 16   ? 3 + bits_.take(2)
                              : symbol == 17 ? 3 + bits_.take(3)
                                             : 11 + bits_.take(7);
      if (i + repeat > total) return kDataError;
      std::memset(lengths + i, value, repeat);
      i += repeat;
    }
    if (bits_.overrun()) return kDataError;

    LiteralLengthTable literals;
    literals.build(lengths, literal_codes, Alphabet::kLiteralLength);
    DistanceTable distances;
    distances.build(lengths + literal_codes, distance_codes, Alphabet::kDistance);
    return huffman_block(literals, distances);
  }

  // The symbols of one block up to its end-of-block code. Works on local copies of the
  // bit reader and the output window, which byte stores cannot alias.
  int huffman_block(const LiteralLengthTable& literals, const DistanceTable& distances) {
    BitReader bits = bits_;
    Window out = out_;
    int status = kDataError;
    for (;;) {
      status = fast_symbols(literals, distances, bits, out);
      if (status != kNeedsChecks) break;
      status = kDataError;
      bits.refill();  // a symbol takes 48 bits at most: length code and extra, distance code and extra
      const uint32_t e = decode_symbol(literals, bits);
      const Kind kind = entry_kind(e);
      if (kind == kLiteral) {
        if (bits.overrun()) break;
        if (out.pos == out.end) {
          out = output_.grow(out, 1);
          if (out.pos == out.end) {
            status = kBufferError;
            break;
          }
        }
        *out.pos++ = static_cast<uint8_t>(entry_value(e));
        continue;
      }
      if (kind != kBaseAndExtra) {
        if (kind == kEndOfBlock && !bits.overrun()) status = kOk;
        break;
      }
      const size_t length = entry_value(e) + bits.take(entry_extra_bits(e));
      const uint32_t d = decode_symbol(distances, bits);
      if (entry_kind(d) != kBaseAndExtra) break;
      const size_t distance = entry_value(d) + bits.take(entry_extra_bits(d));
      if (bits.overrun()) break;
      if (distance > out.used()) {
        status = kBufferError;
        break;
      }
      if (length > out.room()) {
        out = output_.grow(out, length);
        if (length > out.room()) {
          if (out.room() > 0) out.pos = copy_match(out.pos, out.end, distance, out.room());
          status = kBufferError;
          break;
        }
      }
      out.pos = copy_match(out.pos, out.end, distance, length);
    }
    bits_ = bits;
    out_ = out;
    return status;
  }

  // The symbols of a block while the input holds two refills and the window room for a
  // longest match and a wide copy's slack: no check of either per symbol, and no padding to
  // overrun. kNeedsChecks once either runs short, else the block's status.
  [[gnu::always_inline]] static int fast_symbols(const LiteralLengthTable& literals, const DistanceTable& distances,
                                                 BitReader& bits, Window& out) {
    if (bits.end - bits.in < kFastInputBytes || out.end - out.pos < kFastRoomBytes) return kNeedsChecks;
    const uint8_t* const in_last = bits.end - kFastInputBytes;
    const uint8_t* const out_last = out.end - kFastRoomBytes;
    do {
      bits.refill_fast();
      uint32_t e = literals.entry[bits.buf & LiteralLengthTable::kEntryMask];
      if (entry_kind(e) == kLiteral) {
        // Up to three literals the table resolves take 30 bits: no refill between them.
        bits.consume(entry_code_bits(e));
        *out.pos++ = static_cast<uint8_t>(entry_value(e));
        e = literals.entry[bits.buf & LiteralLengthTable::kEntryMask];
        if (entry_kind(e) == kLiteral) {
          bits.consume(entry_code_bits(e));
          *out.pos++ = static_cast<uint8_t>(entry_value(e));
          e = literals.entry[bits.buf & LiteralLengthTable::kEntryMask];
          if (entry_kind(e) == kLiteral) {
            bits.consume(entry_code_bits(e));
            *out.pos++ = static_cast<uint8_t>(entry_value(e));
            continue;
          }
        }
        bits.refill_fast();
      }
      if (entry_kind(e) == kLongCode) e = literals.decode_long(bits.buf);
      bits.consume(entry_code_bits(e));
      if (entry_kind(e) == kLiteral) {
        *out.pos++ = static_cast<uint8_t>(entry_value(e));
        continue;
      }
      if (entry_kind(e) != kBaseAndExtra) return entry_kind(e) == kEndOfBlock ? kOk : kDataError;
      const size_t length = entry_value(e) + bits.take(entry_extra_bits(e));
      const uint32_t d = decode_symbol(distances, bits);
      if (entry_kind(d) != kBaseAndExtra) return kDataError;
      const size_t distance = entry_value(d) + bits.take(entry_extra_bits(d));
      if (distance > out.used()) return kBufferError;
      out.pos = copy_match_wide(out.pos, distance, length);
    } while (bits.in <= in_last && out.pos <= out_last);
    return kNeedsChecks;
  }

  const uint8_t* src_;
  BitReader bits_;
  Output& output_;
  Window out_;
};

// The largest buffer the doubling policy reaches from `first`; the first guess itself is
// always allowed, however large.
size_t largest_capacity(size_t first) {
  size_t capacity = first;
  for (int i = 0; i < kMaxInflateDoublings && capacity <= kMaxInflateBytes / 2; ++i) capacity *= 2;
  return capacity;
}

// One inflation attempt: the bytes it kept (none when it failed) and the bytes it wrote.
struct Attempt {
  std::vector<unsigned char> bytes;
  uint64_t written = 0;
  bool complete = false;  // the data decoded to its final block
};

// The first output guess for `data`.
size_t first_guess(std::span<const unsigned char> data) {
  return std::max(kFirstGuessFactor * data.size(), kMinFirstGuessBytes);
}

// Inflates the bytes of `data` from `offset`, writing at most `limit` bytes. Keeps what it
// wrote when the data inflates completely into at least one byte; with `keep_start`, also
// when the output fills up: the first `limit` bytes.
Attempt inflate_from(std::span<const unsigned char> data, size_t offset, size_t limit, bool keep_start) {
  if (data.size() <= offset || limit == 0) return {};
  try {
    GrowingOutput output(std::min(first_guess(data), limit), limit);
    size_t written = 0;
    Inflater<GrowingOutput> inflater(data.data() + offset, data.size() - offset, output);
    const int status = inflater.run(written);
    const size_t used = inflater.output_used();
    Attempt attempt{{}, used, status == kOk};
    if (status == kOk || (keep_start && status == kBufferError && used == limit)) {
      attempt.bytes.assign(inflater.output_begin(), inflater.output_begin() + used);
    }
    return attempt;
  } catch (const std::bad_alloc&) {
    return {};
  }
}

// The attempts of `decompress` in their order: after a zlib header, then on the whole data
// (unless that would decode from the same byte again). `attempt` is called with an offset
// and the bytes written so far. The input itself is not copied into the result.
template <class AttemptAt>
QvInflateResult run_attempts(std::span<const unsigned char> data, AttemptAt attempt) {
  QvInflateResult result;
  const auto kept = [&](size_t offset) {
    Attempt a = attempt(offset, result.written);
    result.written += a.written;
    if (a.bytes.empty()) {
      result.holds_nothing = result.holds_nothing || a.complete;
      return false;
    }
    result.bytes = std::move(a.bytes);
    result.inflated = true;
    return true;
  };
  if (data.empty()) return result;
  if (zlib_header_at(data.data(), data.size()) && !preset_dictionary(data.data())) {
    if (kept(2)) return result;
    // The whole data would be decoded from the same byte, unless the two bytes after the
    // header pass for a header themselves.
    if (!zlib_header_at(data.data() + 2, data.size() - 2)) return result;
  }
  kept(0);
  return result;
}

}  // namespace

std::vector<unsigned char> QvInflate::decompress(const std::vector<unsigned char>& data) {
  return decompress_within(data, UINT64_MAX).bytes;
}

QvInflateResult QvInflate::decompress_within(std::span<const unsigned char> data, uint64_t max_written) {
  const size_t capacity = largest_capacity(first_guess(data));
  QvInflateResult result = run_attempts(data, [&](size_t offset, uint64_t written) {
    return inflate_from(data, offset, static_cast<size_t>(std::min<uint64_t>(capacity, max_written - written)), false);
  });
  if (!result.inflated) result.bytes.assign(data.begin(), data.end());
  return result;
}

QvInflateResult QvInflate::decompress_head(std::span<const unsigned char> data, uint64_t max_written) {
  const size_t capacity = largest_capacity(first_guess(data));
  size_t limit = 0;
  QvInflateResult result = run_attempts(data, [&](size_t offset, uint64_t written) {
    limit = static_cast<size_t>(std::min<uint64_t>(capacity, max_written - written));
    return inflate_from(data, offset, limit, true);
  });
  result.cut = result.inflated && result.bytes.size() == limit;
  if (!result.inflated) result.bytes.assign(data.begin(), data.end());
  return result;
}

QvInflateResult QvInflate::decompress_prefix(std::span<const unsigned char> data, size_t max_output) {
  QvInflateResult result =
      run_attempts(data, [&](size_t offset, uint64_t) { return inflate_from(data, offset, max_output, true); });
  if (!result.inflated) result.bytes.assign(data.begin(), data.begin() + std::min(data.size(), max_output));
  return result;
}

QvDataExtent QvInflate::zlib_extent(std::span<const unsigned char> data, size_t max_output) {
  if (!zlib_header_at(data.data(), data.size()) || preset_dictionary(data.data()) || max_output == 0) return {};
  try {
    GrowingOutput output(std::min(kMinFirstGuessBytes, max_output), max_output);
    Inflater<GrowingOutput> inflater(data.data(), data.size(), output);
    size_t kept = 0;
    const bool ended = inflater.run(kept) == kOk;
    const size_t used = inflater.input_used();
    return {std::min(data.size(), ended ? used + kAdler32Bytes : used), ended, inflater.output_used()};
  } catch (const std::bad_alloc&) {
    return {};
  }
}

}  // namespace QvExtract

extern "C" int mz_uncompress(unsigned char* dst, uint64_t* dst_len, const unsigned char* src, uint64_t src_len) {
  using namespace QvExtract;
  if (dst == nullptr || dst_len == nullptr || src == nullptr) return kParamError;
  // A capacity beyond the address space cannot be real; clamping keeps pointer arithmetic defined.
  const uint64_t room = std::min<uint64_t>(*dst_len, UINTPTR_MAX - reinterpret_cast<uintptr_t>(dst));
  FixedOutput output(dst, dst + room);
  size_t written = 0;
  Inflater<FixedOutput> inflater(src, src_len, output);
  const int status = inflater.run(written);
  if (status == kOk) *dst_len = written;
  return status;
}
