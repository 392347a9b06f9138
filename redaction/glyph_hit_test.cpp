#include "redaction/glyph_hit_test.h"

#include <algorithm>

#include "engine/text/glyph_quad.h"

namespace quorvex {

namespace {

using QvExtract::QvMatrix;

QvZoneBox box_of(const std::array<float, 4>& bounds) { return {bounds[0], bounds[1], bounds[2], bounds[3]}; }

QvZoneBox united(const QvZoneBox& a, const QvZoneBox& b) {
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// The middle 80 % of the box in both directions.
QvZoneBox shrunk(QvZoneBox box) {
  const float dx = (box.x1 - box.x0) / 10;
  const float dy = (box.y1 - box.y0) / 10;
  return {box.x0 + dx, box.y0 + dy, box.x1 - dx, box.y1 - dy};
}

bool glyph_box_meets_zone(const QvExtract::QvObservedGlyph& glyph, const std::optional<QvZoneBox>& ink,
                          const QvMatrix& matrix, const std::vector<QvZoneBox>& zones) {
  QvZoneBox box = box_of(QvExtract::glyph_quad_bounds(
      QvExtract::glyph_quad(matrix, glyph.wmode, glyph.advance, glyph.ascender, glyph.descender)));
  if (glyph.wmode == 1) box = united(box, mapped_box(matrix, 0, glyph.descender, glyph.outline_width, glyph.ascender));
  return meets_any_zone(shrunk(box), zones) ||
         (ink && meets_any_zone(mapped_box(matrix, ink->x0, ink->y0, ink->x1, ink->y1), zones));
}

bool position_meets_zone(const QvExtract::QvTextPosition& position, const QvMatrix& matrix,
                         const std::vector<QvZoneBox>& zones) {
  return meets_any_zone(shrunk(mapped_box(matrix, 0, position.descender, 0, position.ascender)), zones);
}

}  // namespace

bool glyph_meets_zone(const QvExtract::QvObservedGlyph& glyph, const std::optional<QvZoneBox>& ink,
                      const std::vector<QvZoneBox>& zones) {
  return glyph_box_meets_zone(glyph, ink, glyph.matrix, zones) ||
         (glyph.unsaved_matrix && glyph_box_meets_zone(glyph, ink, *glyph.unsaved_matrix, zones)) ||
         (glyph.fresh_matrix && glyph_box_meets_zone(glyph, ink, *glyph.fresh_matrix, zones));
}

bool text_position_meets_zone(const QvExtract::QvTextPosition& position, const std::vector<QvZoneBox>& zones) {
  return position_meets_zone(position, position.matrix, zones) ||
         (position.unsaved_matrix && position_meets_zone(position, *position.unsaved_matrix, zones)) ||
         (position.fresh_matrix && position_meets_zone(position, *position.fresh_matrix, zones));
}

}  // namespace quorvex
