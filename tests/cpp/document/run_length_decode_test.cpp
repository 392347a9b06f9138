/*
 * Checks RunLength decoding through the stream filters: runs, literals, truncated input and the
 * output ceiling.
 */
#include "engine/document/filters/run_length_decode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/document/limits.h"
#include "tests/cpp/document/filter_test_data.h"

namespace QvExtract {
namespace {

using namespace testing;  // the filter test data

TEST(RunLengthDecodeTest, Decodes) {
  // 0xFE repeats A 257 - 254 = 3 times; 0x02 copies 3 literals; 0x05 wants 6 bytes with only 2
  // left, giving nothing.
  const FilterCase cases[] = {
      {"run length", "/Filter /RunLengthDecode", "\xFE" "A\x80", "AAA"},
      {"run length literal", "/Filter /RL", std::string("\x02xyz\x80", 5), "xyz"},
      {"run length truncated", "/Filter /RL", "\x05" "ab", ""},
  };
  expect_decoded(cases);
}

TEST(RunLengthDecodeTest, OutputCappedAtTheFlateCeiling) {
  std::string runs;
  // Each 0x81 run gives 257 - 129 = 128 bytes, so these runs reach the ceiling exactly.
  for (size_t i = 0; i < kMaxFilterOutputBytes / 128; ++i) runs += "\x81x";
  EXPECT_EQ(decode_stream(bytes(runs), "/Filter /RL", nullptr).size(), kMaxFilterOutputBytes);
  // One literal byte past the ceiling empties the whole result.
  runs += std::string("\x00y", 2);
  EXPECT_TRUE(decode_stream(bytes(runs), "/Filter /RL", nullptr).empty());
}

}  // namespace
}  // namespace QvExtract
