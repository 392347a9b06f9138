#include "insert_text/page_content.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "insert_text/code_points.h"
#include "insert_text/font_choice.h"
#include "insert_text/text_layout.h"
#include "test_fonts.h"

namespace Quorvex {
namespace {

using test::builtin_font;
using test::cache_of;
using test::test_font;

// The inverse display matrix of a US Letter page with this /Rotate.
PageMatrix letter_inverse(int rotate = 0) {
  QvExtract::QvPageGeometry geometry;
  geometry.media_box = geometry.crop_box = {0, 0, 612, 792};
  geometry.rotate = rotate;
  return InvertPageMatrix(PageDisplayMatrix(geometry));
}

QvInsertTextTask task(std::string text, std::array<float, 4> rect, float size = 10) {
  QvInsertTextTask t;
  t.text = std::move(text);
  t.rect = rect;
  t.size = size;
  t.color = {255, 0, 128};
  return t;
}

// A cache of the font files, each slot named as the pipeline would have embedded it.
struct Fonts {
  explicit Fonts(const std::vector<test::fs::path>& files) : cache(cache_of(files)) {
    for (auto& row : cache->buckets)
      for (auto& bucket : row)
        for (FontSlot& slot : bucket) slot.resource_name = "/F" + std::to_string(++count);
  }
  FontSlot* slot(int bold, int italic, size_t index = 0) { return &cache->buckets[bold][italic][index]; }

  // The task's content after a pre-layout pass over its text has recorded the glyph texts,
  // as a call's would.
  std::string content(const QvInsertTextTask& t, FontSlot* primary, bool fit_spacing = false, int rotate = 0) {
    {
      std::scoped_lock lock(cache->shaping_mutex);
      LayoutTextLines(PrepareTaskText(t.text), RecordingFontChooser(*cache, t), t.size, 1e9f, GlyphTextUse::kRecord);
    }
    std::string out;
    AppendTaskContent(out, t, primary, *cache, letter_inverse(rotate), fit_spacing);
    cache->reset_call_state();
    return out;
  }

