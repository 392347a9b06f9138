#include "engine/text/top_down_mapping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace QvExtract {
namespace {

// The top-down matrix of a 612 x 792 page without rotation, and of the same page turned 90.
constexpr QvMatrix kUpright{1, 0, 0, -1, 0, 792};
constexpr QvMatrix kTurned{-4.371139e-8f, 1, 1, 4.371139e-8f, 0, 0};

TEST(TopDownMappingTest, Mapping) {
  EXPECT_EQ(map_box(kUpright, {72, 700, 100, 720}), (std::array<float, 4>{72, 72, 100, 92}));
  const std::array<float, 4> turned = map_box(kTurned, {0, 0, 10, 20});
  const std::array<float, 4> expected{0, 0, 20, 10};
  for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(turned[i], expected[i], 1e-5);
  // A quad is bounded before it is mapped.
  EXPECT_EQ(map_quad(kUpright, {0, 10, 5, 12, -1, 0, 5, 0}), (std::array<float, 4>{-1, 780, 5, 792}));
  // A direction is the difference of two mapped points.
  EXPECT_EQ(map_direction(kUpright, {1, 0}), (std::array<float, 2>{1, 0}));
  EXPECT_EQ(map_direction(kUpright, {0, 1}), (std::array<float, 2>{0, -1}));
}

TEST(TopDownMappingTest, ReadingOrder) {
  const std::array<float, 4> upper{100, 700, 200, 720};  // bottom 92 in top-down space
  const std::array<float, 4> lower{0, 600, 50, 610};     // bottom 192
  const std::array<float, 4> beside{50, 700, 60, 710};   // same bottom as upper, further left
  EXPECT_TRUE(reading_order_less(upper, lower, kUpright));
  EXPECT_FALSE(reading_order_less(lower, upper, kUpright));
  EXPECT_TRUE(reading_order_less(beside, upper, kUpright));
  EXPECT_FALSE(reading_order_less(upper, upper, kUpright));

  // The bottom edge decides, not the top: a tall box that reaches lower comes later.
  const std::array<float, 4> tall{0, 600, 10, 720};
  EXPECT_TRUE(reading_order_less(upper, tall, kUpright));
}

TEST(TopDownMappingTest, ReadingOrderIsAStrictWeakOrderForAnyBox) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<std::array<float, 4>> boxes = {
      {nan, nan, nan, nan}, {0, 0, 10, 10}, {0, inf, 10, inf}, {nan, 0, 5, 5}, {0, -inf, 1, 1}, {0, 5, 1, 6}};
  for (const auto& a : boxes) {
    EXPECT_FALSE(reading_order_less(a, a, kUpright));
    for (const auto& b : boxes) {
      if (reading_order_less(a, b, kUpright)) {
        EXPECT_FALSE(reading_order_less(b, a, kUpright));
      }
      for (const auto& c : boxes) {
        if (reading_order_less(a, b, kUpright) && reading_order_less(b, c, kUpright)) {
          EXPECT_TRUE(reading_order_less(a, c, kUpright));
        }
      }
    }
  }
  std::stable_sort(boxes.begin(), boxes.end(),
                   [](const auto& a, const auto& b) { return reading_order_less(a, b, kUpright); });
  EXPECT_EQ(boxes.front(), (std::array<float, 4>{0, inf, 10, inf}));
}

}  // namespace
}  // namespace QvExtract
