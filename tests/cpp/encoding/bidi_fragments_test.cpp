#include "engine/encoding/bidi_fragments.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

namespace QvExtract {
namespace {

struct Piece {
  size_t start;
  size_t length;
  int level;
  bool operator==(const Piece&) const = default;
};

std::vector<Piece> runs(const std::vector<uint32_t>& text, QvBidiDirection base, QvBidiDirection* used = nullptr) {
  auto result = bidi_fragment_text(text, base);
  EXPECT_TRUE(result.has_value());
  if (!result) return {};
  if (used) *used = result->base;
  std::vector<Piece> out;
  for (const QvBidiFragment& f : result->fragments) out.push_back({f.start, f.length, f.level});
  return out;
}

TEST(BidiFragmentsTest, Levels) {
  // Hebrew alef bet, a space, digits 1 2: one right-to-left paragraph with a number inside.
  const std::vector<uint32_t> hebrew_digits = {0x05D0, 0x05D1, ' ', '1', '2'};
  QvBidiDirection used = QvBidiDirection::neutral;
  EXPECT_EQ(runs(hebrew_digits, QvBidiDirection::neutral, &used), (std::vector<Piece>{{0, 3, 1}, {3, 2, 2}}));
  EXPECT_EQ(used, QvBidiDirection::rtl);

  // Latin first: the paragraph is left to right, the Arabic word an embedded run.
  const std::vector<uint32_t> latin_arabic = {'a', ' ', 0x0627, 0x0644};
  EXPECT_EQ(runs(latin_arabic, QvBidiDirection::neutral, &used), (std::vector<Piece>{{0, 2, 0}, {2, 2, 1}}));
  EXPECT_EQ(used, QvBidiDirection::ltr);

  // No strong character: left to right.
  EXPECT_EQ(runs({'1', ' ', '2'}, QvBidiDirection::neutral, &used), (std::vector<Piece>{{0, 3, 0}}));
  EXPECT_EQ(used, QvBidiDirection::ltr);

  // Garay letters are new in Unicode 16: MuPDF must classify with this project's tables.
  const std::vector<uint32_t> garay = {'a', 'b', ' ', 0x10D50, 0x10D51};
  const auto garay_runs = runs(garay, QvBidiDirection::neutral);
  ASSERT_FALSE(garay_runs.empty());
  EXPECT_EQ(garay_runs.back(), (Piece{3, 2, 1}));

  EXPECT_TRUE(runs({}, QvBidiDirection::neutral).empty());
}

TEST(BidiFragmentsTest, ScriptRunsSplitAFragment) {
  // Latin then Greek at one level: two fragments.
  auto result = bidi_fragment_text(std::vector<uint32_t>{'a', 'b', 0x03B1, 0x03B2}, QvBidiDirection::ltr);
  ASSERT_TRUE(result.has_value());
  ASSERT_EQ(result->fragments.size(), 2u);
  EXPECT_NE(result->fragments[0].script, result->fragments[1].script);
}

TEST(BidiFragmentsTest, EachThreadHasItsOwnContext) {
  const std::vector<uint32_t> text = {0x05D0, ' ', 'x', ' ', 0x0661, 0x0662};
  const auto expected = runs(text, QvBidiDirection::neutral);
  std::vector<std::thread> threads;
  std::vector<int> agreed(8, 0);
  for (size_t t = 0; t < agreed.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        auto result = bidi_fragment_text(text, QvBidiDirection::neutral);
        std::vector<Piece> got;
        for (const QvBidiFragment& f : result->fragments) got.push_back({f.start, f.length, f.level});
        agreed[t] += got == expected;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int count : agreed) EXPECT_EQ(count, 200);
}

}  // namespace
}  // namespace QvExtract
