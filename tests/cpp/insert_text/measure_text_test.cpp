#include "insert_text/measure_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include "engine/document/limits.h"
#include "test_fonts.h"

namespace Quorvex {
namespace {

using test::builtin_font;

// FreeType's unhinted advances at the size, each rounded to 64ths of a pixel, summed.
float freetype_advance_sum(const std::string& path, const std::string& text, float size) {
  FT_Library library = nullptr;
  EXPECT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face face = nullptr;
  EXPECT_EQ(FT_New_Face(library, path.c_str(), 0, &face), 0);
  const auto char_size = static_cast<FT_F26Dot6>(size * 64);
  FT_Set_Char_Size(face, char_size, char_size, 72, 72);
  long sum = 0;
  for (unsigned char c : text) {
    FT_Fixed advance = 0;
    FT_Get_Advance(face, FT_Get_Char_Index(face, c), FT_LOAD_NO_HINTING, &advance);
    sum += (advance + (1 << 9)) >> 10;
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return sum / 64.0f;
}

TEST(MeasureTextTest, SumsShapedAdvances) {
  const std::string dejavu = builtin_font("DejaVuSans.ttf").string();
  const float hello = MeasureTextWidth("Hello", dejavu, 12, false, false);
  EXPECT_FLOAT_EQ(hello, freetype_advance_sum(dejavu, "Hello", 12));
  EXPECT_GT(hello, 20.0f);
  EXPECT_FLOAT_EQ(MeasureTextWidth("Hello", dejavu, 24, false, false), freetype_advance_sum(dejavu, "Hello", 24));
  // Kerning pulls A and V together.
  EXPECT_LT(MeasureTextWidth("AV", dejavu, 12, false, false), freetype_advance_sum(dejavu, "AV", 12));
  // The text ends at its first zero byte; style flags change nothing.
  EXPECT_EQ(MeasureTextWidth(std::string("Hello\0 more", 11), dejavu, 12, false, false), hello);
  EXPECT_EQ(MeasureTextWidth("Hello", dejavu, 12, true, true), hello);
  // At the largest size FreeType takes.
  const float largest = QvExtract::kMaxMeasureFontSize;
  EXPECT_FLOAT_EQ(MeasureTextWidth("Hello", dejavu, largest, false, false),
                  freetype_advance_sum(dejavu, "Hello", largest));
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
      {"past FreeType's sizes", "Hello", dejavu, std::nextafter(QvExtract::kMaxMeasureFontSize, inf)},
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
