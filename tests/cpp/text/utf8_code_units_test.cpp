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

TEST(Utf8CodeUnitsTest, RefusesWhatIsNotUtf8) {
  for (const char* text : {"\x80", "a\xC3", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                           "\xF0\x9F\x98", "\xC3\x28", "\xFF"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(measure_utf8(text).valid);
  }
}

}  // namespace
}  // namespace QvExtract
