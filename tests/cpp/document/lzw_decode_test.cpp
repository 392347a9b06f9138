#include "engine/document/filters/lzw_decode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/document/limits.h"
#include "tests/cpp/document/filter_test_data.h"

namespace QvExtract {
namespace {

using namespace testing;  // the filter test data

TEST(LzwDecodeTest, Decodes) {
  const FilterCase cases[] = {
      {"lzw bare end", "/Filter /LZWDecode", lzw_pack({256, 257}, 1), ""},
      {"lzw invalid code", "/Filter /LZW", lzw_pack({256, 300, 257}, 1), ""},
  };
  expect_decoded(cases);
}

TEST(LzwDecodeTest, WidensCodesAtTheEarlyChangePoint) {
  const std::string data = sample_text(6000);
  const std::vector<int> codes = lzw_codes(data);
  ASSERT_GT(codes.size(), 1100u);  // past 511, 1023 and 2047 entries
  EXPECT_EQ(decode(lzw_pack(codes, 1), "/Filter /LZWDecode"), data);
  EXPECT_EQ(decode(lzw_pack(codes, 0), "/Filter /LZWDecode /DecodeParms << /EarlyChange 0 >>"), data);
  EXPECT_EQ(decode(lzw_pack(codes, 1), "/Filter /LZWDecode /DecodeParms << /EarlyChange 5 >>"), data);
  EXPECT_NE(decode(lzw_pack(codes, 1), "/Filter /LZWDecode /DecodeParms << /EarlyChange 0 >>"), data);
}

// Codes whose output is exactly `total` bytes: the growing run 0, 258, 259 ... fills
// the table, then the longest entry and single bytes make up the rest.
std::vector<int> lzw_codes_for_size(size_t total) {
  std::vector<int> codes{256, 0};
  size_t out = 1;
  for (int code = 258; code < 4096; ++code) {
    codes.push_back(code);
    out += static_cast<size_t>(code - 256);
  }
  constexpr size_t kLongest = 4095 - 256;
  for (; out + kLongest <= total; out += kLongest) codes.push_back(4095);
  for (; out < total; ++out) codes.push_back(0);
  codes.push_back(257);
  return codes;
}

TEST(LzwDecodeTest, OutputCappedAtTheFlateCeiling) {
  EXPECT_EQ(decode_stream(bytes(lzw_pack(lzw_codes_for_size(kMaxFilterOutputBytes), 1)), "/Filter /LZW", nullptr).size(),
            kMaxFilterOutputBytes);
  EXPECT_TRUE(decode_stream(bytes(lzw_pack(lzw_codes_for_size(kMaxFilterOutputBytes + 1), 1)), "/Filter /LZW", nullptr)
                  .empty());
}

}  // namespace
}  // namespace QvExtract
