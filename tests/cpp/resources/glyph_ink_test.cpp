// Where a font says its glyphs draw: the outline's box from its program, a Type 3 glyph's
// d1 box, else its font's /FontBBox, each in text space units before the font size.

#include "engine/resources/glyph_ink.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/cpp/resources/font_fixtures.h"
#include "tests/cpp/resources/font_page.h"

namespace QvExtract {
namespace {

using testing::FontPage;

// The /FontMatrix scales glyph units by 0.001. /Differences maps codes 97 to 100 to a, b, c and d,
// and d has no entry in /CharProcs. {box} is the slot type3() fills with the /FontBBox numbers.
constexpr const char* kType3 =
    "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [{box}] "
    "/CharProcs << /a 20 0 R /b 21 0 R /c 22 0 R >> /Encoding << /Differences [97 /a /b /c /d] >> >>";

std::string type3(const std::string& box) {
  std::string font = kType3;
  // Replaces the five characters of "{box}" with the caller's text, which may hold any count of
  // numbers or none that parse.
  font.replace(font.find("{box}"), 5, box);
  return font;
}

TEST(GlyphInkTest, Boxes) {
  struct Case {
    const char* name;
    std::string font;
    uint32_t code;
    std::optional<Rect> ink;
  };
  const Case cases[] = {
      {"outline of the embedded program", "<< /Subtype /Type1 /BaseFont /Foo /FontDescriptor << /FontFile3 30 0 R >> >>",
       'A', Rect{0.05f, -0.21f, 0.672f, 0.76f}},
      {"code the program has no glyph for",
       "<< /Subtype /Type1 /BaseFont /Foo /FontDescriptor << /FontFile3 30 0 R >> >>", 'Z', std::nullopt},
      {"no program and no substitute", "<< /Subtype /Type1 /BaseFont /Foo >>", 'A', std::nullopt},
      {"Type 3 glyph box from d1", type3("0 0 1000 1000"), 'a', Rect{0.1f, -1.0f, 0.5f, -0.4f}},
      {"Type 3 d0: the font's box", type3("0 -1000 600 -400"), 'b', Rect{0, -1.0f, 0.6f, -0.4f}},
      {"Type 3 d1 of no area: the font's box", type3("0 -1000 600 -400"), 'c', Rect{0, -1.0f, 0.6f, -0.4f}},
      {"Type 3 code without a procedure: the font's box", type3("0 -1000 600 -400"), 'd', Rect{0, -1.0f, 0.6f, -0.4f}},
      {"Type 3 font box of zeros says nothing", type3("0 0 0 0"), 'b', std::nullopt},
      {"Type 3 font box of three numbers", type3("0 -1000 600"), 'b', std::nullopt},
      {"Type 3 font box not finite", type3("0 -1e999 600 -400"), 'b', std::nullopt},
  };
  for (const Case& c : cases) {
    FontPage page;
    page.obj(10, c.font);
    // All cases load the same streams, so only object 10 differs. 20 to 22 are the a, b and c
    // procedures, and 30 is the CFF program that /FontFile3 refers to.
    page.stream(20, "600 0 100 -1000 500 -400 d1 0 -1000 500 600 re f");
    page.stream(21, "600 0 d0 0 -1000 500 600 re f");
    page.stream(22, "600 0 0 0 0 0 d1 0 -1000 500 600 re f");
    page.stream(30, std::string(reinterpret_cast<const char*>(testing::kDrawnCff), sizeof testing::kDrawnCff),
                "/Subtype /Type1C");
    const auto doc = page.open();
    QvGlyphInkBoxes measured;
    QvGlyphInk ink(*doc, 10, measured);
    const std::optional<Rect> box = ink.box(c.code, c.code);
    // ASSERT ends the whole test on a mismatch, so the dereferences of c.ink below run only when
    // both sides hold a box.
    ASSERT_EQ(box.has_value(), c.ink.has_value()) << c.name;
    if (!box) continue;
    EXPECT_NEAR(box->x0, c.ink->x0, 1e-4) << c.name;
    EXPECT_NEAR(box->y0, c.ink->y0, 1e-4) << c.name;
    EXPECT_NEAR(box->x1, c.ink->x1, 1e-4) << c.name;
    EXPECT_NEAR(box->y1, c.ink->y1, 1e-4) << c.name;
  }
}

// A page of more fonts than a worker keeps open: the oldest readers close, and a font met
// again reads the same box through a reader made anew.
TEST(GlyphInkTest, ReadersOfManyFontsOnOnePage) {
  // 100 fonts each name a different /BaseFont but share program object 9. Each readers.of() call
  // below asks for a reader of a different font object.
  constexpr int kFonts = 100;
  FontPage page;
  const std::string program = "/FontDescriptor << /FontFile3 9 0 R >>";
  for (int i = 0; i < kFonts; ++i) {
    page.obj(10 + i, "<< /Subtype /Type1 /BaseFont /Foo" + std::to_string(i) + " " + program + " >>");
  }
  page.stream(9, std::string(reinterpret_cast<const char*>(testing::kDrawnCff), sizeof testing::kDrawnCff),
              "/Subtype /Type1C");
  const auto doc = page.open();
  QvGlyphInkBoxes measured;
  QvGlyphInkReaders readers(*doc, measured);
  const std::optional<Rect> first = readers.of(10).box('A', 'A');
  ASSERT_TRUE(first.has_value());
  for (int i = 1; i < kFonts; ++i) EXPECT_EQ(readers.of(10 + i).box('A', 'A').has_value(), true) << i;
  // Font 10 was the first reader opened. After 99 others, it is read again, and the box must match
  // the first reading exactly, not just within a tolerance.
  const std::optional<Rect> again = readers.of(10).box('A', 'A');
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->x1, first->x1);
  EXPECT_EQ(readers.of(10).box('B', 'B').has_value(), true);  // measured through the reopened font
  // Closes the page's readers once every read on it is done.
  readers.end_page();
}

}  // namespace
}  // namespace QvExtract
