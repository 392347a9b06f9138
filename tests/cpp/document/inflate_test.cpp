#include "engine/document/filters/inflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/document/limits.h"
#include "tests/cpp/document/deflate_writer.h"
#include "tests/cpp/document/inflate_reference.h"

namespace QvExtract {
namespace {

using Bytes = std::vector<unsigned char>;
using testing::BitWriter;
using testing::lengths_of;
using testing::zeros_stream;

Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

// ---- Inputs --------------------------------------------------------------------------

Bytes deflate_with(const Bytes& payload, int level, int window_bits, int strategy) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, window_bits, 8, strategy), Z_OK);
  Bytes out(deflateBound(&z, payload.size()) + 64);
  z.next_in = const_cast<unsigned char*>(payload.data());
  z.avail_in = static_cast<uInt>(payload.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

Bytes zlib_stream(const Bytes& payload) { return deflate_with(payload, 6, 15, Z_DEFAULT_STRATEGY); }

// Payloads that reach every symbol kind: literals, short and long matches, runs, stored
// blocks longer than 65535 bytes.
Bytes payload(const std::string& kind) {
  std::mt19937 rng(42);
  Bytes out;
  if (kind == "text") {
    const char* words[] = {"BT ", "/F1 ", "12 ", "Tf ", "72 ", "712 ", "Td ", "(Hello, world) ", "Tj ", "ET\n"};
    while (out.size() < 40000) {
      const char* w = words[rng() % 10];
      out.insert(out.end(), w, w + std::strlen(w));
    }
  } else if (kind == "random") {
    out.resize(70000);
    for (auto& b : out) b = static_cast<unsigned char>(rng());
  } else if (kind == "runs") {
    for (int i = 0; i < 300; ++i) out.insert(out.end(), rng() % 700, static_cast<unsigned char>(rng() % 3));
  } else if (kind == "one byte") {
    out = {'x'};
  }
  return out;
}

// ---- Results -------------------------------------------------------------------------

struct Decoded {
  int status;
  Bytes out;
};

// A buffer of exactly `capacity` bytes for either decoder. Neither pointer is null, even
// for empty buffers: null pointers are a case of their own.
template <class Decoder>
Decoded decode_with(Decoder decoder, const unsigned char* src, size_t n, uint64_t capacity) {
  static const unsigned char kNoInput = 0;
  const auto out = std::make_unique<unsigned char[]>(capacity);
  uint64_t len = capacity;
  const int status = decoder(out.get(), &len, n == 0 ? &kNoInput : src, n);
  return {status, status == 0 ? Bytes(out.get(), out.get() + len) : Bytes()};
}

Decoded mz(const Bytes& src, uint64_t capacity) { return decode_with(mz_uncompress, src.data(), src.size(), capacity); }

Decoded reference(const unsigned char* src, size_t n, uint64_t capacity) {
  return decode_with(QvTest::reference_uncompress, src, n, capacity);
}

// What `decompress` must give for small streams, by the reference rules: after the zlib
// header, then from the start, else the input.
Bytes expected_decompress(const Bytes& data) {
  constexpr uint64_t kRoom = 1 << 18;  // below the smallest output cap
  const bool header = data.size() >= 2 && (data[0] & 0x0F) == 8 && (data[0] * 256 + data[1]) % 31 == 0;
  if (header && !(data[1] & 0x20) && data.size() > 2) {
    Decoded d = reference(data.data() + 2, data.size() - 2, kRoom);
    if (d.status == 0 && !d.out.empty()) return d.out;
  }
  Decoded d = reference(data.data(), data.size(), kRoom);
  return d.status == 0 && !d.out.empty() ? d.out : data;
}

// ---- Tests ---------------------------------------------------------------------------

struct Encoding {
  const char* name;
  int level;
  int window_bits;  // negative: raw DEFLATE, no zlib wrapper
  int strategy;
};

TEST(InflateTest, MatchesZlibOnEveryBlockKind) {
  const Encoding encodings[] = {
      {"stored wrapped", 0, 15, Z_DEFAULT_STRATEGY},     {"stored raw", 0, -15, Z_DEFAULT_STRATEGY},
      {"fixed wrapped", 6, 15, Z_FIXED},                 {"fixed raw", 6, -15, Z_FIXED},
      {"dynamic wrapped", 9, 15, Z_DEFAULT_STRATEGY},    {"dynamic raw", 1, -15, Z_DEFAULT_STRATEGY},
      {"huffman only", 6, 15, Z_HUFFMAN_ONLY},           {"run lengths", 6, -15, Z_RLE},
  };
  for (const std::string& kind : std::vector<std::string>{"text", "random", "runs", "one byte"}) {
    const Bytes plain = payload(kind);
    for (const auto& e : encodings) {
      SCOPED_TRACE(kind + ", " + e.name);
      const Bytes packed = deflate_with(plain, e.level, e.window_bits, e.strategy);
      const Decoded exact = mz(packed, plain.size());
      EXPECT_EQ(exact.status, 0);
      EXPECT_TRUE(exact.out == plain);
      EXPECT_EQ(mz(packed, plain.size() - 1).status, -5);
      EXPECT_TRUE(QvInflate::decompress(packed) == plain);
    }
  }
}

// Truncations and corruptions: the table-driven decoder gives the reference's return code
// and output, and `decompress` gives a whole decode or its input, never part of one.
TEST(InflateTest, DamagedStreamsMatchTheReference) {
  std::mt19937 rng(7);
  const Bytes sources[] = {
      deflate_with(payload("text"), 9, 15, Z_DEFAULT_STRATEGY), deflate_with(payload("text"), 6, -15, Z_FIXED),
      deflate_with(payload("runs"), 6, -15, Z_RLE), deflate_with(bytes_of("short stored"), 0, 15, 0)};
  for (const Bytes& source : sources) {
    std::vector<Bytes> damaged;
    for (size_t n = 0; n < source.size(); n += 1 + n / 16) damaged.emplace_back(source.begin(), source.begin() + n);
    for (int i = 0; i < 400; ++i) {
      Bytes d = source;
      for (int flips = 1 + rng() % 3; flips > 0; --flips) d[rng() % d.size()] ^= 1 << rng() % 8;
      damaged.push_back(d);
    }
    for (const Bytes& d : damaged) {
      SCOPED_TRACE(::testing::PrintToString(d.size()));
      for (uint64_t capacity : {uint64_t{1}, uint64_t{100}, uint64_t{70000}}) {
        const Decoded got = mz(d, capacity);
        const Decoded want = reference(d.data(), d.size(), capacity);
        ASSERT_EQ(got.status, want.status);
        ASSERT_TRUE(got.out == want.out);
      }
      ASSERT_TRUE(QvInflate::decompress(d) == expected_decompress(d));
    }
  }
}

struct Crafted {
  const char* name;
  Bytes src;
  int status;
  std::string out;
};

TEST(InflateTest, CraftedStreams) {
  const Crafted cases[] = {
      {"empty input", {}, -3, ""},
      {"preset dictionary", {0x78, 0xBB, 0x03, 0x00}, -3, ""},
      {"block type 3", BitWriter().bits(1, 1).bits(3, 2).finish(), -3, ""},
      {"stored length not complemented", {0x01, 0x02, 0x00, 0xFD, 0xFE, 'a', 'b'}, -3, ""},
      {"stored block cut short", {0x01, 0x03, 0x00, 0xFC, 0xFF, 'a', 'b'}, -3, ""},
      {"stored block after a header", {0x78, 0x01, 0x01, 0x02, 0x00, 0xFD, 0xFF, 'h', 'i'}, 0, "hi"},
      {"empty final stored block", {0x01, 0x00, 0x00, 0xFF, 0xFF}, 0, ""},
      {"garbage after the final block", {0x01, 0x01, 0x00, 0xFE, 0xFF, 'z', 0xDE, 0xAD}, 0, "z"},
      {"fixed literals", BitWriter().bits(1, 1).bits(1, 2).fixed('o').fixed('k').fixed(256).finish(), 0, "ok"},
      {"fixed overlapping match", BitWriter().bits(1, 1).bits(1, 2).fixed('a').fixed(258).code(0, 5).fixed(256).finish(),
       0, "aaaaa"},
      {"literal/length symbol 286", BitWriter().bits(1, 1).bits(1, 2).fixed(286).finish(), -3, ""},
      {"distance symbol 30", BitWriter().bits(1, 1).bits(1, 2).fixed('a').fixed(257).code(30, 5).finish(), -3, ""},
      {"distance before the output", BitWriter().bits(1, 1).bits(1, 2).fixed('a').fixed(257).code(1, 5).finish(), -5, ""},
      {"final block missing", BitWriter().bits(0, 1).bits(1, 2).fixed('a').fixed(256).finish(), -3, ""},
      {"HLIT above 29", BitWriter().bits(1, 1).bits(2, 2).bits(30, 5).bits(0, 5).bits(15, 4).finish(), -3, ""},
      {"HDIST above 29", BitWriter().bits(1, 1).bits(2, 2).bits(0, 5).bits(30, 5).bits(15, 4).finish(), -3, ""},
      {"repeat with no previous length", [] {
         BitWriter w;
         w.bits(1, 1).bits(2, 2).bits(0, 5).bits(0, 5).bits(15, 4);
         for (int i = 0; i < 19; ++i) w.bits(5, 3);
         return w.code(16, 5).bits(0, 2).finish();
       }(), -3, ""},
      {"repeat past the lengths", [] {
         BitWriter w;
         w.bits(1, 1).bits(2, 2).bits(0, 5).bits(0, 5).bits(15, 4);
         for (int i = 0; i < 19; ++i) w.bits(5, 3);
         return w.code(18, 5).bits(127, 7).code(18, 5).bits(127, 7).finish();
       }(), -3, ""},
      // Lengths 256:1 a:2 b:2 c:2 over-subscribe length 2: 0 is end of block, 10 a, 11 b,
      // and c has no code left. Accepted as it stands.
      {"over-subscribed code", BitWriter().dynamic(true, lengths_of(257, {{'a', 2}, {'b', 2}, {'c', 2}, {256, 1}}), {1})
                                    .code(2, 2).code(3, 2).code(2, 2).code(0, 1).finish(),
       0, "aba"},
      // Lengths a:1 256:2 leave code 11 unused.
      {"incomplete code, unused code read",
       BitWriter().dynamic(true, lengths_of(257, {{'a', 1}, {256, 2}}), {1}).code(0, 1).code(3, 2).finish(), -3, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded got = mz(c.src, 64);
    EXPECT_EQ(got.status, c.status);
    EXPECT_TRUE(got.out == bytes_of(c.out));
    const Decoded want = reference(c.src.data(), c.src.size(), 64);
    EXPECT_EQ(want.status, c.status);
  }
}

TEST(InflateTest, RejectsNullPointers) {
  unsigned char buffer[8];
  uint64_t len = sizeof buffer;
  const unsigned char src[] = {0x03, 0x00};
  EXPECT_EQ(mz_uncompress(nullptr, &len, src, sizeof src), -10000);
  EXPECT_EQ(mz_uncompress(buffer, nullptr, src, sizeof src), -10000);
  EXPECT_EQ(mz_uncompress(buffer, &len, nullptr, 0), -10000);
  EXPECT_EQ(len, sizeof buffer);
}

struct DecompressCase {
  const char* name;
  Bytes data;
  Bytes expected;
};

TEST(InflateTest, DecompressTriesTheWrapperThenTheWholeData) {
  const Bytes text = payload("text");
  const Bytes wrapped = zlib_stream(text);
  Bytes bad_trailer = wrapped;
  bad_trailer.back() ^= 0xFF;
  bad_trailer.insert(bad_trailer.end(), {'e', 'n', 'd', 's', 't', 'r', 'e', 'a', 'm'});
  // After the header, a non-final stored block whose first two bytes (08 1D) pass for a
  // zlib header themselves: only the attempt on the whole data decodes it.
  const Bytes header_twice = {0x78, 0x9C, 0x08, 0x1D, 0x00, 0xE2, 0xFF, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k',
                              'l',  'm',  'n',  'o',  'p',  'q',  'r',  's', 't', 'u', 'v', 'w', 'x', 'y', 'z', '0', '1', '2',
                              0x03, 0x00};
  const Bytes not_deflate = bytes_of("BT /F1 12 Tf 72 712 Td (Hello) Tj ET");
  const Bytes truncated(wrapped.begin(), wrapped.begin() + wrapped.size() / 2);
  const Bytes preset = {0x78, 0xBB, 0x03, 0x00};
  const Bytes empty_block = {0x78, 0x01, 0x01, 0x00, 0x00, 0xFF, 0xFF};
  const Bytes zeros(100000, 0);  // inflates to far more than 4 times its packed size
  const DecompressCase cases[] = {
      {"wrapped", wrapped, text},
      {"raw", deflate_with(text, 6, -15, Z_DEFAULT_STRATEGY), text},
      {"wrong Adler-32 and trailing bytes", bad_trailer, text},
      {"header bytes twice", header_twice, bytes_of("abcdefghijklmnopqrstuvwxyz012")},
      {"not deflate data", not_deflate, not_deflate},
      {"truncated", truncated, truncated},
      {"preset dictionary", preset, preset},
      {"inflates to nothing", empty_block, empty_block},
      {"output needs doublings", zlib_stream(zeros), zeros},
      {"empty", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(QvInflate::decompress(c.data) == c.expected);
  }
}

struct CapCase {
  const char* name;
  size_t padded;  // input size: the first output guess is 4 times this
  size_t output;
  bool inflates;
};

TEST(InflateTest, DecompressOutputCaps) {
  // 8159 bytes: the first guess of 32636 bytes is doubled 8 times, to 1024 times the input.
  // 262145 bytes: 1 MiB + 4 doubles 7 times, to 128 MiB + 512, and not again past 128 MiB.
  const CapCase cases[] = {
      {"at the ratio cap", 8159, 8159 * 1024, true},
      {"past the ratio cap", 8159, 8159 * 1024 + 1, false},
      {"at the last doubling", 262145, (kMaxInflateBytes / 2) + 512, true},
      {"past the last doubling", 262145, (kMaxInflateBytes / 2) + 513, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes data = zeros_stream(c.output, c.padded);
    const Bytes out = QvInflate::decompress(data);
    if (c.inflates) {
      EXPECT_EQ(out.size(), c.output);
      EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](unsigned char b) { return b == 0; }));
    } else {
      EXPECT_TRUE(out == data);
    }
  }
}

// A further limit on what the attempts write together (a filter chain's or a document's
// budget) holds below the caps, never above them; what they wrote is counted, kept or not.
TEST(InflateTest, DecompressWithinALimit) {
  const Bytes data = zlib_stream(Bytes(10000, 'a'));
  const QvInflateResult at_limit = QvInflate::decompress_within(data, 10000);
  EXPECT_TRUE(at_limit.inflated);
  EXPECT_EQ(at_limit.bytes.size(), 10000u);
  EXPECT_EQ(at_limit.written, 10000u);
  const QvInflateResult past_limit = QvInflate::decompress_within(data, 9999);
  EXPECT_FALSE(past_limit.inflated);
  EXPECT_TRUE(past_limit.bytes == data);
  EXPECT_EQ(past_limit.written, 9999u);  // the attempt filled what it was allowed
  EXPECT_TRUE(QvInflate::decompress_within(data, 0).bytes == data);
  const Bytes capped = zeros_stream(8159 * 1024 + 1, 8159);
  const QvInflateResult over_caps = QvInflate::decompress_within(capped, UINT64_MAX);
  EXPECT_TRUE(over_caps.bytes == capped);
  EXPECT_EQ(over_caps.written, 8159u * 1024);
}

struct PrefixCase {
  const char* name;
  Bytes data;
  size_t max_output;
  Bytes expected;
  bool inflated;
};

// The start of the output, decoded no further: what the output buffer holds when it fills
// up, stored blocks and matches that cross its end included.
TEST(InflateTest, DecompressPrefix) {
  const Bytes text = payload("text");
  const Bytes wrapped = zlib_stream(text);
  const Bytes start(text.begin(), text.begin() + 4096);
  const Bytes stored = deflate_with(text, 0, -15, Z_DEFAULT_STRATEGY);
  const Bytes truncated(wrapped.begin(), wrapped.begin() + wrapped.size() * 3 / 4);
  const Bytes not_deflate = bytes_of("BT /F1 12 Tf 72 712 Td (Hello) Tj ET");
  const PrefixCase cases[] = {
      {"literals and matches", wrapped, 4096, start, true},
      {"a stored block longer than the prefix", stored, 4096, start, true},
      {"a match across the end", zlib_stream(Bytes(100000, 0)), 1000, Bytes(1000, 0), true},
      {"shorter than the prefix", zlib_stream(bytes_of("q Q")), 4096, bytes_of("q Q"), true},
      {"damaged after the prefix", truncated, 4096, start, true},
      {"damaged before the prefix", truncated, text.size(), Bytes(truncated.begin(), truncated.end()), false},
      {"past the ratio cap after the prefix", zeros_stream(8159 * 1024 + 1, 8159), 4096, Bytes(4096, 0), true},
      {"not deflate data", not_deflate, 5, bytes_of("BT /F"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QvInflateResult got = QvInflate::decompress_prefix(c.data, c.max_output);
    EXPECT_TRUE(got.bytes == c.expected);
    EXPECT_EQ(got.inflated, c.inflated);
    EXPECT_LE(got.written, 2 * c.max_output);
  }
}

// How far the decoder reads zlib data, whatever follows: through its trailer for every block
// kind (or as much of the trailer as there is), else to where it fails or fills its output,
// and all of it when it ends inside a block.
TEST(InflateTest, ZlibExtent) {
  const Bytes text = payload("text");
  const Bytes after = bytes_of(" EI Q");
  struct Case {
    std::string name;
    Bytes data;
    size_t max_output;
    size_t bytes;
    bool ended;
  };
  std::vector<Case> cases;
  // The cap of an inline image's data, far above these payloads.
  constexpr size_t kImageCap = size_t{32} << 20;
  for (const Encoding& e : {Encoding{"stored", 0, 15, Z_DEFAULT_STRATEGY}, Encoding{"fixed", 6, 15, Z_FIXED},
                            Encoding{"dynamic", 9, 15, Z_DEFAULT_STRATEGY}}) {
    for (const std::string& kind : std::vector<std::string>{"text", "runs", "one byte"}) {
      const Bytes packed = deflate_with(payload(kind), e.level, e.window_bits, e.strategy);
      Bytes data = packed;
      data.insert(data.end(), after.begin(), after.end());
      cases.push_back({std::string(e.name) + " " + kind, data, kImageCap, packed.size(), true});
    }
  }
  const Bytes wrapped = zlib_stream(text);
  const Bytes stored = deflate_with(text, 0, 15, Z_DEFAULT_STRATEGY);
  cases.push_back({"trailer cut", Bytes(wrapped.begin(), wrapped.end() - 2), text.size(), wrapped.size() - 2, true});
  // A stored block is copied whole or not at all: the decoder stops at its lengths.
  cases.push_back({"output past the cap", stored, 100, 3, false});
  cases.push_back({"truncated", Bytes(wrapped.begin(), wrapped.begin() + wrapped.size() / 2), text.size(),
                   wrapped.size() / 2, false});
  cases.push_back({"a stored block cut", Bytes(stored.begin(), stored.begin() + 100), text.size(), 100, false});
  cases.push_back({"raw DEFLATE", deflate_with(text, 6, -15, Z_DEFAULT_STRATEGY), text.size(), 0, false});
  Bytes damaged = stored;
  damaged[5] ^= 0xFF;  // the second length of the first stored block
  cases.push_back({"a damaged stored block", damaged, text.size(), 3, false});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QvDataExtent extent = QvInflate::zlib_extent(c.data, c.max_output);
    EXPECT_EQ(extent.bytes, c.bytes);
    EXPECT_EQ(extent.ended, c.ended);
    EXPECT_LE(extent.written, c.max_output);
  }
}

}  // namespace
}  // namespace QvExtract
