/*
 * Checks the vertical metrics read for a page's font and the name, style flags and writing mode
 * that come with them. Ascender and descender are fractions of the em, taken from the descriptor,
 * a Type3 box mapped through its matrix, or an embedded program, then clamped or replaced by
 * name-based defaults. Each row builds a small page with metrics_of and reads the entry back from
 * page_resource_cache. default_font_vertical_metrics is checked on its own against per-family
 * pairs.
 */
#include "engine/resources/font_vertical_metrics.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/resources/page_resource_cache.h"
#include "tests/cpp/resources/font_fixtures.h"
#include "tests/cpp/resources/font_page.h"

namespace QvExtract {
namespace {

using testing::FontPage;

// Object 10 holds the font under test and object 11 an optional object it can reference. Objects
// 20 and 21 always carry the drawn CFF and OpenType programs, so a descriptor can point at them
// with /FontFile3. The result is the page-0 entry stored under F1.
QvFontVerticalMetrics metrics_of(const std::string& font, const std::string& extra = "") {
  FontPage page;
  page.obj(10, font);
  if (!extra.empty()) page.obj(11, extra);
  page.stream(20, std::string(reinterpret_cast<const char*>(testing::kDrawnCff), sizeof testing::kDrawnCff),
              "/Subtype /Type1C");
  page.stream(21, std::string(reinterpret_cast<const char*>(testing::kDrawnOtf), sizeof testing::kDrawnOtf),
              "/Subtype /OpenType");
  return page_resource_cache(*page.open()).get_page_font_vertical_metrics_map(0).at("F1");
}

// Fonts named Foo have no substitute file, so only their own data counts.
TEST(FontVerticalMetricsTest, Extents) {
  // Descriptor values are divided by 1000, so /Ascent 905 gives 0.905. A positive /Descent of 212
  // is flipped to -0.212, and 5000 and -4000 are held at 3 and -3.
  const struct {
    const char* name;
    std::string font;
    std::string extra;  // object 11
    // When the font's own values are dropped (zeros, non-finite numbers, a three-number box, an
    // empty font), the row falls back to 0.718 and -0.207, the pair that Foo gets by name.
    float ascender, descender;
  } cases[] = {
      {"descriptor", "<< /BaseFont /Foo /FontDescriptor << /Ascent 905 /Descent -212 >> >>", "", 0.905f, -0.212f},
      {"positive descent", "<< /BaseFont /Foo /FontDescriptor 11 0 R >>", "<< /Ascent 905 /Descent 212 >>", 0.905f,
       -0.212f},
      {"negative ascent", "<< /BaseFont /Foo /FontDescriptor << /Ascent -700 >> >>", "", 0.7f, -0.207f},
      {"clamped", "<< /BaseFont /Foo /FontDescriptor << /Ascent 5000 /Descent -4000 >> >>", "", 3.0f, -3.0f},
      {"too small to count", "<< /BaseFont /Foo /FontDescriptor << /Ascent 0 /Descent 0.0005 >> >>", "", 0.718f,
       -0.207f},
      {"counted but clamped", "<< /BaseFont /Foo /FontDescriptor << /Ascent 5 /Descent -5 >> >>", "", 0.8f, -0.2f},
      {"not finite", "<< /BaseFont /Foo /FontDescriptor << /Ascent 1e999 /Descent nan >> >>", "", 0.718f, -0.207f},
      {"descendant's descriptor", "<< /Subtype /Type0 /BaseFont /Foo /DescendantFonts [11 0 R] >>",
       "<< /FontDescriptor << /Ascent 880 /Descent -120 >> >>", 0.88f, -0.12f},
      {"Type3 box", "<< /Subtype /Type3 /FontBBox [0 -200 1000 800] /FontMatrix [0.001 0 0 0.001 0 0] >>", "", 0.8f,
       -0.2f},
      {"Type3 box without matrix", "<< /Subtype /Type3 /FontBBox [0 -200 1000 800] >>", "", 3.0f, -3.0f},
      {"Type3 box through a sheared matrix", "<< /Subtype /Type3 /FontBBox [0 0 1000 500] "
       "/FontMatrix [0.001 0.0002 0 0.001 0 0.1] >>", "", 0.8f, -0.2f},  // lowest corner 0.1: clamped
      {"Type3 box of three numbers", "<< /Subtype /Type3 /FontBBox [0 -200 1000] /FontMatrix [0.001 0 0 0.001 0 0] >>",
       "", 0.718f, -0.207f},
      {"Type3 box of huge numbers", "<< /Subtype /Type3 /FontBBox [0 -1e308 1 1e308] >>", "", 0.8f, -0.2f},
      {"descriptor before box", "<< /Subtype /Type3 /FontBBox [0 -200 1000 800] /FontDescriptor << /Ascent 600 >> >>",
       "", 0.6f, -0.207f},
      // Bare CFF: the face's extents are those of its glyphs, A from -210 to 760.
      {"font program", "<< /BaseFont /Foo /FontDescriptor << /FontFile3 20 0 R >> >>", "",
       testing::kDrawnCff_top_A / 1000.0f, testing::kDrawnCff_bottom_A / 1000.0f},
      // An OpenType program states its extents (800 and -200): they hold, not the glyphs' box;
      // /Ascent 0 and /Descent 0 say nothing.
      {"OpenType program", "<< /BaseFont /Foo /FontDescriptor << /Ascent 0 /Descent 0 /FontFile3 21 0 R >> >>", "",
       0.8f, -0.2f},
      {"unreadable font", "", "", 0.718f, -0.207f},
  };
  // Type3 rows map the box corners through /FontMatrix. In the sheared row y = 0.0002x + 0.001y +
  // 0.1 puts the corners at 0.1, 0.3, 0.6 and 0.8, so the ascender is 0.8. Without a matrix, the
  // raw 800 and -200 are held at 3 and -3.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QvFontVerticalMetrics m = metrics_of(c.font, c.extra);
    // EXPECT_FLOAT_EQ tolerates a few ulps, so expected values written as decimals or computed as
    // kDrawnCff_top_A / 1000.0f need not match the parser's rounding bit for bit.
    EXPECT_FLOAT_EQ(m.ascender, c.ascender);
    EXPECT_FLOAT_EQ(m.descender, c.descender);
  }
}

TEST(FontVerticalMetricsTest, NameFlagsAndStyle) {
  const struct {
    std::string font;
    const char* name;
    // The flags follow the PDF descriptor bits: 262144 is ForceBold, and 65 is FixedPitch (1) plus
    // Italic (64). /FontWeight 700 also counts as bold. The ABCDEF+ subset prefix is dropped from
    // the name, and Bold, Demi or Oblique in a name set bold or italic.
    bool bold, italic, serif, monospace;
    // /Identity-V and /UniJIS-UCS2-V expect 1, while /Identity-H and an encoding given by
    // reference expect 0. Foo and a Type3 font expect serif, while Helvetica and ArialUnicodeMS do
    // not.
    int wmode;
  } cases[] = {
      {"<< /BaseFont /Helvetica-BoldOblique >>", "Helvetica-BoldOblique", true, true, false, false, 0},
      {"<< /BaseFont /Courier >>", "Courier", false, false, true, true, 0},
      {"<< /BaseFont /ABCDEF+TimesNewRomanPS-BoldMT >>", "TimesNewRomanPS-BoldMT", true, false, true, false, 0},
      {"<< /BaseFont /Foo /FontDescriptor << /Flags 262144 /Ascent 1 >> >>", "Foo", true, false, true, false, 0},
      {"<< /BaseFont /Foo /FontDescriptor << /FontWeight 700 /Ascent 1 >> >>", "Foo", true, false, true, false, 0},
      {"<< /BaseFont /Foo /FontDescriptor << /Flags 65 /Ascent 1 >> >>", "Foo", false, true, true, true, 0},
      // Flags saturate: every bit set.
      {"<< /BaseFont /Foo /FontDescriptor << /Flags 1e20 /FontWeight 1e300 /Ascent 1 >> >>", "Foo", true, true, true,
       true, 0},
      {"<< /BaseFont /ArialUnicodeMS-Demi >>", "ArialUnicodeMS-Demi", true, false, false, false, 0},
      {"<< /BaseFont /Consolas >>", "Consolas", false, false, true, true, 0},
      {"<< /Subtype /Type3 >>", "", false, false, true, false, 0},
      {"<< /Subtype /Type0 /BaseFont /Foo /Encoding /Identity-V >>", "Foo", false, false, true, false, 1},
      {"<< /Subtype /Type0 /BaseFont /Foo /Encoding /UniJIS-UCS2-V >>", "Foo", false, false, true, false, 1},
      {"<< /Subtype /Type0 /BaseFont /Foo /Encoding /Identity-H >>", "Foo", false, false, true, false, 0},
      {"<< /Subtype /Type0 /BaseFont /Foo /Encoding 11 0 R >>", "Foo", false, false, true, false, 0},
      {"<< /BaseFont /Foo\xff >>", "Foo\xff", false, false, true, false, 0},  // bytes kept as they are
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.font);
    const QvFontVerticalMetrics m = metrics_of(c.font);
    EXPECT_EQ(m.name, c.name);
    EXPECT_EQ(m.bold, c.bold);
    EXPECT_EQ(m.italic, c.italic);
    EXPECT_EQ(m.serif, c.serif);
    EXPECT_EQ(m.monospace, c.monospace);
    EXPECT_EQ(m.wmode, c.wmode);
  }
  const QvFontVerticalMetrics flags = metrics_of("<< /BaseFont /Foo /FontDescriptor << /Flags 1e20 /Ascent 1 >> >>");
  // /Flags 1e20 saturates at 2147483647, the int maximum.
  EXPECT_EQ(flags.pdf_flags, 2147483647);
  // A /FontWeight of 1e300 is not taken, and the weight stays at 400.
  EXPECT_EQ(metrics_of("<< /BaseFont /Foo /FontDescriptor << /FontWeight 1e300 >> >>").weight, 400.0f);
}

