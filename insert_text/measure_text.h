#pragma once

#include <string>

namespace Quorvex {

// Summed advance of the shaped UTF-8 text in the font at `size`, in pixels at 72 dpi;
// 0 when the text or path is empty or the font cannot be loaded or shaped.
float MeasureTextWidth(const std::string& text, const std::string& font_path, float size, bool bold,
                       bool italic);

}  // namespace Quorvex
