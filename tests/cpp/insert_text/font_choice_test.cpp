#include "insert_text/font_choice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_fonts.h"

namespace Quorvex {
namespace {

using test::cache_of;
using test::test_font;
namespace fs = std::filesystem;
using test::where;

using CodePoints = std::vector<uint32_t>;

QvInsertTextTask task_for(const std::string& family, bool bold = false, bool italic = false) {
  QvInsertTextTask task;
  task.font_family = family;
  task.bold = bold;
  task.italic = italic;
  return task;
}

CodePoints ascii(const std::string& text) { return CodePoints(text.begin(), text.end()); }

TEST(FontChoiceTest, FamilyThenCoverage) {
  // Regular Arial covers ABCD, bold Arial ABC, Other Sans ABCDE.
  auto cache = cache_of({test_font("arial.ttf"), test_font("arial_bold.ttf"), test_font("other.ttf")});
  const struct {
    const char* name;
    QvInsertTextTask task;
    std::string text;
    const char* expected;
  } cases[] = {
      {"bold family covers", task_for("Arial", true), "ABC", "1 0 0"},
      // The bold face lacks D: the regular face of the family comes next in bold's order.
      {"family in another style", task_for("Arial", true), "ABCD", "0 0 0"},
      {"subset tag and suffix", task_for("ABCDEF+Arial-BoldMT", true), "ABCD", "0 0 0"},
      // No Arial face has E: the first covering font of any family.
      {"another family covers", task_for("Arial", true), "ABCDE", "0 0 1"},
      {"no family: first covering", task_for(""), "ABC", "0 0 0"},
      {"no family: asked style first", task_for("", true), "ABC", "1 0 0"},
      {"unknown family", task_for("Garamond"), "E", "0 0 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(where(*cache, ChooseFontSlot(*cache, c.task, ascii(c.text))), c.expected);
  }
}

TEST(FontChoiceTest, FamilyMatchesByEqualityAndContainment) {
  auto cache = cache_of({test_font("foo.ttf"), test_font("arial.ttf")});  // keys "foo", "arial"
  const struct {
    const char* key;
    const char* expected;
  } cases[] = {
      {"arial", "0 0 1"},
      {"ari", "0 0 1"},              // the font's key contains the asked one
      {"fo", "0 0 0"},
      {"arialnarrowbold", "0 0 1"},  // the asked key contains the font's (four or more characters)
      {"foobar", "none"},            // "foo" is too short to be contained
      {"helvetica", "none"},
      {"", "none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(where(*cache, FindFamilySlot(*cache, ascii("AB"), false, false, c.key)), c.expected);
    EXPECT_EQ(where(*cache, FindFamilySlotAnyCoverage(*cache, false, false, c.key)), c.expected);
  }
  // Coverage is the other condition of FindFamilySlot.
  EXPECT_EQ(FindFamilySlot(*cache, ascii("AZ"), false, false, "arial"), nullptr);
  EXPECT_EQ(where(*cache, FindFamilySlotAnyCoverage(*cache, false, false, "arial")), "0 0 1");
}

TEST(FontChoiceTest, StyleOrders) {
  test::TempDir dir;
  dir.copy(test_font("foo.ttf"), "Foo-BoldItalic.ttf");
  const std::vector<fs::path> files = {test_font("foo.ttf"), test_font("foo_italic_flag.ttf"),
                                       test_font("foo_bold_flag.ttf"), dir.path() / "Foo-BoldItalic.ttf"};
  const struct {
    bool bold;
    bool italic;
    std::vector<std::string> order;
  } cases[] = {
      {false, false, {"0 0 0", "0 1 0", "1 0 0", "1 1 0"}},
      {false, true, {"0 1 0", "0 0 0", "1 0 0", "1 1 0"}},
      {true, false, {"1 0 0", "0 0 0", "0 1 0", "1 1 0"}},
      {true, true, {"1 1 0", "0 0 0", "0 1 0", "1 0 0"}},
  };
  // The family step and the covering step go through the styles in the same order:
  // remove each chosen bucket's font in turn.
  for (const std::string family : {"Foo", ""}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(family + " " + std::to_string(c.bold) + std::to_string(c.italic));
      auto cache = cache_of(files);
      std::vector<std::string> order;
      for (int step = 0; step < 4; ++step) {
        FontSlot* slot = ChooseFontSlot(*cache, task_for(family, c.bold, c.italic), ascii("AB"));
        order.push_back(where(*cache, slot));
        for (auto& row : cache->buckets)
          for (auto& bucket : row)
            if (!bucket.empty() && &bucket.front() == slot) bucket.pop_back();
        cache->rebuild_coverage_copies();
      }
      EXPECT_EQ(order, c.order);
    }
  }
}

TEST(FontChoiceTest, BestPartialCoverage) {
  // Nobody covers ABCD: Partial One (regular) ABC, Partial Two (bold) ABD, Partial Three
  // (regular) ACD. Each covers three.
  auto cache = cache_of({test_font("partial_regular.ttf"), test_font("partial_bold.ttf"),
                         test_font("partial_regular_too.ttf")});
  const struct {
    const char* name;
    QvInsertTextTask task;
    const char* expected;
  } cases[] = {
      {"asked style wins", task_for("", true), "1 0 0"},
      {"tie: first visited", task_for(""), "0 0 0"},
      {"family equal", task_for("Partial Three"), "0 0 1"},
      {"family contains the key", task_for("Three"), "0 0 1"},
      {"family contained in the key", task_for("Partial Three Bold"), "0 0 1"},
      // A family bonus outweighs the style bonus, but never a covered code point.
      {"family against style", task_for("Partial Three", true), "0 0 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(where(*cache, ChooseFontSlot(*cache, c.task, ascii("ABCD"))), c.expected);
  }
  // More covered code points beat any family and style.
  EXPECT_EQ(where(*cache, ChooseFontSlot(*cache, task_for("Partial Two", true), ascii("ABCCZ"))), "0 0 0");
}

TEST(FontChoiceTest, CoverageScoreIsSixtyFourBit) {
  // Narrow covers 100 of the list, Wide 2,200: 2.2 billion points do not fit 32 bits.
  auto cache = cache_of({test_font("narrow.ttf"), test_font("wide.ttf")});
  CodePoints text;
  for (uint32_t c = 0x4E00; c < 0x4E00 + 2200; ++c) text.push_back(c);
  text.push_back(0x10FFFD);
  EXPECT_EQ(cache->buckets[0][0][1].family, "Wide");
  EXPECT_EQ(where(*cache, ChooseFontSlot(*cache, task_for(""), text)), "0 0 1");
}

TEST(FontChoiceTest, FallbacksWithoutCoverage) {
  auto cache = cache_of({test_font("arial.ttf"), test_font("other.ttf"), test_font("arial_bold.ttf")});
  const CodePoints uncovered = {0x4E00, 0x110000, 0xFFFFFFFF};
  EXPECT_EQ(where(*cache, ChooseFontSlot(*cache, task_for("Other Sans"), uncovered)), "0 0 1");
  EXPECT_EQ(where(*cache, ChooseFontSlot(*cache, task_for("Arial", true), uncovered)), "1 0 0");
  EXPECT_EQ(where(*cache, ChooseFontSlot(*cache, task_for("Garamond", true), uncovered)), "0 0 0");
  EXPECT_EQ(where(*cache, ChooseFontSlot(*cache, task_for(""), uncovered)), "0 0 0");
  EXPECT_EQ(ChooseFontSlot(*cache, task_for("Arial"), CodePoints{}), nullptr);

  // The last resort takes the first non-empty bucket.
  auto bold_only = cache_of({test_font("arial_bold.ttf"), test_font("foo_bold_flag.ttf")});
  EXPECT_EQ(where(*bold_only, ChooseFontSlot(*bold_only, task_for(""), uncovered)), "1 0 0");
  auto symbolic = cache_of({test_font("symbolic.ttf")});  // no Unicode map at all
  EXPECT_EQ(where(*symbolic, ChooseFontSlot(*symbolic, task_for(""), ascii("AB"))), "0 0 0");

  FontCache empty;
  EXPECT_EQ(ChooseFontSlot(empty, task_for("Arial"), ascii("A")), nullptr);
}

TEST(FontChoiceTest, ChoosersRecordOnlyInThePreLayoutPass) {
  auto cache = cache_of({test_font("arial.ttf"), test_font("other.ttf")});
  const QvInsertTextTask task = task_for("Arial");
  FontSlot& arial = cache->buckets[0][0][0];
  FontSlot& other = cache->buckets[0][0][1];

  const PageFontChooser page(*cache, task);
  EXPECT_EQ(page(ascii("AB")), &arial);
  EXPECT_FALSE(arial.used);
  EXPECT_TRUE(arial.used_code_points.empty());

  const RecordingFontChooser recording(*cache, task);
  EXPECT_EQ(recording(ascii("ABA")), &arial);
  EXPECT_EQ(recording(ascii("E")), &other);
  EXPECT_TRUE(arial.used && other.used);
  EXPECT_EQ(arial.used_code_points, (std::unordered_set<uint32_t>{'A', 'B'}));
  EXPECT_EQ(other.used_code_points, (std::unordered_set<uint32_t>{'E'}));
  EXPECT_EQ(recording(CodePoints{}), nullptr);
}

}  // namespace
}  // namespace Quorvex
