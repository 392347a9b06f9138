#include "engine/text/text_extractor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "engine/text/output_code_point.h"
#include "engine/text/text_limits.h"

namespace QvExtract {
namespace {

// One add_char call: a glyph of `size` at (x, y) drawn upright, or rotated by `matrix`.
struct Glyph {
  int32_t cp;
  float x = 0;
  float y = 0;
  float advance = 0.5f;
  int32_t rtl = 0;
  bool first = true;
  int32_t wmode = 0;
  float size = 10;
  bool new_text_object = false;  // hint_new_text_obj before it
};

// A serif font's glyphs, the default height above and below the baseline.
QvGlyphStyle serif_style(uint32_t font, float size, uint32_t color = 0, int32_t wmode = 0) {
  QvGlyphStyle style{font, size, color};
  style.serif = true;
  style.wmode = wmode;
  return style;
}

void add(QvTextExtractor& ex, const Glyph& g, const std::array<float, 6>& matrix) {
  if (g.new_text_object) ex.hint_new_text_obj();
  ex.add_char(g.cp, g.advance, matrix, serif_style(ex.font_index("F1"), g.size, 0x112233, g.wmode), g.rtl, g.first);
}

void add(QvTextExtractor& ex, const Glyph& g) { add(ex, g, {g.size, 0, 0, g.size, g.x, g.y}); }

QvPage run(const std::vector<Glyph>& glyphs) {
  QvTextExtractor ex;
  ex.begin_page(612, 792);
  for (const Glyph& g : glyphs) add(ex, g);
  return ex.finish_page();
}

// The page's structure as text: lines split by " | ", blocks by " || ", synthetic spaces "_".
std::string layout(const QvPage& page) {
  std::string out;
  for (size_t b = 0; b < page.blocks.size(); ++b) {
    if (b > 0) out += " || ";
    for (size_t l = 0; l < page.blocks[b].lines.size(); ++l) {
      if (l > 0) out += " | ";
      for (const QvTextChar& ch : page.blocks[b].lines[l].chars) {
        if (ch.synthetic)
          out += '_';
        else
          encode_output_code_point(out, ch.code_point, QvOutputForm::character);
      }
    }
  }
  return out;
}

std::vector<int32_t> directions(const QvTextLine& line) {
  std::vector<int32_t> out;
  for (const QvTextChar& ch : line.chars) out.push_back(ch.direction);
  return out;
}

// Glyphs are 10 units high and 5 wide (advance 0.5): one effective size is 10 units.
struct PlacementCase {
  const char* name;
  std::vector<Glyph> glyphs;
  const char* layout;
};

TEST(TextExtractorTest, Placement) {
  const PlacementCase cases[] = {
      {"fake bold is one character", {{'A', 0, 0}, {'A', 0, 0}}, "A"},
      {"0.06 sizes apart is two", {{'A', 0, 0}, {'A', 0.6f, 0}}, "AA"},
      {"a different code point at the same spot stays", {{'A', 0, 0}, {'B', 0, 0}}, "AB"},
      {"zero-size font starts blocks", {{'a', 0, 0}, {'b', 5, 0, 0.5f, 0, true, 0, 0}, {'c', 10, 0}}, "a || b || c"},
      {"touching letters join", {{'a', 0, 0}, {'b', 5, 0}}, "ab"},
      {"0.1 sizes apart join", {{'a', 0, 0}, {'b', 6, 0}}, "ab"},
      {"0.3 sizes apart get a space", {{'a', 0, 0}, {'b', 8, 0}}, "a_b"},
      {"0.9 sizes apart start a line", {{'a', 0, 0}, {'b', 14, 0}}, "a | b"},
      {"small overlap joins", {{'a', 0, 0}, {'b', 0.5f, 0}}, "ab"},
      {"moving back 0.8 starts a line", {{'a', 0, 0}, {'b', -3, 0}}, "a | b"},
      {"no second space after a space", {{' ', 0, 0}, {'b', 8, 0}}, " b"},
      {"no space after CJK", {{0x4E00, 0, 0}, {'b', 8, 0}}, "\u4E00b"},
      {"space after Cyrillic", {{0x04FF, 0, 0}, {'b', 8, 0}}, "\u04FF_b"},
      {"no space after Thai", {{0x0E01, 0, 0}, {'b', 8, 0}}, "\u0E01b"},
      {"space after general punctuation", {{0x2014, 0, 0}, {'b', 8, 0}}, "\u2014_b"},
      {"two sizes down starts a block", {{'a', 0, 0}, {'b', 0, -20}}, "a || b"},
      {"1.2 sizes down starts a line", {{'a', 0, 0}, {'b', 0, -12}}, "a | b"},
      {"indented new text object starts a block",
       {{'a', 0, 0}, {'b', 1, -12, 0.5f, 0, true, 0, 10, true}},
       "a || b"},
      {"new text object at the line start stays in the block",
       {{'a', 0, 0}, {'b', 0.4f, -12, 0.5f, 0, true, 0, 10, true}},
       "a | b"},
      {"a line opened by a bullet keeps its block",
       {{0x2022, 0, 0}, {'b', 1, -12, 0.5f, 0, true, 0, 10, true}},
       "\u2022 | b"},
      {"-1 is no code point", {{'a', 0, 0}, {-1, 5, 0}, {'b', 5, 0}}, "ab"},
  };
  for (const PlacementCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(layout(run(c.glyphs)), c.layout);
  }
}

TEST(TextExtractorTest, DirectionAndModeChangesStartBlocks) {
  QvTextExtractor ex;
  ex.begin_page(612, 792);
  add(ex, {'a', 0, 0});
  add(ex, {'b', 5, 0}, {0, 10, -10, 0, 5, 0});  // turned a quarter
  add(ex, {'c', 5, 10, -1, 0, true, 1});          // vertical
  EXPECT_EQ(layout(ex.finish_page()), "a || b || c");
}

TEST(TextExtractorTest, VerticalText) {
  // The advance is the displacement along (c, d) to the next glyph, -1 for text running down:
  // a glyph spans from one displacement above its origin to the origin, and a glyph whose
  // origin is 10 lower continues the line.
  struct Case {
    const char* name;
    std::vector<Glyph> glyphs;
    const char* layout;
  } cases[] = {
      {"touching", {{'a', 0, 100, -1, 0, true, 1}, {'b', 0, 90, -1, 0, true, 1}}, "ab"},
      {"a gap gets no space", {{'a', 0, 100, -1, 0, true, 1}, {'b', 0, 87, -1, 0, true, 1}}, "ab"},
      {"a new text object beside starts a line, not a block",
       {{'a', 0, 100, -1, 0, true, 1}, {'b', 12, 110, -1, 0, true, 1, 10, true}},
       "a | b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QvPage page = run(c.glyphs);
    EXPECT_EQ(layout(page), c.layout);
    ASSERT_FALSE(page.blocks.empty());
    EXPECT_EQ(page.blocks[0].lines[0].wmode, 1);
    EXPECT_FLOAT_EQ(page.blocks[0].lines[0].dir[1], -1);
  }
  // The vertical quad: from p (the top of the box) to q, as wide as (a, b).
  const QvPage page = run({{'a', 0, 100, -1, 0, true, 1}});
  const auto& quad = page.blocks[0].lines[0].chars[0].quad;
  EXPECT_EQ(quad, (std::array<float, 8>{10, 110, 10, 100, 0, 110, 0, 100}));
}

TEST(TextExtractorTest, RightToLeftPlacement) {
  // The previous glyph, at x 100..105, and the new one are European digits that the caller
  // marks right to left (as neutrals carrying the direction of earlier text): no bidi step
  // runs, so finish_page keeps the direction values (1 drawn right to left, 3 drawn left to
  // right) and only reverses runs of 3.
  struct Case {
    const char* name;
    float x;
    const char* layout;
    std::vector<int32_t> directions;  // of the first line
  } cases[] = {
      {"ends where the previous began", 95, "12", {1, 1}},
      {"starts where the previous ended", 105, "12", {1, 3}},
      {"word gap drawn right to left", 92, "1_2", {1, 1, 1}},
      {"small overlap", 103, "12", {1, 1}},
      {"far right starts a line", 113, "1 | 2", {1}},
      {"word gap drawn left to right", 108, "12_", {1, 3, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QvPage page = run({{'1', 100, 0, 0.5f, 1}, {'2', c.x, 0, 0.5f, 1}});
    EXPECT_EQ(layout(page), c.layout);
    EXPECT_EQ(directions(page.blocks[0].lines[0]), c.directions);
  }
}

constexpr int32_t kAlef = 0x05D0;
constexpr int32_t kBet = 0x05D1;
constexpr int32_t kGimel = 0x05D2;

TEST(TextExtractorTest, RightToLeftWordsAndLines) {
  // Right-to-left text gets the word gaps and lines of left-to-right text, whichever way its
  // glyphs run and wherever the direction changes.
  const PlacementCase cases[] = {
      // Hebrew drawn as the page shows it, a number between: 0.3 sizes apart are word gaps.
      {"direction changes at word gaps",
       {{kBet, 0, 0, 0.5f, 1}, {kAlef, 5, 0, 0.5f, 1}, {'1', 13, 0}, {'2', 18, 0}, {kGimel, 26, 0, 0.5f, 1}},
       "\u05D2_12_\u05D0\u05D1"},
      {"direction changes without a gap", {{kAlef, 0, 0, 0.5f, 1}, {'1', 5, 0}}, "1\u05D0"},
      // Words drawn one by one from the right, each word's glyphs left to right.
      {"words drawn right to left make one line",
       {{kBet, 100, 0, 0.5f, 1}, {kAlef, 105, 0, 0.5f, 1}, {kGimel, 92, 0, 0.5f, 1}, {kBet, 79, 0, 0.5f, 1},
        {kAlef, 84, 0, 0.5f, 1}},
       "\u05D0\u05D1_\u05D2_\u05D0\u05D1"},
      {"a word a line break's gap to the left stays apart",
       {{kBet, 100, 0, 0.5f, 1}, {kAlef, 105, 0, 0.5f, 1}, {kBet, 82, 0, 0.5f, 1}, {kAlef, 87, 0, 0.5f, 1}},
       "\u05D0\u05D1 | \u05D0\u05D1"},
      {"a touching run drawn to the left joins without a space",
       {{kBet, 100, 0, 0.5f, 1}, {kAlef, 105, 0, 0.5f, 1}, {'1', 90, 0}, {'2', 95, 0}},
       "\u05D0\u05D112"},
      {"left-to-right words drawn right to left stay lines", {{'a', 100, 0}, {'b', 92, 0}}, "a | b"},
      // Glyphs drawn right to left one by one: the word gap of left-to-right text, 0.15.
      {"0.15 sizes right to left is a word gap", {{kAlef, 100, 0, 0.5f, 1}, {kBet, 93.5f, 0, 0.5f, 1}},
       "\u05D0_\u05D1"},
      {"0.1 sizes right to left is none", {{kAlef, 100, 0, 0.5f, 1}, {kBet, 94, 0, 0.5f, 1}}, "\u05D0\u05D1"},
  };
  for (const PlacementCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(layout(run(c.glyphs)), c.layout);
  }
}

TEST(TextExtractorTest, SpaceOfGlyphsDrawnRightToLeftLiesInTheGap) {
  // Two words drawn glyph by glyph from the right, 0.3 sizes apart: the space covers the
  // gap, so that the visual order puts it between the words.
  const QvPage page = run({{kAlef, 100, 0, 0.5f, 1}, {kBet, 95, 0, 0.5f, 1}, {kGimel, 87, 0, 0.5f, 1},
                           {kAlef, 82, 0, 0.5f, 1}});
  EXPECT_EQ(layout(page), "\u05D0\u05D1_\u05D2\u05D0");
  const QvTextChar& space = page.blocks[0].lines[0].chars[2];
  ASSERT_TRUE(space.synthetic);
  EXPECT_EQ(space.quad, (std::array<float, 8>{92, 8, 95, 8, 92, -2, 95, -2}));
  EXPECT_EQ(space.origin, (std::array<float, 2>{92, 0}));
}

TEST(TextExtractorTest, MixedLinesReadInTheirOwnDirection) {
  // A line mostly Latin reads from the left on a page mostly right to left, and a line
  // mostly Hebrew from the right on a page mostly left to right.
  const std::vector<Glyph> latin_line = {{'a', 0, 0},  {'b', 5, 0},  {'c', 13, 0},
                                         {'d', 18, 0}, {kBet, 26, 0, 0.5f, 1}, {kAlef, 31, 0, 0.5f, 1}};
  const std::vector<Glyph> hebrew_line = {{'a', 0, 0}, {kGimel, 8, 0, 0.5f, 1}, {kBet, 16, 0, 0.5f, 1},
                                          {kAlef, 21, 0, 0.5f, 1}};
  std::vector<Glyph> right_to_left_page = latin_line;
  std::vector<Glyph> left_to_right_page = hebrew_line;
  for (int i = 0; i < 9; ++i) {
    right_to_left_page.push_back({kGimel, 5.0f * static_cast<float>(i), -100, 0.5f, 1});
    left_to_right_page.push_back({'c', 5.0f * static_cast<float>(i), -100});
  }
  EXPECT_EQ(layout(run(right_to_left_page)), "ab_cd_\u05D0\u05D1 || \u05D2\u05D2\u05D2\u05D2\u05D2\u05D2\u05D2\u05D2\u05D2");
  EXPECT_EQ(layout(run(left_to_right_page)), "\u05D0\u05D1_\u05D2_a || ccccccccc");
}

TEST(TextExtractorTest, ArabicDigitsDrawnLeftToRightKeepTheirOrder) {
  // A line of Arabic-Indic digits (bidi class AN) goes through the bidi step: numbers read
  // left to right, so the order they were drawn in stays (reversing their run of direction
  // value 3 would give one three two).
  const QvPage page = run({{0x0661, 0, 0, 0.5f, 1}, {0x0662, 5, 0, 0.5f, 1}, {0x0663, 10, 0, 0.5f, 1}});
  EXPECT_EQ(layout(page), "\u0661\u0662\u0663");
  EXPECT_EQ(directions(page.blocks[0].lines[0]), (std::vector<int32_t>{2, 2, 2}));
}

TEST(TextExtractorTest, NegativeRtlCountsAsLeftToRight) {
  const QvPage page = run({{'a', 0, 0}, {'b', 5, 0, 0.5f, -1}});
  EXPECT_EQ(directions(page.blocks[0].lines[0]), (std::vector<int32_t>{0, 0}));
}

// Lines laid out left to right as they appear on the page (visual order), with rtl set
// for the classes the interpreter marks right to left.
QvPage visual_line(const std::u32string& visual) {
  std::vector<Glyph> glyphs;
  float x = 0;
  for (char32_t c : visual) {
    const bool rtl = (c >= 0x0590 && c <= 0x06FF);
    glyphs.push_back({static_cast<int32_t>(c), x, 0, 0.5f, rtl ? 1 : 0});
    x += 5;
  }
  return run(glyphs);
}

TEST(TextExtractorTest, FinishPageBidi) {
  struct Case {
    const char* name;
    std::u32string visual;
    const char* logical;
    std::vector<int32_t> levels;
  } cases[] = {
      {"Hebrew word", U"\u05DD\u05D5\u05DC\u05E9", "\u05E9\u05DC\u05D5\u05DD", {1, 1, 1, 1}},
      {"Hebrew with European digits", U"123 \u05D2\u05D1\u05D0", "\u05D0\u05D1\u05D2 123", {1, 1, 1, 1, 2, 2, 2}},
      {"Hebrew with a Latin word", U"\u05D2 cd \u05D1\u05D0", "\u05D0\u05D1 cd \u05D2", {1, 1, 1, 2, 2, 1, 1}},
      {"Arabic with Arabic-Indic digits", U"\u0661\u0662 \u0628", "\u0628 \u0661\u0662", {1, 1, 2, 2}},
      {"Latin with a Hebrew word", U"ab \u05D1\u05D0", "ab \u05D0\u05D1", {0, 0, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QvPage page = visual_line(c.visual);
    ASSERT_EQ(page.blocks.size(), 1u);
    ASSERT_EQ(page.blocks[0].lines.size(), 1u);
    EXPECT_EQ(layout(page), c.logical);
    EXPECT_EQ(directions(page.blocks[0].lines[0]), c.levels);
  }
}

TEST(TextExtractorTest, HebrewDrawnEitherWayEndsInReadingOrder) {
  const std::vector<int32_t> word = {0x05E9, 0x05DC, 0x05D5, 0x05DD};  // reading order
  for (bool right_to_left : {true, false}) {
    SCOPED_TRACE(right_to_left ? "drawn right to left" : "drawn left to right");
    std::vector<Glyph> glyphs;
    for (size_t i = 0; i < word.size(); ++i) {
      // Right to left: each glyph ends where the previous began. Left to right: the last
      // letter of the word comes first, at the left.
      const float x = right_to_left ? 100 - 5 * static_cast<float>(i) : 5 * static_cast<float>(i);
      const int32_t cp = right_to_left ? word[i] : word[word.size() - 1 - i];
      glyphs.push_back({cp, x, 0, 0.5f, 1});
    }
    const QvPage page = run(glyphs);
    EXPECT_EQ(layout(page), "\u05E9\u05DC\u05D5\u05DD");
    EXPECT_EQ(directions(page.blocks[0].lines[0]), (std::vector<int32_t>{1, 1, 1, 1}));
  }
}

// Glyphs drawn from the right one by one (each ending where the one before began), a word
// gap of `gap` sizes between words; rtl set.
std::vector<Glyph> drawn_right_to_left(const std::vector<std::u32string>& words, float gap) {
  std::vector<Glyph> glyphs;
  float x = 200;
  for (size_t w = 0; w < words.size(); ++w) {
    if (w > 0) x -= gap * 10;
    for (char32_t c : words[w]) {
      x -= 5;
      glyphs.push_back({static_cast<int32_t>(c), x, 0, 0.5f, 1});
    }
  }
  return glyphs;
}

// Glyphs drawn left to right as the page shows them, `gap` sizes between the visual words.
std::vector<Glyph> drawn_left_to_right(const std::vector<std::u32string>& visual_words, float gap) {
  std::vector<Glyph> glyphs;
  float x = 0;
  for (size_t w = 0; w < visual_words.size(); ++w) {
    if (w > 0) x += gap * 10;
    for (char32_t c : visual_words[w]) {
      const bool rtl = (c >= 0x0590 && c <= 0x08FF) || c >= 0xFB1D;
      glyphs.push_back({static_cast<int32_t>(c), x, 0, 0.5f, rtl ? 1 : 0});
      x += 5;
    }
  }
  return glyphs;
}

TEST(TextExtractorTest, RightToLeftWordGaps) {
  // One rule for both directions: a gap of 0.15 sizes is a word gap, 0.1 is none; Arabic
  // presentation forms are spaced as the base letters are.
  const PlacementCase cases[] = {
      {"presentation forms drawn from the right",
       drawn_right_to_left({U"\uFEDB\uFE98\uFE8E\uFE8F", U"\uFED7\uFEE0\uFEE2", U"\uFE91\uFE8E\uFE8F"}, 0.3f),
       "\uFEDB\uFE98\uFE8E\uFE8F_\uFED7\uFEE0\uFEE2_\uFE91\uFE8E\uFE8F"},
      {"presentation forms drawn as shown",
       drawn_left_to_right({U"\uFE8F\uFE8E\uFE91", U"\uFEE2\uFEE0\uFED7", U"\uFE8F\uFE8E\uFE98\uFEDB"}, 0.3f),
       "\uFEDB\uFE98\uFE8E\uFE8F_\uFED7\uFEE0\uFEE2_\uFE91\uFE8E\uFE8F"},
      {"Arabic drawn as shown, 0.15 apart", drawn_left_to_right({U"\u0628\u0627", U"\u0644\u0642"}, 0.15f),
       "\u0642\u0644_\u0627\u0628"},
      {"Arabic drawn as shown, 0.1 apart", drawn_left_to_right({U"\u0628\u0627", U"\u0644\u0642"}, 0.1f),
       "\u0642\u0644\u0627\u0628"},
      {"Latin, 0.15 apart", drawn_left_to_right({U"ab", U"cd"}, 0.15f), "ab_cd"},
  };
  for (const PlacementCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(layout(run(c.glyphs)), c.layout);
  }
}

TEST(TextExtractorTest, MarksStayWithTheirLetters) {
  // Pointed Hebrew drawn from the right, each mark after its letter with no advance, over it
  // anywhere (the holam at the vav's left edge, where the mem is drawn next).
  constexpr int32_t kShin = 0x05E9, kQamats = 0x05B8, kShinDot = 0x05C1, kHolam = 0x05B9;
  EXPECT_EQ(layout(run({{kShin, 100, 0, 0.5f, 1},
                        {kQamats, 101, 0, 0, 1},
                        {kShinDot, 104, 0, 0, 1},
                        {0x05DC, 95, 0, 0.5f, 1},
                        {0x05D5, 90, 0, 0.5f, 1},
                        {kHolam, 90, 0, 0, 1},
                        {0x05DD, 85, 0, 0.5f, 1}})),
            "\u05E9\u05B8\u05C1\u05DC\u05D5\u05B9\u05DD");
  // Arabic drawn as shown, from the left: the fathatan drawn before its alef, at the alef's
  // edge, belongs to it, not to the full stop drawn before it.
  EXPECT_EQ(layout(run({{'.', 0, 0, 0.5f, 1}, {0x064B, 5, 0, 0, 1}, {0x0627, 5, 0, 0.5f, 1}, {0x0628, 10, 0, 0.5f, 1}})),
            "\u0628\u0627\u064B.");
}

TEST(TextExtractorTest, MirroredCharactersOfRightToLeftRunsTakeTheirMirror) {
  // Brackets given as drawn: the glyph `(` left of a Hebrew word closes it in reading order.
  // Given as the text says, they stay.
  for (const char32_t* word : {U"(\u05DD\u05D5\u05DC\u05E9)", U")\u05DD\u05D5\u05DC\u05E9("}) {
    const QvPage page = run(drawn_left_to_right({U"\u05DD\u05DC\u05D5\u05E2", word, U"\u05D1\u05D5\u05D8"}, 0.3f));
    EXPECT_EQ(layout(page), "\u05D8\u05D5\u05D1_(\u05E9\u05DC\u05D5\u05DD)_\u05E2\u05D5\u05DC\u05DD");
  }
}

TEST(TextExtractorTest, PiecesOfARightToLeftLineReadFromTheRight) {
  // A section number a quad right of its title: two lines, the number first.
  std::vector<Glyph> glyphs = {{0x0661, 200, 0, 0.5f, 1}};
  for (const Glyph& g : drawn_right_to_left({U"\u062F\u06CC\u0628\u0627\u0686\u0647"}, 0)) {
    Glyph moved = g;
    moved.x -= 15;
    glyphs.push_back(moved);
  }
  // The title drawn first, then the number.
  std::rotate(glyphs.begin(), glyphs.begin() + 1, glyphs.end());
  EXPECT_EQ(layout(run(glyphs)), "\u0661 | \u062F\u06CC\u0628\u0627\u0686\u0647");
}

TEST(TextExtractorTest, LinesTurnedHalfWayReadAlongTheirDirection) {
  // A word drawn upside down (a page turned 180 degrees), its glyphs as the reader sees them
  // from the left, each further along the line's direction, -x.
  const std::vector<int32_t> visual = {0x05DD, 0x05D5, 0x05DC, 0x05E9};
  QvTextExtractor ex;
  ex.begin_page(612, 792);
  for (size_t i = 0; i < visual.size(); ++i)
    add(ex, {visual[i], 0, 0, 0.5f, 1}, {-10, 0, 0, -10, 200 - 5 * static_cast<float>(i), 500});
  EXPECT_EQ(layout(ex.finish_page()), "\u05E9\u05DC\u05D5\u05DD");
}

TEST(TextExtractorTest, RubyKeepsItsLineWhole) {
  // Readings half the size set over their words, drawn after them: the base text stays one
  // line, the readings follow it. Horizontal: above; vertical: on the right.
  const std::u32string base = U"\u541B\u5B50\u306F\u548C\u3057\u3066\u540C\u305C\u305A\u3002";
  const std::u32string readings = U"\u304F\u3093\u3057\u308F\u3069\u3046";
  const std::vector<std::pair<size_t, size_t>> over = {{2, 3}, {4, 1}, {7, 2}};  // after base glyph n, m readings
  for (int32_t wmode : {0, 1}) {
    SCOPED_TRACE(wmode);
    std::vector<Glyph> glyphs;
    size_t reading = 0;
    for (size_t i = 0; i < base.size(); ++i) {
      const float step = 10 * static_cast<float>(i);
      glyphs.push_back(wmode ? Glyph{static_cast<int32_t>(base[i]), 0, 500 - step, -1, 0, true, 1}
                             : Glyph{static_cast<int32_t>(base[i]), step, 500, 1});
      for (const auto& [after, count] : over) {
        if (after != i + 1) continue;
        for (size_t r = 0; r < count; ++r, ++reading) {
          const float at = step - 10 + 5 * static_cast<float>(r);
          glyphs.push_back(wmode ? Glyph{static_cast<int32_t>(readings[reading]), 11, 500 - at, -1, 0, true, 1, 5}
                                 : Glyph{static_cast<int32_t>(readings[reading]), at, 511, 1, 0, true, 0, 5});
        }
      }
    }
    std::string expected;
    for (char32_t c : base) encode_output_code_point(expected, static_cast<int32_t>(c), QvOutputForm::character);
    expected += " | ";
    for (char32_t c : readings) encode_output_code_point(expected, static_cast<int32_t>(c), QvOutputForm::character);
    EXPECT_EQ(layout(run(glyphs)), expected);
  }
}

TEST(TextExtractorTest, CharacterRecords) {
  QvTextExtractor ex;
  ex.begin_page(612, 792);
  add(ex, {'a', 0, 0});
  add(ex, {'f', 8, 0});                                  // 0.3 sizes on: a synthetic space first
  add(ex, {'i', 8, 0, 0, 0, false});                     // ligature's second code point
  ex.add_char('x', 0.5f, {20, 0, 0, 0, 13.5f, 0}, serif_style(ex.font_index("F2"), 7), 0, true);
  const QvPage page = ex.finish_page();
  ASSERT_EQ(page.blocks.size(), 1u);
  const auto& chars = page.blocks[0].lines[0].chars;
  ASSERT_EQ(chars.size(), 5u);

  EXPECT_EQ(chars[0].quad, (std::array<float, 8>{0, 8, 5, 8, 0, -2, 5, -2}));
  EXPECT_EQ(chars[0].origin, (std::array<float, 2>{0, 0}));
  EXPECT_FLOAT_EQ(chars[0].size, 10);
  EXPECT_EQ(chars[0].color, 0x112233u);
  EXPECT_EQ(page.fonts, (std::vector<std::string>{"F1", "F2"}));
  EXPECT_EQ(chars[0].font, 0u);

  // The space runs from the pen (5) to the next glyph's start (8).
  EXPECT_TRUE(chars[1].synthetic);
  EXPECT_EQ(chars[1].code_point, ' ');
  EXPECT_EQ(chars[1].origin, (std::array<float, 2>{5, 0}));
  EXPECT_EQ(chars[1].quad, (std::array<float, 8>{5, 8, 8, 8, 5, -2, 8, -2}));

  // The ligature's second code point: zero area at the glyph's end, default metrics.
  EXPECT_EQ(chars[3].code_point, 'i');
  EXPECT_EQ(chars[3].quad, (std::array<float, 8>{13, 0, 13, 0, 13, 0, 13, 0}));
  EXPECT_FLOAT_EQ(chars[3].ascender, 0.8f);
  EXPECT_FLOAT_EQ(chars[3].descender, -0.2f);
  EXPECT_FALSE(chars[3].synthetic);

  // A singular matrix takes the given size.
  EXPECT_FLOAT_EQ(chars[4].size, 7);

  EXPECT_EQ(page.blocks[0].lines[0].bbox, (std::array<float, 4>{0, -2, 23.5f, 8}));
  EXPECT_EQ(page.blocks[0].bbox, page.blocks[0].lines[0].bbox);
}

TEST(TextExtractorTest, FurtherCodePointWithoutLineIsPlacedAsFirst) {
  const QvPage page = run({{'i', 0, 0, 0.5f, 0, false}});
  ASSERT_EQ(page.blocks.size(), 1u);
  EXPECT_EQ(page.blocks[0].lines[0].chars[0].quad, (std::array<float, 8>{0, 8, 5, 8, 0, -2, 5, -2}));
}

TEST(TextExtractorTest, NonFiniteGeometryIsDropped) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  QvTextExtractor ex;
  ex.begin_page(612, 792);
  add(ex, {'a', 0, 0});
  add(ex, {'b', 5, 0}, {nan, 0, 0, 10, 5, 0});
  add(ex, {'c', 5, 0}, {10, 0, 0, 10, inf, 0});
  add(ex, {'d', 5, 0}, {1e30f, 0, 0, 1e30f, 5, 0});  // the determinant overflows
  add(ex, {'e', 5, 0, inf});
  add(ex, {'f', 5, 0});
  const QvPage page = ex.finish_page();
  EXPECT_EQ(layout(page), "af");
  for (float v : page.blocks[0].bbox) EXPECT_TRUE(std::isfinite(v));
}

TEST(TextExtractorTest, HyphenJoins) {
  struct Case {
    const char* name;
    std::vector<Glyph> glyphs;
    std::vector<bool> joined;  // per line, in page order
    const char* text;
  } cases[] = {
      {"soft hyphen, next line", {{'e', 0, 0}, {0xAD, 5, 0}, {'x', 0, -12}}, {true, false}, "ex"},
      {"hyphen-minus, next block", {{'e', 0, 0}, {'-', 5, 0}, {'x', 0, -18}}, {true, false}, "e\n\nx"},
      {"a page number 3.2 sizes lower takes up no word", {{'e', 0, 0}, {'-', 5, 0}, {'7', 0, -32}}, {false, false},
       "e-\n\n7"},
      // The page writes the word with its hyphen elsewhere: a compound keeps it.
      {"a compound written whole elsewhere",
       {{'e', 0, 0}, {'-', 5, 0}, {'x', 0, -12}, {'e', 0, -24}, {'-', 5, -24}, {'x', 10, -24}},
       {false, false, false}, "e-\nx\ne-x"},
      {"no hyphen", {{'e', 0, 0}, {'x', 0, -12}}, {false, false}, "e\nx"},
      {"hyphen inside a line stays", {{'-', 0, 0}, {'x', 5, 0}}, {false}, "-x"},
      // The next line must go on with the word: below the hyphen and in the same column.
      {"next line in another column", {{'e', 0, 0}, {'-', 5, 0}, {'x', 100, -12}}, {false, false}, "e-\nx"},
      {"next line above: the top of the next column", {{'e', 0, 0}, {'-', 5, 0}, {'x', 0, 50}}, {false, false},
       "e-\n\nx"},
      {"next line on the same baseline", {{'e', 0, 0}, {'-', 5, 0}, {'x', 100, 0}}, {false, false}, "e-\nx"},
      {"a line that is a dash keeps it", {{'-', 0, 0}, {'x', 0, -12}}, {false, false}, "-\nx"},
      {"a dash after a space keeps it", {{'5', 0, 0}, {' ', 5, 0}, {'-', 10, 0}, {'p', 0, -30}},
       {false, false}, "5 -\n\np"},
      {"a dash after punctuation keeps it", {{':', 0, 0}, {'-', 5, 0}, {'p', 0, -12}}, {false, false}, ":-\np"},
      {"a number broken after a hyphen", {{'0', 0, 0}, {'-', 5, 0}, {'7', 0, -12}}, {true, false}, "07"},
      // Columns drawn line by line: the right column's hyphen takes up no word from the left
      // column's next line.
      {"two columns drawn line by line",
       {{'a', 0, 0}, {'e', 100, 0}, {'-', 105, 0}, {'b', 0, -12}, {'c', 100, -12}, {'d', 0, -24}},
       {false, false, false, false, false},
       "a\ne-\nb\nc\nd"},
      // Numbers in the margin, each drawn before its line: a number takes up no word, the
      // last line goes on with its own.
      {"numbered lines",
       {{'1', 0, 0}, {'a', 20, 0}, {'2', 0, -12}, {'e', 20, -12}, {'-', 25, -12}, {'3', 0, -24}, {'b', 20, -24},
        {'c', 20, -36}, {'-', 25, -36}, {'d', 20, -48}},
       {false, false, false, false, false, false, true, false},
       "1\na\n2\ne-\n3\nb\ncd"},
      // The column is the block's so far: a short last word below a line that begins after
      // a heading on its baseline still goes on with the word.
      {"the block's column, not the line alone", {{'G', 0, 0}, {'P', 100, 0}, {'-', 105, 0}, {'m', 0, -12}},
       {false, true, false}, "G\nPm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QvTextExtractor ex;
    ex.begin_page(612, 792);
    for (const Glyph& g : c.glyphs) add(ex, g);
    const QvPage page = ex.finish_page();
    std::vector<bool> joined;
    for (const auto& block : page.blocks)
      for (const auto& line : block.lines) joined.push_back(line.hyphen_joined);
    EXPECT_EQ(joined, c.joined);
    EXPECT_EQ(ex.get_text(page), c.text);
  }
}

TEST(TextExtractorTest, GetTextSeparatorsAndCodePoints) {
  auto line = [](std::vector<int32_t> cps, bool hyphen_joined = false) {
    QvTextLine l;
    l.hyphen_joined = hyphen_joined;
    for (int32_t cp : cps) {
      QvTextChar ch;
      ch.code_point = cp;
      l.chars.push_back(ch);
    }
    return l;
  };
  QvPage page;
  page.blocks.push_back({0, {}, {line({'a', 'b'}), line({'c', 0x2028, 'd'})}});
  page.blocks.push_back({0, {}, {line({'e', 0x2010}, true), line({'f', 0, 0xD800, 0x110000, 0x1F600})}});
  page.blocks.push_back({0, {}, {line({'g', 0x2029})}});
  QvTextExtractor ex;
  EXPECT_EQ(ex.get_text(page), "ab\nc\nd\n\nef\U0001F600\n\ng\n");
}

TEST(TextExtractorTest, CharactersPerPageAreCapped) {
  QvTextExtractor ex;
  ex.begin_page(612, 792);
  for (size_t i = 0; i < kMaxPageTextChars + 5; ++i) {
    const float x = static_cast<float>(i % 1000) * 5;
    const float y = -static_cast<float>(i / 1000) * 12;
    ex.add_char('a', 0.5f, {10, 0, 0, 10, x, y}, serif_style(0, 10), 0, true);
  }
  size_t count = 0;
  for (const auto& block : ex.finish_page().blocks)
    for (const auto& line : block.lines) count += line.chars.size();
  EXPECT_EQ(count, kMaxPageTextChars);
}

TEST(TextExtractorTest, EmptyPageAndRestart) {
  QvTextExtractor ex;
  ex.begin_page(100, 200);
  QvPage page = ex.finish_page();
  EXPECT_TRUE(page.blocks.empty());
  EXPECT_EQ(page.width, 100);
  EXPECT_EQ(ex.get_text(page), "");

  // begin_page forgets the previous page and its state (no duplicate test against it).
  add(ex, {'a', 0, 0});
  ex.begin_page(300, 400);
  add(ex, {'a', 0, 0});
  page = ex.finish_page();
  EXPECT_EQ(page.height, 400);
  EXPECT_EQ(layout(page), "a");
}

TEST(TextExtractorTest, ExtractorGoingAwayHandsOverTheSamePage) {
  // Page extraction takes the page out of its extractor instead of copying it: boxes, bidi
  // order and levels and hyphen joins are all done first.
  const std::vector<Glyph> glyphs{{'a', 0, 700}, {'-', 5, 700}, {0x05D0, 8, 688, 0.5f, 1}, {0x05D1, 3, 688, 0.5f, 1},
                                  {'b', 0, 600}};
  QvTextExtractor copied;
  QvTextExtractor moved;
  for (QvTextExtractor* ex : {&copied, &moved}) {
    ex->begin_page(612, 792);
    for (const Glyph& g : glyphs) add(*ex, g);
  }
  const QvPage expected = copied.finish_page();
  const QvPage page = std::move(moved).finish_page();
  ASSERT_EQ(page.blocks.size(), expected.blocks.size());
  EXPECT_EQ(layout(page), layout(expected));
  EXPECT_EQ(page.width, expected.width);
  for (size_t b = 0; b < page.blocks.size(); ++b) {
    EXPECT_EQ(page.blocks[b].bbox, expected.blocks[b].bbox);
    for (size_t l = 0; l < page.blocks[b].lines.size(); ++l) {
      const QvTextLine& line = page.blocks[b].lines[l];
      EXPECT_EQ(line.bbox, expected.blocks[b].lines[l].bbox);
      EXPECT_EQ(line.hyphen_joined, expected.blocks[b].lines[l].hyphen_joined);
      EXPECT_EQ(directions(line), directions(expected.blocks[b].lines[l]));
    }
  }
  EXPECT_TRUE(page.blocks[0].lines[0].hyphen_joined);
  EXPECT_NE(page.blocks[0].lines[0].bbox, (std::array<float, 4>{}));
}

}  // namespace
}  // namespace QvExtract
