#pragma once
// Stream data for the filter tests: LZW codes packed as the decoder reads them, stored
// Deflate blocks, and a table row type decoded through decode_stream.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "engine/document/filters/stream_filters.h"
#include "tests/cpp/document/test_pdf.h"

namespace QvExtract::testing {

inline std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

inline std::string decode(const std::string& raw, const std::string& dict) {
  return as_text(decode_stream(bytes(raw), dict, nullptr));
}

// LZW codes for `data`, one entry added per code as the decoder does.
inline std::vector<int> lzw_codes(const std::string& data) {
  std::map<std::string, int> table;
  for (int i = 0; i < 256; ++i) table[std::string(1, static_cast<char>(i))] = i;
  int next = 258;
  std::vector<int> codes{256};
  std::string w;
  for (char c : data) {
    if (table.count(w + c)) {
      w += c;
      continue;
    }
    codes.push_back(table[w]);
    if (next < 4096) table[w + c] = next++;
    w = std::string(1, c);
  }
  if (!w.empty()) codes.push_back(table[w]);
  codes.push_back(257);
  return codes;
}

// Packs codes most significant bit first, widening them when the decoder would.
inline std::string lzw_pack(const std::vector<int>& codes, int early_change) {
  std::string out;
  uint64_t buffer = 0;
  int bits = 0, width = 9, next = 258;
  bool previous = false;
  for (int code : codes) {
    buffer = (buffer << width) | static_cast<uint64_t>(code);
    bits += width;
    while (bits >= 8) out.push_back(static_cast<char>(buffer >> (bits -= 8)));
    if (code == 256) {
      width = 9;
      next = 258;
      previous = false;
      continue;
    }
    if (previous && next <= 4095 && ++next == (1 << width) - early_change && width <= 11) ++width;
    previous = true;
  }
  if (bits) out.push_back(static_cast<char>(buffer << (8 - bits)));
  return out;
}

// `data` as one final stored Deflate block: Flate data that any prefix of reads plainly.
inline std::string stored_deflate(const std::string& data) {
  const size_t n = data.size();
  const char header[5] = {1, static_cast<char>(n & 0xFF), static_cast<char>(n >> 8), static_cast<char>(~n & 0xFF),
                          static_cast<char>((~n >> 8) & 0xFF)};
  return std::string(header, 5) + data;
}

inline std::string sample_text(size_t n) {
  std::string s;
  uint32_t x = 12345;
  while (s.size() < n) {
    x = x * 1103515245 + 12345;
    s.push_back(static_cast<char>('a' + (x >> 16) % 7));
  }
  return s;
}

struct FilterCase {
  const char* name;
  std::string dict;
  std::string raw;
  std::string expected;  // empty: the chain fails
};

// PNG rows of types None, Sub, Up, Average and Paeth (three bytes a row), and the rows they
// stand for.
inline const std::string kPngRows("\x00\x01\x02\x03\x01\x01\x02\x03\x02\x01\x01\x01\x03\x04\x04\x04\x04\x01\x02\x03", 20);
inline const std::string kPngDecoded("\x01\x02\x03\x01\x03\x06\x02\x04\x07\x05\x08\x0b\x06\x0a\x0e", 15);
// Rows for the TIFF predictor, as they are stored.
inline const std::string kTiffRows("\x01\x02\x03\x01\x01\x01\x05\x05\x05\x01\x01\x01", 12);

// Each case's dictionary and raw bytes through decode_stream.
inline void expect_decoded(std::span<const FilterCase> cases) {
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode(c.raw, c.dict), c.expected);
  }
}

}  // namespace QvExtract::testing
