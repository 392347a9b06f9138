#pragma once
// The rectangles a redaction clears: given in the top-down page space, tested in the page's
// user space.

#include <array>
#include <optional>
#include <vector>

#include "engine/document/page_geometry.h"

namespace quorvex {

// One rectangle to clear, in the top-down page space (origin at the top-left corner of the
// visible page, y growing downward), as the caller gave it.
struct QvRedactZone_TopDown {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// An axis-aligned box in user space: minimum x and y, maximum x and y.
struct QvZoneBox {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The zone with each infinite coordinate held at the page's edge on its side (0, or the
// page's `width` or `height`): a zone that runs off to infinity covers the page up to its
// edge, where infinity itself would turn into NaN in the mapping to user space and meet
// nothing.
QvRedactZone_TopDown zone_within_reach(const QvRedactZone_TopDown& zone, float width, float height);

// Each zone mapped into user space: through the inverse of the page matrix (user space to
// top-down space) when it is given and invertible, else against the MediaBox as if the page
// were upright; the bounding box of its four mapped corners.
std::vector<QvZoneBox> zones_to_user_space(const std::vector<QvRedactZone_TopDown>& zones,
                                           const std::optional<std::array<float, 6>>& page_matrix,
                                           const QvExtract::QvPageGeometry& geometry);

// True when the two boxes overlap or touch.
inline bool boxes_meet(const QvZoneBox& a, const QvZoneBox& b) {
  return (a.x1 < b.x1 ? a.x1 : b.x1) >= (a.x0 > b.x0 ? a.x0 : b.x0) &&
         (a.y1 < b.y1 ? a.y1 : b.y1) >= (a.y0 > b.y0 ? a.y0 : b.y0);
}

inline bool meets_any_zone(const QvZoneBox& box, const std::vector<QvZoneBox>& zones) {
  for (const QvZoneBox& zone : zones)
    if (boxes_meet(box, zone)) return true;
  return false;
}

// The bounding box of the rectangle (x0, y0)-(x1, y1) mapped through `m`.
QvZoneBox mapped_box(const std::array<float, 6>& m, float x0, float y0, float x1, float y1);

}  // namespace quorvex
