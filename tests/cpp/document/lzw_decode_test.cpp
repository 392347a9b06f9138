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

// How far the decoder reads LZW data, whatever follows: through the byte that holds the
// end-of-data code's last bit, else through the code it fails on, or all of it.
TEST(LzwDecodeTest, Extent) {
  const std::vector<int> codes = lzw_codes(sample_text(6000));
  const std::string packed = lzw_pack(codes, 1);
  std::vector<int> without_end = codes;
  without_end.pop_back();
  const struct {
    const char* name;
    std::string data;
    int early_change;
    size_t limit;
    size_t bytes;
    bool ended;
  } cases[] = {
      {"wide codes, then other bytes", packed + " EI Q", 1, 6000, packed.size(), true},
      {"early change 0", lzw_pack(codes, 0) + "EI", 0, 6000, lzw_pack(codes, 0).size(), true},
      {"the end code alone", lzw_pack({256, 257}, 1) + "EI", 1, 0, 3, true},
      {"no end code", lzw_pack(without_end, 1), 1, 6000, lzw_pack(without_end, 1).size(), false},
      {"a code not in the table", lzw_pack({256, 65, 300, 257}, 1), 1, 6000, 4, false},
      {"output past the limit", lzw_pack({256, 65, 66, 67, 257}, 1), 1, 2, 5, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QvDataExtent extent = lzw_extent(bytes(c.data), c.early_change, c.limit);
    EXPECT_EQ(extent.bytes, c.bytes);
    EXPECT_EQ(extent.ended, c.ended);
    EXPECT_LE(extent.written, c.limit);
  }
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
