#include "redaction/redact_zone.h"

#include <cmath>

namespace quorvex {

namespace {

float within_reach(float value, float page_end) {
  if (!std::isinf(value)) return value;
  return value < 0 ? 0 : page_end;
}

}  // namespace

QvRedactZone_TopDown zone_within_reach(const QvRedactZone_TopDown& zone, float width, float height) {
  return {within_reach(zone.x0, width), within_reach(zone.y0, height), within_reach(zone.x1, width),
          within_reach(zone.y1, height)};
}

std::vector<QvZoneBox> zones_to_user_space(const std::vector<QvRedactZone_TopDown>& zones,
                                           const std::optional<std::array<float, 6>>& page_matrix,
                                           const QvExtract::QvPageGeometry& geometry) {
  std::vector<QvZoneBox> boxes;
  boxes.reserve(zones.size());
  const std::optional<std::array<float, 6>> inverse =
      page_matrix ? QvExtract::invert_matrix(*page_matrix) : std::nullopt;
  const QvExtract::Rect& media = geometry.media_box;
  for (const QvRedactZone_TopDown& zone : zones) {
    if (inverse) {
      boxes.push_back(mapped_box(*inverse, zone.x0, zone.y0, zone.x1, zone.y1));
    } else {
      boxes.push_back({media.x0 + zone.x0, media.y1 - zone.y1, media.x0 + zone.x1, media.y1 - zone.y0});
    }
  }
  return boxes;
}

}  // namespace quorvex
