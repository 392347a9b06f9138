#include "engine/text/utf8_code_units.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace QvExtract {
namespace {

template <typename Unit>
std::vector<uint32_t> written(const std::string& text, size_t code_points) {
  std::vector<Unit> units(code_points + 1, 0x7E);  // the unit past the end must stay as it was
  write_code_units(text, sizeof(Unit), units.data());
  EXPECT_EQ(units.back(), 0x7E);
  return {units.begin(), units.end() - 1};
}

TEST(Utf8CodeUnitsTest, MeasuresAndWritesEachWidth) {
  const struct {
    const char* text;
    std::vector<uint32_t> code_points;
  } cases[] = {
      {"", {}},
      {"ab\f", {'a', 'b', '\f'}},
      {"\xC3\xA9t\xC3\xA9", {0xE9, 't', 0xE9}},
      {"a\xE4\xB8\xAD\xEF\xBF\xBF", {'a', 0x4E2D, 0xFFFF}},
      {"\xF0\x9F\x98\x80z\xF4\x8F\xBF\xBF", {0x1F600, 'z', 0x10FFFF}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const QvUtf8Measure measure = measure_utf8(c.text);
    ASSERT_TRUE(measure.valid);
    ASSERT_EQ(measure.code_points, c.code_points.size());
    uint32_t max = 0;
    for (const uint32_t cp : c.code_points) max = std::max(max, cp);
    EXPECT_EQ(measure.max_code_point, max);
    if (max < 0x100) {
      EXPECT_EQ(written<uint8_t>(c.text, c.code_points.size()), c.code_points);
    }
    if (max < 0x10000) {
      EXPECT_EQ(written<uint16_t>(c.text, c.code_points.size()), c.code_points);
    }
    EXPECT_EQ(written<uint32_t>(c.text, c.code_points.size()), c.code_points);
  }
}

// Texts read a block at a time where the block is ASCII: sequences across a block's end, and
// ASCII runs around them of every length from a block less one to two blocks and more.
TEST(Utf8CodeUnitsTest, LongTextsAroundSequences) {
  for (size_t run = 14; run <= 35; ++run) {
    const std::string ascii(run, 'x');
    const std::string text = ascii + "\xC3\xA9" + ascii + "\xF0\x9F\x98\x80" + ascii + "~";
    std::vector<uint32_t> expected(run, 'x');
    expected.push_back(0xE9);
    expected.insert(expected.end(), run, 'x');
    expected.push_back(0x1F600);
    expected.insert(expected.end(), run, 'x');
    expected.push_back('~');
    SCOPED_TRACE(run);
    const QvUtf8Measure measure = measure_utf8(text);
    ASSERT_TRUE(measure.valid);
    EXPECT_EQ(measure.code_points, expected.size());
    EXPECT_EQ(measure.max_code_point, 0x1F600u);
    EXPECT_EQ(written<uint32_t>(text, expected.size()), expected);
    // The largest code point, or a value above it that needs units no wider.
    const uint32_t ascii_max = measure_utf8(ascii + "~").max_code_point;
    EXPECT_TRUE(ascii_max >= '~' && ascii_max < 0x80) << ascii_max;
    const std::string latin = ascii + "\xC3\xA9" + ascii;
    EXPECT_EQ(measure_utf8(latin).max_code_point, 0xE9u);
    const std::vector<uint32_t> latin_units = written<uint8_t>(latin, 2 * run + 1);
    EXPECT_EQ(latin_units[run], 0xE9u);
    EXPECT_EQ(latin_units[2 * run], static_cast<uint32_t>('x'));
    for (const char* bad : {"\x80", "\xC3", "\xED\xA0\x80"}) EXPECT_FALSE(measure_utf8(ascii + bad + ascii).valid);
  }
}

TEST(Utf8CodeUnitsTest, RefusesWhatIsNotUtf8) {
  for (const char* text : {"\x80", "a\xC3", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                           "\xF0\x9F\x98", "\xC3\x28", "\xFF"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(measure_utf8(text).valid);
  }
}

}  // namespace
}  // namespace QvExtract
