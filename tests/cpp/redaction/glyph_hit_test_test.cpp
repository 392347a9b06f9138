// Whether redaction takes a glyph: its box (the text outputs' quad, shrunk by a tenth on each
// side) or its ink meeting a zone, wherever a reader draws it.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "redaction/glyph_hit_test.h"

namespace quorvex {
namespace {

using QvExtract::QvMatrix;

// A glyph of size 10 at (100, 100), half an em wide, 0.8 em up and 0.2 em down: its box runs
// from (100, 98) to (105, 108), shrunk from (100.5, 99) to (104.5, 107).
constexpr QvMatrix kUpright{10, 0, 0, 10, 100, 100};

QvExtract::QvObservedGlyph glyph_at(const QvMatrix& matrix, int32_t wmode = 0) {
  QvExtract::QvObservedGlyph glyph;
  glyph.wmode = wmode;
  glyph.font_size = 10;
  glyph.advance = wmode == 1 ? -1.0f : 0.5f;
  glyph.outline_width = wmode == 1 ? 0.5f : 0.0f;
  glyph.matrix = matrix;
  return glyph;
}

TEST(GlyphHitTest, BoxInkAndReadings) {
  struct Case {
    const char* name;
    QvExtract::QvObservedGlyph glyph;
    std::optional<QvZoneBox> ink;
    std::vector<QvZoneBox> zones;
    bool hit;
  };
  QvExtract::QvObservedGlyph moved_by_q = glyph_at(kUpright);
  moved_by_q.unsaved_matrix = QvMatrix{10, 0, 0, 10, 300, 500};
  const Case cases[] = {
      {"no zone", glyph_at(kUpright), std::nullopt, {}, false},
      {"zone over the middle", glyph_at(kUpright), std::nullopt, {{102, 102, 103, 103}}, true},
      {"zone around the glyph", glyph_at(kUpright), std::nullopt, {{0, 0, 612, 792}}, true},
      {"zone touching the shrunk box", glyph_at(kUpright), std::nullopt, {{90, 100, 100.5f, 101}}, true},
      {"zone in the outer tenth only", glyph_at(kUpright), std::nullopt, {{90, 100, 100.4f, 101}}, false},
      {"zone above the box", glyph_at(kUpright), std::nullopt, {{100, 107.5f, 105, 120}}, false},
      {"zone far away", glyph_at(kUpright), std::nullopt, {{300, 300, 400, 400}}, false},
      {"second zone hits", glyph_at(kUpright), std::nullopt, {{300, 300, 400, 400}, {101, 101, 102, 102}}, true},
      // Turned a quarter: the glyph runs up from (100, 100), its ascender towards -x.
      {"turned: zone on the turned box", glyph_at({0, 10, -10, 0, 100, 100}), std::nullopt, {{95, 101, 97, 104}}, true},
      {"turned: zone where it would lie upright", glyph_at({0, 10, -10, 0, 100, 100}), std::nullopt,
       {{101, 95, 104, 97}}, false},
      {"skewed: zone on the slanted top", glyph_at({10, 0, 5, 10, 100, 100}), std::nullopt, {{106, 106, 108, 107}},
       true},
      {"where readers keeping Tm across Q draw it", moved_by_q, std::nullopt, {{301, 501, 303, 503}}, true},
      {"neither reading", moved_by_q, std::nullopt, {{200, 200, 210, 210}}, false},
      // Vertical: one em wide to the right of the origin, from one step above down to it;
      // the outline is drawn from the descender to the ascender, below the quad.
      {"vertical: zone on the quad", glyph_at(kUpright, 1), std::nullopt, {{102, 105, 104, 106}}, true},
      {"vertical: zone on the outline below the quad", glyph_at(kUpright, 1), std::nullopt,
       {{102, 99.5f, 104, 100.5f}}, true},
      {"vertical: zone beside both", glyph_at(kUpright, 1), std::nullopt, {{111, 100, 120, 110}}, false},
      // Ink, in units of the font size from the glyph's origin.
      {"ink above a small ascent", glyph_at(kUpright), QvZoneBox{0.05f, 0, 0.45f, 1.5f}, {{101, 112, 104, 114}}, true},
      {"the same zone without ink", glyph_at(kUpright), std::nullopt, {{101, 112, 104, 114}}, false},
      {"ink below the baseline", glyph_at(kUpright), QvZoneBox{0, -1, 0.5f, -0.4f}, {{101, 91, 104, 95}}, true},
      {"ink touching the zone", glyph_at(kUpright), QvZoneBox{0, -1, 0.5f, -0.4f}, {{101, 85, 104, 90}}, true},
      {"ink short of the zone", glyph_at(kUpright), QvZoneBox{0, -1, 0.5f, -0.4f}, {{101, 85, 104, 89.9f}}, false},
      {"ink not shrunk", glyph_at(kUpright), QvZoneBox{0, 0, 0.5f, 0.8f}, {{90, 100, 100.1f, 101}}, true},
      {"ink turned with the glyph", glyph_at({0, 10, -10, 0, 100, 100}), QvZoneBox{0, -1, 0.5f, -0.4f},
       {{105, 101, 109, 104}}, true},
      {"ink where readers keeping Tm across Q draw it", moved_by_q, QvZoneBox{0, -1, 0.5f, -0.4f},
       {{301, 491, 303, 495}}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(glyph_meets_zone(c.glyph, c.ink, c.zones), c.hit) << c.name;
}

TEST(GlyphHitTest, TextPosition) {
  struct Case {
    const char* name;
    QvExtract::QvTextPosition position;
    std::vector<QvZoneBox> zones;
    bool hit;
  };
  QvExtract::QvTextPosition upright;
  upright.matrix = kUpright;  // no width: from (100, 98) to (100, 108), shrunk from y 99 to 107
  QvExtract::QvTextPosition moved_by_q = upright;
  moved_by_q.unsaved_matrix = QvMatrix{10, 0, 0, 10, 300, 500};
  const Case cases[] = {
      {"zone across the position", upright, {{95, 103, 105, 104}}, true},
      {"zone beside it", upright, {{100.5f, 98, 110, 108}}, false},
      {"zone below the shrunk box", upright, {{95, 90, 105, 98.9f}}, false},
      {"where readers keeping Tm across Q put it", moved_by_q, {{295, 503, 305, 504}}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(text_position_meets_zone(c.position, c.zones), c.hit) << c.name;
}

}  // namespace
}  // namespace quorvex
