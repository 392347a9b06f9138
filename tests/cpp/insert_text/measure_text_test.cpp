#include "insert_text/measure_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include <hb.h>

#include "engine/document/limits.h"
#include "test_fonts.h"

namespace Quorvex {
namespace {

using test::builtin_font;

// HarfBuzz's own advance sum for the text in font units (its OpenType functions at its
// default scale, one unit per unit), scaled to the size.
double harfbuzz_width(const std::string& path, const std::string& text, double size) {
  hb_blob_t* blob = hb_blob_create_from_file(path.c_str());
  hb_face_t* face = hb_face_create(blob, 0);
  hb_font_t* font = hb_font_create(face);
  hb_buffer_t* buffer = hb_buffer_create();
  hb_buffer_add_utf8(buffer, text.c_str(), -1, 0, -1);
  hb_buffer_guess_segment_properties(buffer);
  hb_shape(font, buffer, nullptr, 0);
  unsigned count = 0;
  const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
  double units = 0;
  for (unsigned i = 0; i < count; ++i) units += positions[i].x_advance;
  const double width = units * size / hb_face_get_upem(face);
  hb_buffer_destroy(buffer);
  hb_font_destroy(font);
  hb_face_destroy(face);
  hb_blob_destroy(blob);
  return width;
}

TEST(MeasureTextTest, WidthIsProportionalToTheSize) {
  const std::string dejavu = builtin_font("DejaVuSans.ttf").string();
  // Below 1 pt, between 64ths of a point and at the largest size accepted; kerning pulls
  // "AV" together.
  for (const std::string text : {"Hello", "AV", "office"}) {
    for (float size : {0.001f, 0.5f, 12.0f, 12.01f, QvExtract::kMaxMeasureFontSize}) {
      SCOPED_TRACE(text + " at " + std::to_string(size));
      EXPECT_FLOAT_EQ(MeasureTextWidth(text, dejavu, size, false, false),
                      static_cast<float>(harfbuzz_width(dejavu, text, size)));
    }
  }
  EXPECT_LT(MeasureTextWidth("AV", dejavu, 12, false, false),
            MeasureTextWidth("A", dejavu, 12, false, false) + MeasureTextWidth("V", dejavu, 12, false, false));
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