TEST(FontVerticalMetricsTest, DefaultsByName) {
  const struct {
    const char* name;
    // Courier and NimbusMonoPS share one pair, and a slash and subset prefix before Symbol still
    // match. Any other name, the empty one included, gets 0.718 and -0.207.
    float ascender, descender;
  } cases[] = {
      {"Courier-Bold", 0.629f, -0.157f}, {"NimbusMonoPS-Regular", 0.629f, -0.157f}, {"Times-Roman", 0.683f, -0.217f},
      {"/ABCDEF+Symbol", 0.692f, -0.241f}, {"StandardSymbolsPS", 0.692f, -0.241f}, {"ZapfDingbats", 0.82f, -0.143f},
      {"Dingbats", 0.82f, -0.143f},      {"Foo", 0.718f, -0.207f},               {"", 0.718f, -0.207f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QvFontVerticalMetrics m = default_font_vertical_metrics(c.name);
    // Compared exactly, so each default must equal its listed float.
    EXPECT_EQ(m.ascender, c.ascender);
    EXPECT_EQ(m.descender, c.descender);
    // Defaults carry no name, a weight of 400 and serif false, while a page-built Foo above
    // expects serif true.
    EXPECT_TRUE(m.name.empty());
    EXPECT_EQ(m.weight, 400.0f);
    EXPECT_FALSE(m.serif);
  }
}

}  // namespace
}  // namespace QvExtract
