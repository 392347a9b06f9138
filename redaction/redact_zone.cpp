/*
 * Brings caller zones into user space: infinite coordinates are held at the page's edge, then each
 * zone's corners go through the inverse page matrix, or against the MediaBox when no invertible
 * matrix is given, and the bounding box of the mapped corners is kept.
 */
#include "redaction/redact_zone.h"

#include <algorithm>
#include <cmath>

#include "engine/text/affine_matrix.h"

namespace quorvex {

namespace {

// Finite values and NaN pass unchanged; -inf becomes 0 and +inf becomes page_end.
float within_reach(float value, float page_end) {
  if (!std::isinf(value)) return value;
  return value < 0 ? 0 : page_end;
}

}  // namespace

QvRedactZone_TopDown zone_within_reach(const QvRedactZone_TopDown& zone, float width, float height) {
  return {within_reach(zone.x0, width), within_reach(zone.y0, height), within_reach(zone.x1, width),
          within_reach(zone.y1, height)};
}

QvZoneBox mapped_box(const std::array<float, 6>& m, float x0, float y0, float x1, float y1) {
  const std::array<float, 2> corners[] = {QvExtract::transform_point(m, x0, y0), QvExtract::transform_point(m, x0, y1),
                                          QvExtract::transform_point(m, x1, y0), QvExtract::transform_point(m, x1, y1)};
  // Seeded from the first corner, so the loop only widens the box.
  QvZoneBox box{corners[0][0], corners[0][1], corners[0][0], corners[0][1]};
  for (const auto& [x, y] : corners) {
    box.x0 = std::min(box.x0, x);
    box.y0 = std::min(box.y0, y);
    box.x1 = std::max(box.x1, x);
    box.y1 = std::max(box.y1, y);
  }
  return box;
}

std::vector<QvZoneBox> zones_to_user_space(const std::vector<QvRedactZone_TopDown>& zones,
                                           const std::optional<std::array<float, 6>>& page_matrix,
                                           const QvExtract::QvPageGeometry& geometry) {
  std::vector<QvZoneBox> boxes;
  boxes.reserve(zones.size());
  std::optional<std::array<float, 6>> inverse;
  if (page_matrix) {
    const auto [a, b, c, d, e, f] = *page_matrix;
    const float det = a * d - b * c;
    // Inverse of the affine matrix: for [1 0 0 -1 0 792], det is -1 and the inverse is that same
    // matrix, so top-down y 100 maps to user y 692. A zero det leaves no inverse and takes the
    // MediaBox branch.
    if (det != 0) inverse = std::array<float, 6>{d / det, -b / det, -c / det, a / det, (c * f - d * e) / det,
                                                 (b * e - a * f) / det};
  }
  const QvExtract::Rect& media = geometry.media_box;
  for (const QvRedactZone_TopDown& zone : zones) {
    if (inverse) {
      boxes.push_back(mapped_box(*inverse, zone.x0, zone.y0, zone.x1, zone.y1));
    } else {
      // y flips about the MediaBox top, so y0 and y1 trade places: with MediaBox (0,0)-(612,792),
      // zone (0,0,600,400) becomes (0,392,600,792).
      boxes.push_back({media.x0 + zone.x0, media.y1 - zone.y1, media.x0 + zone.x1, media.y1 - zone.y0});
    }
  }
  return boxes;
}

}  // namespace quorvex
