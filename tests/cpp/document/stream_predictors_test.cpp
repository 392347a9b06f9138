/*
 * Checks that PNG and TIFF predictors are undone on LZW output. It also checks that a mismatched
 * row length, an unknown PNG row type or overflowing row arithmetic each give an empty result.
 */
#include "engine/document/filters/stream_predictors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cpp/document/filter_test_data.h"

namespace QvExtract {
namespace {

using namespace testing;  // the filter test data

TEST(StreamPredictorsTest, UndoneAfterLzwAndFlate) {
  const std::string rows_png = lzw_pack(lzw_codes(kPngRows), 1);
  const std::string tiff = lzw_pack(lzw_codes(kTiffRows), 1);
  // Row type 5 lies outside PNG's filter types 0 to 4, and /Columns 5 does not match these rows:
  // both decode to nothing.
  const FilterCase cases[] = {
      {"png predictor", "/Filter /LZWDecode /DecodeParms << /Predictor 15 /Columns 3 >>", rows_png, kPngDecoded},
      {"png predictor row length", "/Filter /LZW /DecodeParms << /Predictor 12 /Columns 5 >>", rows_png, ""},
      {"png row type 5", "/Filter /LZW /DecodeParms << /Predictor 12 /Columns 3 >>",
       lzw_pack(lzw_codes(std::string("\x05\x01\x02\x03", 4)), 1), ""},
      {"tiff predictor", "/Filter /LZW /DecodeParms << /Predictor 2 /Colors 3 /Columns 2 >>", tiff,
       std::string("\x01\x02\x03\x02\x03\x04\x05\x05\x05\x06\x06\x06", 12)},
      // Bits per row in 32-bit arithmetic: (2^31 - 1)^3 wraps to 2^31 - 1, a row longer than the data.
      {"row bits wrap", "/Filter /Fl /DecodeParms << /Predictor 2 /Colors 2147483647 /BPC 2147483647 "
       "/Columns 2147483647 >>", "xy", ""},
  };
  expect_decoded(cases);
}

}  // namespace
}  // namespace QvExtract
