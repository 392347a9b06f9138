/*
 * Checks ASCIIHexDecode through expect_decoded: spaces between digits are skipped, a lone last
 * digit 4 reads as hex 40, '@', and white space alone decodes to nothing.
 */
#include "engine/document/filters/ascii_hex_decode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cpp/document/filter_test_data.h"

namespace QvExtract {
namespace {

using namespace testing;  // the filter test data

TEST(AsciiHexDecodeTest, Decodes) {
  const FilterCase cases[] = {
      {"hex", "/Filter /ASCIIHexDecode", "41 42 4>", "AB@"},
      {"hex whitespace only", "/Filter /AHx", "  \n", ""},
  };
  expect_decoded(cases);
}

}  // namespace
}  // namespace QvExtract
