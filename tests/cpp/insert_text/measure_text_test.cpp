#include "insert_text/measure_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "insert_text/insert_limits.h"
#include "test_fonts.h"

namespace Quorvex {
namespace {

using test::builtin_font;

// DejaVu Sans 2.37 (fonts/DejaVuSans.ttf, from Debian's fonts-dejavu-core), as its tables
// give them, read once with fontTools: 2048 units per em; advances (hmtx) of H 1540, e 1260,
// l 569, o 1253, A 1401, V 1401, c 1126 and of the ligature uniFB03 (ffi, GSUB liga) 1980;
// the kerning of A before V (GPOS kern) -131, none between the other neighbours.
constexpr double kDejaVuUnitsPerEm = 2048;
constexpr double kHelloUnits = 1540 + 1260 + 569 + 569 + 1253;
constexpr double kKernedAVUnits = 1401 + 1401 - 131;
constexpr double kOfficeUnits = 1253 + 1980 + 1126 + 1260;

TEST(MeasureTextTest, WidthIsTheFontsAdvancesScaledToTheSize) {
  const std::string dejavu = builtin_font("DejaVuSans.ttf").string();
  // Below 1 pt, between 64ths of a point and at the largest size accepted; kerning pulls
  // "AV" together, and "ffi" is one glyph.
  const struct {
    std::string text;
    double units;
  } texts[] = {{"Hello", kHelloUnits}, {"AV", kKernedAVUnits}, {"office", kOfficeUnits}};
  for (const auto& t : texts) {
    for (float size : {0.001f, 0.5f, 12.0f, 12.01f, QvExtract::kMaxMeasureFontSize}) {
      SCOPED_TRACE(t.text + " at " + std::to_string(size));
      EXPECT_FLOAT_EQ(MeasureTextWidth(t.text, dejavu, size, false, false),
                      static_cast<float>(t.units * size / kDejaVuUnitsPerEm));
    }
  }
  // The text ends at its first zero byte; style flags change nothing.
  const float hello = MeasureTextWidth("Hello", dejavu, 12, false, false);
  EXPECT_EQ(MeasureTextWidth(std::string("Hello\0 more", 11), dejavu, 12, false, false), hello);
  EXPECT_EQ(MeasureTextWidth("Hello", dejavu, 12, true, true), hello);
}

TEST(MeasureTextTest, NothingToMeasureGivesZero) {
  const std::string dejavu = builtin_font("DejaVuSans.ttf").string();
  test::TempDir dir;
  dir.write("not_a_font.ttf", "this is text\n");
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    const char* name;
    std::string text;
    std::string path;
    float size;
  } cases[] = {
      {"empty text", "", dejavu, 12},
      {"empty path", "Hello", "", 12},
      {"missing file", "Hello", (dir.path() / "missing.ttf").string(), 12},
      {"folder", "Hello", dir.path().string(), 12},
      {"not a font", "Hello", (dir.path() / "not_a_font.ttf").string(), 12},
      {"not a number", "Hello", dejavu, nan},
      {"infinite", "Hello", dejavu, inf},
      {"minus infinite", "Hello", dejavu, -inf},
      {"past the largest size", "Hello", dejavu, std::nextafter(QvExtract::kMaxMeasureFontSize, inf)},
      {"huge", "Hello", dejavu, 1e30f},
      {"zero", "Hello", dejavu, 0},
      {"negative", "Hello", dejavu, -12},
      {"zero byte first", std::string("\0Hello", 6), dejavu, 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MeasureTextWidth(c.text, c.path, c.size, false, false), 0.0f);
  }
}

}  // namespace
}  // namespace Quorvex
