#include "insert_text/page_content.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "engine/document/page_space.h"
#include "insert_text/code_points.h"
#include "insert_text/font_choice.h"
#include "insert_text/font_embedding.h"
#include "insert_text/text_layout.h"
#include "test_fonts.h"

namespace Quorvex {
namespace {

using test::builtin_font;
using test::cache_of;
using test::test_font;

// The inverse display matrix of a US Letter page with this /Rotate.
QvExtract::QvMatrix letter_inverse(int rotate = 0) {
  QvExtract::QvPageGeometry geometry;
  geometry.media_box = geometry.crop_box = {0, 0, 612, 792};
  geometry.rotate = rotate;
  return QvExtract::crop_box_page_inverse(geometry);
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
  // and the widths of the glyphs drawn are known, as a call's would.
  std::string content(const QvInsertTextTask& t, FontSlot* primary, bool fit_spacing = false, int rotate = 0) {
    {
      std::scoped_lock lock(cache->shaping_mutex);
      LayoutTextLines(PrepareTaskText(t.text), RecordingFontChooser(*cache, t), t.size, 1e9f, GlyphTextUse::kRecord);
    }
    for (auto& row : cache->buckets)
      for (auto& bucket : row)
        for (FontSlot& slot : bucket)
          slot.glyph_widths =
              WriteEmbeddedFontObjects(*slot.file_bytes, 1, slot.face.get(), "F", slot.gid_to_text, slot.used_glyphs).widths;
    std::string out;
    AppendTaskContent(out, t, primary, *cache, letter_inverse(rotate), fit_spacing);
    widths = primary ? primary->glyph_widths : std::map<uint32_t, int32_t>();
    cache->reset_call_state();
    return out;
  }

  std::unique_ptr<FontCache> cache;
  int count = 0;
  std::map<uint32_t, int32_t> widths;  // the primary font's, as the last content drew them
};

// The "e f" operands of every Tm, in order: one per line.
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

// Where a reader puts each glyph of an unrotated page: the content's Tm, Tf, Ts and TJ
// operators read line by line with the font's widths (in thousandths of an em).
std::vector<std::pair<float, float>> glyph_origins(const std::string& content, const std::map<uint32_t, int32_t>& widths) {
  std::vector<std::pair<float, float>> out;
  float scale = 1, x = 0, y = 0, size = 0, rise = 0;
  std::istringstream lines(content);
  for (std::string line; std::getline(lines, line);) {
    float v[6];
    if (line.ends_with(" Tm") && std::sscanf(line.c_str(), "%f %f %f %f %f %f", &v[0], &v[1], &v[2], &v[3], &v[4],
                                             &v[5]) == 6) {
      scale = v[0], x = v[4], y = v[5];
    } else if (line.ends_with(" Tf")) {
      size = std::stof(line.substr(line.find(' ') + 1));
    } else if (line.ends_with(" Ts")) {
      rise = std::stof(line);
    } else if (line.ends_with(" TJ")) {
      for (size_t pos = 1; line[pos] != ']';) {
        if (line[pos] == '<') {
          for (pos += 1; line[pos] != '>'; pos += 4) {
            out.emplace_back(x, y + rise);
            const auto width = widths.find(std::stoul(line.substr(pos, 4), nullptr, 16));
            x += scale * size * (width == widths.end() ? 1000 : width->second) / 1000;
          }
          ++pos;
        } else {
          size_t used = 0;
          x -= scale * size * std::stof(line.substr(pos), &used) / 1000;
          pos += used;
        }
      }
    }
  }
  return out;
}

TEST(PageContent, OneLineAsWritten) {
  Fonts fonts({test_font("layout.ttf")});
  // Box 20 high, size 10: baseline at 20 + 5 + 10 * 0.8 = 33 from the top, 759 in user space.
  // One text matrix for the line; the glyphs follow at their widths.
  EXPECT_EQ(fonts.content(task("AB", {10, 20, 110, 40}), fonts.slot(0, 0)),
            "BT\n1.000 0.000 0.502 rg\n1.0000 0 0.0000 1 10.000 759.000 Tm\n/F1 10.000 Tf\n[<00220023>] TJ\nET\n");
}

TEST(PageContent, MissingGlyphsGiveTheirTextWithThem) {
  Fonts fonts({test_font("layout.ttf")});
  // The font has no euro sign: its missing glyph stands for it, and for nothing else.
  const std::string content = fonts.content(task("A\u20AC\u20ACB", {10, 20, 110, 40}), fonts.slot(0, 0));
  EXPECT_EQ(content,
            "BT\n1.000 0.000 0.502 rg\n1.0000 0 0.0000 1 10.000 759.000 Tm\n/F1 10.000 Tf\n[<0022>] TJ\n"
            "/Span << /ActualText <FEFF20AC> >> BDC\n[<0000>] TJ\nEMC\n"
            "/Span << /ActualText <FEFF20AC> >> BDC\n[<0000>] TJ\nEMC\n[<0023>] TJ\nET\n");
  const auto placed = glyph_origins(content, fonts.widths);
  ASSERT_EQ(placed.size(), 4u);
  EXPECT_FLOAT_EQ(placed[3].first, 25);
}

TEST(PageContent, ShapedAdvancesThatDifferFromTheWidthsMoveTheGlyphs) {
  Fonts fonts({builtin_font("DejaVuSans.ttf")});
  // Kerning pulls the V towards the A: the TJ array says by how much.
  const std::string content = fonts.content(task("AVA", {10, 20, 300, 40}), fonts.slot(0, 0));
  EXPECT_EQ(origins(content).size(), 1u);
  EXPECT_NE(content.find("[<0024>"), std::string::npos) << content;
  EXPECT_NE(content.find(">] TJ"), std::string::npos) << content;
  const auto placed = glyph_origins(content, fonts.widths);
  ASSERT_EQ(placed.size(), 3u);
  const float unkerned = 10 + 10 * fonts.widths.at(0x24) / 1000.0f;
  EXPECT_LT(placed[1].first, unkerned - 0.1f);
}

TEST(PageContent, TooWideSingleLineShrinksOrSqueezes) {
  Fonts fonts({test_font("layout.ttf")});
  // Four glyphs of 5 units at size 10: 20 units in a 10-unit box.
  const QvInsertTextTask wide = task("AAAA", {0, 0, 10, 50});
  const std::string shrunk = fonts.content(wide, fonts.slot(0, 0));
  EXPECT_NE(shrunk.find("/F1 5.000 Tf\n"), std::string::npos) << shrunk;
  const std::string squeezed = fonts.content(wide, fonts.slot(0, 0), true);
  EXPECT_NE(squeezed.find("0.5000 0 0.0000 1 "), std::string::npos) << squeezed;
  EXPECT_NE(squeezed.find("/F1 10.000 Tf\n"), std::string::npos) << squeezed;
  EXPECT_EQ(glyph_origins(squeezed, fonts.widths).back().first, 7.5f);  // advances squeezed too

  // A multi-line task breaks its lines instead.
  QvInsertTextTask multiline = wide;
  multiline.multiline = true;
  const std::string broken = fonts.content(multiline, fonts.slot(0, 0), true);
  EXPECT_GT(origins(broken).size(), 1u);
  EXPECT_EQ(broken.find("0.5000 0 "), std::string::npos) << broken;
}

TEST(PageContent, FakeBoldAndItalicOnlyWhereTheFontLacksThem) {
  Fonts fonts({test_font("foo.ttf"), test_font("foo_bold_flag.ttf"), test_font("foo_italic_flag.ttf")});
  QvInsertTextTask bold = task("A", {10, 20, 110, 40}, 12);
  bold.bold = true;
  const std::string faked = fonts.content(bold, fonts.slot(0, 0));
  EXPECT_NE(faked.find("rg\n2 Tr\n1.000 0.000 0.502 RG\n0.3600 w\n"), std::string::npos) << faked;
  EXPECT_TRUE(faked.ends_with("TJ\n0 Tr\nET\n"));
  EXPECT_EQ(fonts.content(bold, fonts.slot(1, 0)).find("Tr"), std::string::npos);

  QvInsertTextTask italic = task("A", {10, 20, 110, 40});
  italic.italic = true;
  EXPECT_NE(fonts.content(italic, fonts.slot(0, 0)).find("1.0000 0 0.2125 1 "), std::string::npos);
  EXPECT_NE(fonts.content(italic, fonts.slot(0, 1)).find("1.0000 0 0.0000 1 "), std::string::npos);
}

TEST(PageContent, RightToLeftLinesAlignRight) {
  Fonts fonts({test_font("hebrew.ttf")});
  // Two glyphs of 5 units: the line starts 10 units left of the box's right edge.
  const std::string content = fonts.content(task("\u05D0\u05D1", {10, 20, 110, 40}), fonts.slot(0, 0));
  const auto rtl = glyph_origins(content, fonts.widths);
  ASSERT_EQ(rtl.size(), 2u);
  EXPECT_EQ(rtl[0].first, 100.0f);
  const auto ltr = origins(fonts.content(task("12", {10, 20, 110, 40}), fonts.slot(0, 0)));
  EXPECT_EQ(ltr[0].first, 10.0f);
}

TEST(PageContent, LinesPlacedAsABlockInsideTheBox) {
  Fonts fonts({test_font("layout.ttf")});
  const FT_Face face = fonts.slot(0, 0)->face.get();
  const float ascent = static_cast<float>(face->ascender) / face->units_per_EM;
  const float descent = -static_cast<float>(face->descender) / face->units_per_EM;
  // Three lines of size 10 in a box 60 high: their em boxes (34 units) centred, 13 from the top.
  QvInsertTextTask lines = task("A\nA\nA", {10, 20, 110, 80});
  lines.multiline = true;
  const auto three = origins(fonts.content(lines, fonts.slot(0, 0)));
  ASSERT_EQ(three.size(), 3u);
  EXPECT_FLOAT_EQ(792 - three[0].second, 20 + 13 + 10 * ascent);
  EXPECT_FLOAT_EQ(three[0].second - three[1].second, 12.0f);
  // A box lower than the lines: they shrink until their ascent and descent fit it.
  for (const float height : {9.0f, 5.0f}) {
    SCOPED_TRACE(height);
    QvInsertTextTask low = task("A\nA", {10, 20, 110, 20 + height});
    low.multiline = true;
    const std::string content = fonts.content(low, fonts.slot(0, 0));
    float size = 0;
    ASSERT_EQ(std::sscanf(content.c_str() + content.find("/F1 ") + 4, "%f", &size), 1);
    const auto two = origins(content);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_GE(792 - two[0].second - size * ascent, 20 - 0.01f);
    EXPECT_LE(792 - two[1].second + size * descent, 20 + height + 0.01f);
    EXPECT_GT(size * (ascent + descent + 1.2f), 0.9f * height);  // no smaller than it must be
  }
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
  // Beh with fatha and kasra: HarfBuzz moves the marks up from where they are drawn, through
  // the text rise.
  const std::string content = fonts.content(task("\u0628\u064E \u0628\u0650", {10, 100, 300, 120}, 20), fonts.slot(0, 0));
  const auto placed = glyph_origins(content, fonts.widths);
  ASSERT_GE(placed.size(), 4u);
  float highest = -1e9f, lowest = 1e9f;
  for (const auto& [u, v] : placed) {
    highest = std::max(highest, v);
    lowest = std::min(lowest, v);
  }
  EXPECT_GT(highest, baseline + 1);
  EXPECT_GE(lowest, baseline - 0.01f);
  EXPECT_TRUE(content.ends_with("0 Ts\nET\n") || content.find(" Ts\n") == std::string::npos) << content;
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
