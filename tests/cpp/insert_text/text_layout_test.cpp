#include "insert_text/text_layout.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "insert_text/insert_limits.h"
#include "test_fonts.h"

namespace Quorvex {
namespace {

using test::builtin_font;
using test::cache_of;
using test::test_font;

// Lays out with the cache's font choice and keeps every list the chooser was asked about.
struct Layout {
  explicit Layout(FontCache& font_cache, QvInsertTextTask layout_task = {})
      : cache(font_cache), task(std::move(layout_task)) {}

  std::vector<LayoutLine> run(std::string_view text, float size = 10, float max_width = 1e9f,
                              GlyphTextUse use = GlyphTextUse::kRecord) {
    std::scoped_lock lock(cache.shaping_mutex);
    const RecordingFontChooser recording(cache, task);
    const FontChooser chooser = [&](std::span<const uint32_t> list) {
      requests.emplace_back(list.begin(), list.end());
      return recording(list);
    };
    return LayoutTextLines(text, chooser, size, max_width, use);
  }

  FontCache& cache;
  QvInsertTextTask task;
  std::vector<std::u32string> requests;
};

// The code point of each glyph of the slot's font (its character map read backwards).
std::map<uint32_t, char32_t> glyph_chars(const FontSlot& slot) {
  std::map<uint32_t, char32_t> out;
  FT_UInt glyph = 0;
  for (FT_ULong c = FT_Get_First_Char(slot.face.get(), &glyph); glyph; c = FT_Get_Next_Char(slot.face.get(), c, &glyph))
    out.emplace(glyph, static_cast<char32_t>(c));
  return out;
}

// Each line's glyphs as the characters they show, left to right.
std::vector<std::u32string> line_texts(const std::vector<LayoutLine>& lines) {
  std::map<const FontSlot*, std::map<uint32_t, char32_t>> maps;
  std::vector<std::u32string> out;
  for (const LayoutLine& line : lines) {
    std::u32string text;
    for (const LineGlyph& g : line.glyphs) {
      if (!maps.contains(g.font)) maps[g.font] = glyph_chars(*g.font);
      text.push_back(maps[g.font].contains(g.glyph_id) ? maps[g.font][g.glyph_id] : U'?');
    }
    out.push_back(text);
  }
  return out;
}

std::vector<float> widths(const std::vector<LayoutLine>& lines) {
  std::vector<float> out;
  for (const LayoutLine& line : lines) out.push_back(line.width);
  return out;
}

TEST(TextLayoutTest, LineBreaking) {
  // At size 10 every glyph of the layout font is 5 wide, the space 2.5.
  auto cache = cache_of({test_font("layout.ttf")});
  const struct {
    const char* name;
    std::string text;
    float max_width;
    std::vector<std::u32string> lines;
    std::vector<float> widths;
  } cases[] = {
      {"double line feed", "ab\n\ncd", 1e9f, {U"ab", U"", U"cd"}, {10, 0, 10}},
      {"trailing line feed", "ab\n", 1e9f, {U"ab"}, {10}},
      {"leading line feed", "\nab", 1e9f, {U"", U"ab"}, {0, 10}},
      {"break keeps the space", "aaa bbb", 22.5f, {U"aaa ", U"bbb"}, {17.5f, 15}},
      {"the space overflows", "aaa bbb", 16, {U"aaa", U" bb", U"b"}, {15, 12.5f, 5}},
      {"space last in the line", "ab cd ef", 27.5f, {U"ab cd ", U"ef"}, {25, 10}},
      {"two spaces", "a  b", 8, {U"a ", U" b"}, {7.5f, 7.5f}},
      {"glyph wider than the line", "abc", 3, {U"a", U"b", U"c"}, {5, 5, 5}},
      {"word broken between glyphs", "abcd", 12, {U"ab", U"cd"}, {10, 10}},
      {"line feed after a break", "aaaa\nb", 12, {U"aa", U"aa", U"b"}, {10, 10, 5}},
      {"exactly the width", "ab", 10, {U"ab"}, {10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Layout layout(*cache);
    const auto lines = layout.run(c.text, 10, c.max_width);
    EXPECT_EQ(line_texts(lines), c.lines);
    EXPECT_EQ(widths(lines), c.widths);
  }
  Layout layout(*cache);
  EXPECT_TRUE(layout.run("").empty());
  EXPECT_TRUE(layout.run("\x80\xBF").empty());  // nothing decodes
  EXPECT_TRUE(layout.requests.empty());
}

TEST(TextLayoutTest, ShapedPositionsAreInTextUnits) {
  auto cache = cache_of({test_font("layout.ttf")});
  Layout layout(*cache);
  const auto lines = layout.run("a b", 12);
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(lines[0].glyphs.size(), 3u);
  EXPECT_FLOAT_EQ(lines[0].glyphs[0].x_advance, 6.0f);
  EXPECT_FLOAT_EQ(lines[0].glyphs[1].x_advance, 3.0f);
  EXPECT_FLOAT_EQ(lines[0].width, 15.0f);
  EXPECT_EQ(lines[0].glyphs[0].resource_name, &cache->buckets[0][0][0].resource_name);
}

TEST(TextLayoutTest, ScriptAndFontRuns) {
  // The layout font has ASCII, the Han font the space and two ideographs; the bold Arial
  // face has A, B and C but no space.
  auto cache = cache_of({test_font("layout.ttf"), test_font("han.ttf"), test_font("arial_bold.ttf")});
  const struct {
    const char* name;
    std::string text;
    std::vector<std::u32string> requests;
  } cases[] = {
      // White space stays with the run before it.
      {"two fonts share the text", "ab \xE4\xBD\xA0\xE5\xA5\xBD cd", {U"ab ", U"你好 ", U"cd"}},
      {"common joins the script that follows", "1a", {U"1a"}},
      {"common first, then Han", " \xE4\xBD\xA0", {U" 你"}},
      {"script change", "\xE4\xBD\xA0" "a", {U"你", U"a"}},
      // The combining mark stays in the Latin script run; no font covers it, so the font
      // run before it ends there.
      {"inherited", "a\xCC\x81" "b", {U"a\u0301b", U"\u0301b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Layout layout(*cache);
    layout.run(c.text);
    EXPECT_EQ(layout.requests, c.requests);
  }

  Layout shared(*cache);
  const auto lines = shared.run("ab \xE4\xBD\xA0\xE5\xA5\xBD cd");
  ASSERT_EQ(lines.size(), 1u);
  std::string fonts;
  for (const LineGlyph& g : lines[0].glyphs) fonts += g.font->family == "Qv Han" ? 'H' : 'L';
  EXPECT_EQ(fonts, "LLLHHHLL");
  EXPECT_EQ(line_texts(lines)[0], U"ab 你好 cd");
  // The pre-layout chooser marked both fonts used, with the code points of their lists.
  EXPECT_TRUE(cache->buckets[0][0][0].used && cache->buckets[0][0][1].used);
  EXPECT_TRUE(cache->buckets[0][0][1].used_code_points.contains(U'好'));

  // A font run goes on over white space its font lacks.
  Layout uncovered_space(*cache, [] {
    QvInsertTextTask task;
    task.font_family = "Arial";
    return task;
  }());
  uncovered_space.run("AB C");
  EXPECT_EQ(uncovered_space.requests, (std::vector<std::u32string>{U"AB C"}));
}

TEST(TextLayoutTest, BidiOrderAndShaping) {
  auto cache = cache_of({builtin_font("DejaVuSans.ttf")});
  const struct {
    const char* name;
    std::string text;
    float max_width;
    std::vector<std::u32string> lines;
  } cases[] = {
      {"Hebrew word in a Latin sentence", "ab \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D cd", 1e9f, {U"ab םולש cd"}},
      {"Hebrew with digits", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D 123", 1e9f, {U"123 םולש"}},
      // The first words of a right-to-left paragraph land on the first line, each line
      // ending (on its left) with its space.
      {"right-to-left paragraph", "\xD7\x90\xD7\x91 \xD7\x92\xD7\x93 \xD7\x94\xD7\x95", 25, {U" בא", U" דג", U"וה"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Layout layout(*cache);
    EXPECT_EQ(line_texts(layout.run(c.text, 12, c.max_width)), c.lines);
  }
}

TEST(TextLayoutTest, ArabicShapingAndGlyphTexts) {
  // Seen, lam, alef, meem. DejaVu Sans joins lam and alef into one glyph; Amiri gives them
  // joining forms of their own.
  const struct {
    const char* font;
    bool lam_alef_ligature;
  } cases[] = {{"DejaVuSans.ttf", true}, {"script-Amiri-Regular.ttf", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.font);
    auto cache = cache_of({builtin_font(c.font)});
    const FontSlot& font = cache->buckets[0][0][0];
    Layout layout(*cache);
    const auto lines = layout.run("\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85", 12);
    ASSERT_EQ(lines.size(), 1u);
    const auto& glyphs = lines[0].glyphs;
    ASSERT_GE(glyphs.size(), 2u);
    EXPECT_LE(glyphs.size(), 4u);
    // Right to left: the first letter is drawn rightmost, the last leftmost.
    EXPECT_EQ(font.gid_to_text.at(glyphs.back().glyph_id), (std::vector<uint32_t>{0x0633}));
    EXPECT_EQ(font.gid_to_text.at(glyphs.front().glyph_id), (std::vector<uint32_t>{0x0645}));
    // Contextual forms, not the isolated letters of the character map.
    EXPECT_NE(glyphs.back().glyph_id, FT_Get_Char_Index(font.face.get(), 0x0633));
    // The ligature stands for alef and lam in the order they stand on the page: readers put
    // it into logical order with the rest of the right-to-left run.
    bool ligature = false;
    for (const LineGlyph& g : glyphs)
      ligature |= font.gid_to_text.at(g.glyph_id) == std::vector<uint32_t>{0x0627, 0x0644};
    EXPECT_EQ(ligature, c.lam_alef_ligature);
    if (c.lam_alef_ligature) {
      EXPECT_LT(glyphs.size(), 4u);
    }
  }
}

TEST(TextLayoutTest, GlyphTextsLeftToRight) {
  auto cache = cache_of({builtin_font("DejaVuSans.ttf")});
  const FontSlot& dejavu = cache->buckets[0][0][0];
  Layout layout(*cache);
  const auto lines = layout.run("fix fa", 12);
  ASSERT_EQ(lines.size(), 1u);
  // "fi" is one glyph that shows two characters; the first text seen for a glyph stays.
  EXPECT_EQ(lines[0].glyphs.size(), 5u);
  EXPECT_EQ(dejavu.gid_to_text.at(lines[0].glyphs[0].glyph_id), (std::vector<uint32_t>{'f', 'i'}));
  EXPECT_EQ(dejavu.gid_to_text.at(lines[0].glyphs[1].glyph_id), (std::vector<uint32_t>{'x'}));
  EXPECT_EQ(dejavu.gid_to_text.size(), 5u);  // fi, x, space, f, a
}

// Each glyph of the lines as (its text in the font's glyph texts, or "?" for none) and "*"
// when its cluster's text is given with it.
std::vector<std::u32string> glyph_texts(const std::vector<LayoutLine>& lines) {
  std::vector<std::u32string> out;
  for (const LayoutLine& line : lines) {
    for (const LineGlyph& g : line.glyphs) {
      const auto entry = g.font->gid_to_text.find(g.glyph_id);
      std::u32string text = entry == g.font->gid_to_text.end() ? U"?" : std::u32string(entry->second.begin(),
                                                                                          entry->second.end());
      out.push_back(g.actual_text ? text + U"*" : text);
    }
  }
  return out;
}

TEST(TextLayoutTest, ClusterTextsAreGivenOnce) {
  const struct {
    const char* name;
    std::string text;
    std::vector<std::u32string> glyphs;  // after the recording pass, as the page pass reads them
  } cases[] = {
      // A base and a mark, one glyph each: each stands for its own code point.
      {"combining mark", "q\u0301 quick", {U"q", U"\u0301", U" ", U"q", U"u", U"i", U"c", U"k"}},
      // Composed by shaping into the glyph of "é": that glyph stands for "é"; the other
      // spelling is given with it.
      {"one glyph in two clusters", "\u00E9 e\u0301", {U"\u00E9", U" ", U"\u00E9*"}},
      {"same glyph, the spelled-out cluster first", "e\u0301 \u00E9", {U"e\u0301", U" ", U"e\u0301*"}},
      {"ligature", "office", {U"o", U"ffi", U"c", U"e"}},
      // Nothing in DejaVu Sans draws Ol Chiki: the missing glyph stands for nothing.
      {"missing glyph", "a\u1C5A\u1C5Ab", {U"a", U"?*", U"?*", U"b"}},
      // Right to left, a letter and its points are given together (drawn letter first).
      {"pointed Hebrew", "\u05E9\u05B8\u05C1", {U"\u05E9\u05B8\u05C1*", U"?*", U"?*"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto cache = cache_of({builtin_font("DejaVuSans.ttf")});
    Layout layout(*cache);
    layout.run(c.text);
    EXPECT_EQ(glyph_texts(layout.run(c.text, 10, 1e9f, GlyphTextUse::kRead)), c.glyphs);
  }
}

TEST(TextLayoutTest, LinesNeverBreakInsideACluster) {
  // At size 10 a "q" of DejaVu Sans is 6.3 wide and its mark 0: a box of 8 takes one base,
  // and its mark stays with it; the overflowing space starts a line of its own. A mark
  // after a line feed joins its cluster and goes with it.
  auto cache = cache_of({builtin_font("DejaVuSans.ttf")});
  Layout layout(*cache);
  const auto lines = layout.run("q\u0301q\u0301 q\u0301\n\u0301", 10, 8);
  std::vector<size_t> sizes;
  for (const LayoutLine& line : lines) sizes.push_back(line.glyphs.size());
  EXPECT_EQ(sizes, (std::vector<size_t>{2, 2, 1, 2}));

  // Devanagari "ki" is two spacing glyphs, the vowel sign drawn first: a box narrower than
  // either keeps both on one line.
  auto devanagari = cache_of({builtin_font("script-NotoSansDevanagari-Regular.ttf")});
  Layout ki(*devanagari);
  const auto ki_lines = ki.run("\u0915\u093F\u0915\u093F", 10, 1);
  ASSERT_EQ(ki_lines.size(), 2u);
  for (const LayoutLine& line : ki_lines) {
    ASSERT_EQ(line.glyphs.size(), 2u);
    EXPECT_EQ(line.glyphs[0].cluster, line.glyphs[1].cluster);
    EXPECT_GT(line.width, 1.0f);
  }
}

TEST(TextLayoutTest, Cjk) {
  auto cache = cache_of({builtin_font("script-DroidSansFallbackFull.ttf")});
  Layout layout(*cache);
  const auto lines = layout.run("\xE4\xBD\xA0\xE5\xA5\xBD\xE4\xB8\x96\xE7\x95\x8C", 10);
  EXPECT_EQ(line_texts(lines), (std::vector<std::u32string>{U"你好世界"}));
  EXPECT_FLOAT_EQ(lines.at(0).width, 40.0f);  // full-width ideographs: one em each
}

TEST(TextLayoutTest, MakeLayoutLineReordersByLevel) {
  const int32_t levels[] = {0, 0, 1, 1, 2, 2, 1, 0, 3};
  std::vector<ShapedGlyph> glyphs;
  for (uint32_t i = 0; i < std::size(levels); ++i) {
    ShapedGlyph glyph;
    glyph.glyph_id = i;
    glyph.bidi_level = levels[i];
    glyphs.push_back(glyph);
  }
  const LayoutLine line = MakeLayoutLine(glyphs, 7.5f);
  std::vector<uint32_t> order;
  for (const LineGlyph& g : line.glyphs) order.push_back(g.glyph_id);
  EXPECT_EQ(order, (std::vector<uint32_t>{0, 1, 6, 4, 5, 3, 2, 7, 8}));
  EXPECT_EQ(line.width, 7.5f);
  EXPECT_TRUE(MakeLayoutLine({}, 0).glyphs.empty());
}

TEST(TextLayoutTest, FontChoiceWorkIsBounded) {
  // Ideographs that two fonts share out one by one: each choice would see the rest of the
  // script run, the square of its length in all.
  auto cache = cache_of({test_font("narrow.ttf"), test_font("han.ttf")});
  const size_t count = 6000;
  std::string text;
  for (size_t i = 0; i < count; ++i) text += i % 2 ? "\xE4\xBD\xA0" : "\xE4\xB8\x80";  // U+4F60, U+4E00
  Layout layout(*cache);
  const auto lines = layout.run(text);

  // Within the budget each choice sees the rest of the run; past it, a window.
  ASSERT_GT(layout.requests.size(), 2u);
  EXPECT_EQ(layout.requests[0].size(), count);
  EXPECT_EQ(layout.requests[1].size(), count - 1);
  uint64_t work = 0;
  size_t windows = 0;
  for (const auto& request : layout.requests) {
    if (work > QvExtract::kMinFontChoiceWork) {
      EXPECT_LE(request.size(), QvExtract::kFontChoiceWindow);
      windows += request.size() == QvExtract::kFontChoiceWindow;
    }
    work += request.size();
  }
  EXPECT_GT(windows, 0u);
  EXPECT_LE(work, QvExtract::kMinFontChoiceWork + count + count * QvExtract::kFontChoiceWindow);

  // Everything is still drawn, each glyph by a font that recorded its code point (what
  // its embedded subset will hold).
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(lines[0].glyphs.size(), count);
  for (size_t i = 0; i < count; ++i)
    ASSERT_TRUE(lines[0].glyphs[i].font->used_code_points.contains(i % 2 ? 0x4F60 : 0x4E00)) << i;
}

}  // namespace
}  // namespace Quorvex
