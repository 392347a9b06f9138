#pragma once

#include <string>

namespace Quorvex {

// Summed advance of the shaped UTF-8 text (up to its first zero byte) in face 0 of the
// font file at `size` points: the advances in font units, scaled to the size, so the width
// is proportional to the size. 0 when the text or path is empty, the size is not above 0
// and at most kMaxMeasureFontSize, or the font cannot be loaded or has no units per em.
// The bold and italic flags have no effect. Takes the insertion cache's shaping lock.
float MeasureTextWidth(const std::string& text, const std::string& font_path, float size, bool bold,
                       bool italic);

}  // namespace Quorvex