  std::unique_ptr<FontCache> cache;
  int count = 0;
};

// The "e f" operands of every Tm, in order.
std::vector<std::pair<float, float>> origins(const std::string& content) {
  std::vector<std::pair<float, float>> out;
  for (size_t end = content.find(" Tm\n"); end != std::string::npos; end = content.find(" Tm\n", end + 1)) {
    const size_t line = content.rfind('\n', end) + 1;
    float v[6];
    if (std::sscanf(content.c_str() + line, "%f %f %f %f %f %f", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) == 6)
      out.emplace_back(v[4], v[5]);
  }
  return out;
}

TEST(PageContent, OneLineAsWritten) {
  Fonts fonts({test_font("layout.ttf")});
  // Box 20 high, size 10: baseline at 20 + 5 + 10 * 0.8 = 33 from the top, 759 in user space.
  EXPECT_EQ(fonts.content(task("AB", {10, 20, 110, 40}), fonts.slot(0, 0)),
            "BT\n1.000 0.000 0.502 rg\n/F1 10.000 Tf\n"
            "1.0000 0 0.0000 1 10.000 759.000 Tm\n<0022> Tj\n"
            "1.0000 0 0.0000 1 15.000 759.000 Tm\n<0023> Tj\nET\n");
}

TEST(PageContent, MissingGlyphsGiveTheirTextWithThem) {
  Fonts fonts({test_font("layout.ttf")});
  // The font has no euro sign: its missing glyph stands for it, and for nothing else.
  EXPECT_EQ(fonts.content(task("A\u20AC\u20ACB", {10, 20, 110, 40}), fonts.slot(0, 0)),
            "BT\n1.000 0.000 0.502 rg\n/F1 10.000 Tf\n"
            "1.0000 0 0.0000 1 10.000 759.000 Tm\n<0022> Tj\n"
            "/Span << /ActualText <FEFF20AC> >> BDC\n1.0000 0 0.0000 1 15.000 759.000 Tm\n<0000> Tj\nEMC\n"
            "/Span << /ActualText <FEFF20AC> >> BDC\n1.0000 0 0.0000 1 20.000 759.000 Tm\n<0000> Tj\nEMC\n"
            "1.0000 0 0.0000 1 25.000 759.000 Tm\n<0023> Tj\nET\n");
}

TEST(PageContent, TooWideSingleLineShrinksOrSqueezes) {
  Fonts fonts({test_font("layout.ttf")});
  // Four glyphs of 5 units at size 10: 20 units in a 10-unit box.
  const QvInsertTextTask wide = task("AAAA", {0, 0, 10, 50});
  const std::string shrunk = fonts.content(wide, fonts.slot(0, 0));
  EXPECT_NE(shrunk.find("/F1 5.000 Tf\n1.0000 0 0.0000 1 "), std::string::npos) << shrunk;
  const std::string squeezed = fonts.content(wide, fonts.slot(0, 0), true);
  EXPECT_NE(squeezed.find("/F1 10.000 Tf\n0.5000 0 0.0000 1 "), std::string::npos) << squeezed;
  EXPECT_EQ(origins(squeezed).back().first, 7.5f);  // advances squeezed too

  QvInsertTextTask multiline = wide;
  multiline.multiline = true;
  EXPECT_EQ(origins(fonts.content(multiline, fonts.slot(0, 0), true)).size(), 4u);
  EXPECT_NE(fonts.content(multiline, fonts.slot(0, 0)).find("10.000 Tf"), std::string::npos);
}

TEST(PageContent, FakeBoldAndItalicOnlyWhereTheFontLacksThem) {
  Fonts fonts({test_font("foo.ttf"), test_font("foo_bold_flag.ttf"), test_font("foo_italic_flag.ttf")});
  QvInsertTextTask bold = task("A", {10, 20, 110, 40}, 12);
  bold.bold = true;
  const std::string faked = fonts.content(bold, fonts.slot(0, 0));
  EXPECT_NE(faked.find("rg\n2 Tr\n1.000 0.000 0.502 RG\n0.3600 w\n"), std::string::npos) << faked;
  EXPECT_TRUE(faked.ends_with("Tj\n0 Tr\nET\n"));
  EXPECT_EQ(fonts.content(bold, fonts.slot(1, 0)).find("Tr"), std::string::npos);

  QvInsertTextTask italic = task("A", {10, 20, 110, 40});
  italic.italic = true;
  EXPECT_NE(fonts.content(italic, fonts.slot(0, 0)).find("1.0000 0 0.2125 1 "), std::string::npos);
  EXPECT_NE(fonts.content(italic, fonts.slot(0, 1)).find("1.0000 0 0.0000 1 "), std::string::npos);
}

TEST(PageContent, RightToLeftLinesAlignRight) {
  Fonts fonts({test_font("hebrew.ttf")});
  // Two glyphs of 5 units: the line starts 10 units left of the box's right edge.
  const auto rtl = origins(fonts.content(task("\u05D0\u05D1", {10, 20, 110, 40}), fonts.slot(0, 0)));
  ASSERT_EQ(rtl.size(), 2u);
  EXPECT_EQ(rtl[0].first, 100.0f);
  const auto ltr = origins(fonts.content(task("12", {10, 20, 110, 40}), fonts.slot(0, 0)));
  EXPECT_EQ(ltr[0].first, 10.0f);
}

TEST(PageContent, FirstBaselineInLowBoxes) {
  Fonts fonts({test_font("layout.ttf")});
  // Box lower than the size: y0 + size * ascent (28), or y1 when that is higher up.
  EXPECT_EQ(origins(fonts.content(task("A", {10, 20, 110, 29}), fonts.slot(0, 0)))[0].second, 792.0f - 28);
  EXPECT_EQ(origins(fonts.content(task("A", {10, 20, 110, 25}), fonts.slot(0, 0)))[0].second, 792.0f - 25);
  // Each further line 1.2 sizes lower.
  QvInsertTextTask lines = task("A\nA", {10, 20, 110, 29});
  lines.multiline = true;
  const auto two = origins(fonts.content(lines, fonts.slot(0, 0)));
  ASSERT_EQ(two.size(), 2u);
  EXPECT_FLOAT_EQ(two[0].second - two[1].second, 12.0f);
}

TEST(PageContent, TextOnARotatedPageReadsUpright) {
  Fonts fonts({test_font("layout.ttf")});
  // /Rotate 90: the displayed x axis is user +y, the displayed upward axis user -x.
  const std::string content = fonts.content(task("A", {10, 20, 110, 40}), fonts.slot(0, 0), false, 90);
  EXPECT_NE(content.find("\n0.0000 1.0000 -1.0000 0.0000 33.000 10.000 Tm\n"), std::string::npos) << content;
}

TEST(PageContent, MarksSitAboveTheirBase) {
  Fonts fonts({builtin_font("script-Amiri-Regular.ttf")});
  const FT_Face face = fonts.slot(0, 0)->face.get();
  const float baseline = 792.0f - (100 + 20 * static_cast<float>(face->ascender) / face->units_per_EM);
  // Beh with fatha and kasra: HarfBuzz moves the marks up from where they are drawn.
  const auto placed = origins(fonts.content(task("\u0628\u064E \u0628\u0650", {10, 100, 300, 120}, 20), fonts.slot(0, 0)));
  ASSERT_GE(placed.size(), 4u);
  float highest = -1e9f, lowest = 1e9f;
  for (const auto& [u, v] : placed) {
    highest = std::max(highest, v);
    lowest = std::min(lowest, v);
  }
  EXPECT_GT(highest, baseline + 1);
  EXPECT_GE(lowest, baseline - 0.01f);
}

TEST(PageContent, NothingForDegenerateBoxesOrNoFont) {
  Fonts fonts({test_font("layout.ttf")});
  const std::array<float, 4> boxes[] = {{10, 20, 10, 40}, {10, 40, 110, 20}, {NAN, 20, 110, 40}, {0, 0, INFINITY, 10}};
  for (const auto& box : boxes) EXPECT_EQ(fonts.content(task("A", box), fonts.slot(0, 0)), "");
  EXPECT_EQ(fonts.content(task("A", {10, 20, 110, 40}), nullptr), "");
  EXPECT_EQ(fonts.content(task("", {10, 20, 110, 40}), fonts.slot(0, 0)), "");
  EXPECT_EQ(fonts.content(task("A", {10, 20, 110, 40}, NAN), fonts.slot(0, 0)), "");
}

}  // namespace
}  // namespace Quorvex
