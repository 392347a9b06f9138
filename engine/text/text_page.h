#pragma once
// The text of one extracted page: blocks of lines of characters, in the page's default
// user space (PDF points, y upward), as the text extractor groups them.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/resources/font_metric_defaults.h"

namespace QvExtract {

struct QvTextChar {
  int32_t code_point = 0;  // U+0020 for synthetic spaces
  // 0 left to right; 1 right-to-left character in a run drawn right to left; 3 right-to-left
  // character drawn left to right. After finish_page, in lines holding a strong right-to-left
  // character or an Arabic digit, the bidi embedding level.
  int32_t direction = 0;
  std::array<float, 2> origin{};
  // Upper-left x, y; upper-right x, y; lower-left x, y; lower-right x, y.
  std::array<float, 8> quad{};
  float size = 0;
  uint32_t color = 0;  // 0xRRGGBB
  bool bold = false;
  bool italic = false;
  bool serif = false;
  bool monospace = false;
  uint32_t font = 0;  // index into the page's `fonts`
  float ascender = kDefaultAscender;  // fractions of the size
  float descender = kDefaultDescender;
  bool synthetic = false;  // a space the extractor inserted
};

struct QvTextLine {
  std::array<float, 4> bbox{};  // x0 y0 x1 y1, set by finish_page
  std::array<float, 2> dir{};   // unit baseline direction of the line's first character
  int32_t wmode = 0;            // 0 horizontal, 1 vertical
  // Ended in a hyphen, and the next line goes on with the word: it starts below, in this
  // line's column.
  bool hyphen_joined = false;
  std::vector<QvTextChar> chars;
};

struct QvTextBlock {
  int32_t type = 0;
  std::array<float, 4> bbox{};  // union of its lines' boxes, set by finish_page
  std::vector<QvTextLine> lines;
};

struct QvPage {
  float width = 0;  // the MediaBox size given to begin_page
  float height = 0;
  std::vector<QvTextBlock> blocks;  // in creation order
  // The names of the fonts the characters were shown in, each once: a character refers to
  // its font by index, so that characters cost no allocation of their own.
  std::vector<std::string> fonts;
};

// The bounds (x0, y0, x1, y1) of a quad's four points.
inline std::array<float, 4> quad_bounds(const std::array<float, 8>& quad) {
  std::array<float, 4> box{quad[0], quad[1], quad[0], quad[1]};
  for (size_t i = 2; i < 8; i += 2) {
    box[0] = std::min(box[0], quad[i]);
    box[1] = std::min(box[1], quad[i + 1]);
    box[2] = std::max(box[2], quad[i]);
    box[3] = std::max(box[3], quad[i + 1]);
  }
  return box;
}

// The smallest box holding both boxes.
inline std::array<float, 4> union_box(const std::array<float, 4>& a, const std::array<float, 4>& b) {
  return {std::min(a[0], b[0]), std::min(a[1], b[1]), std::max(a[2], b[2]), std::max(a[3], b[3])};
}

}  // namespace QvExtract
