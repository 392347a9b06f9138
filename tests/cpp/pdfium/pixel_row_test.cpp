#include "pdfium/pixel_row.h"

#include <numeric>
#include <vector>

#include <gtest/gtest.h>

namespace quorvex {
namespace {

// Byte by byte, what every pixel must become.
std::vector<uint8_t> expected(const std::vector<uint8_t>& from, size_t pixels, bool opaque) {
  std::vector<uint8_t> to(from);
  for (size_t i = 0; i < pixels * 4; i += 4) {
    to[i] = from[i + 2];
    to[i + 2] = from[i];
    to[i + 3] = opaque ? 0xFF : from[i + 3];
  }
  return to;
}

// Row lengths around the eight-pixel steps, rows copied and swapped in place, with and
// without an opaque alpha; the bytes after the row stay untouched.
TEST(SwapRedBlue, EveryRowLengthAndBothWays) {
  for (size_t pixels : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 33u}) {
    for (bool opaque : {false, true}) {
      for (bool in_place : {false, true}) {
        SCOPED_TRACE(testing::Message() << pixels << " pixels, opaque " << opaque << ", in place " << in_place);
        std::vector<uint8_t> from(pixels * 4 + 8);
        std::iota(from.begin(), from.end(), uint8_t{1});
        std::vector<uint8_t> to = in_place ? from : std::vector<uint8_t>(from.size(), 0xAB);
        swap_red_blue(from.data(), to.data(), pixels, opaque ? 0xFF000000u : 0);
        std::vector<uint8_t> want = expected(from, pixels, opaque);
        if (!in_place) {
          std::fill(want.begin() + static_cast<long>(pixels * 4), want.end(), 0xAB);
        }
        EXPECT_EQ(to, want);
      }
    }
  }
}

}  // namespace
}  // namespace quorvex
