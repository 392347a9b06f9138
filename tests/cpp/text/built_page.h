#pragma once
// Extracted pages built by hand, for the output tests: every field where the test wants it.

#include <string>
#include <vector>

#include "engine/text/page_extraction.h"

namespace QvExtract::testing {

// A line of 5-unit wide characters on a 10-unit high band whose bottom is at `y` (user
// space), from x = `x`, in the page's first font (F1 in built_page) size 12.
inline QvTextLine built_line(const std::u32string& text, float x, float y, bool hyphen_joined = false) {
  QvTextLine line;
  line.dir = {1, 0};
  line.hyphen_joined = hyphen_joined;
  for (char32_t cp : text) {
    QvTextChar ch;
    ch.code_point = static_cast<int32_t>(cp);
    ch.size = 12;
    ch.origin = {x, y};
    ch.quad = {x, y + 10, x + 5, y + 10, x, y, x + 5, y};
    x += 5;
    line.chars.push_back(ch);
  }
  line.bbox = {line.chars.empty() ? x : line.chars.front().quad[0], y, x, y + 10};
  return line;
}

inline QvTextBlock built_block(std::vector<QvTextLine> lines) {
  QvTextBlock block;
  block.lines = std::move(lines);
  block.bbox = block.lines.front().bbox;
  for (const QvTextLine& line : block.lines) block.bbox = union_box(block.bbox, line.bbox);
  return block;
}

// A 612 × 792 page without CropBox or /Rotate, whose one font is F1.
inline QvExtractedPage built_page(std::vector<QvTextBlock> blocks) {
  QvExtractedPage page;
  page.page.width = 612;
  page.page.height = 792;
  page.page.blocks = std::move(blocks);
  page.page.fonts = {"F1"};
  page.geometry.media_box = {0, 0, 612, 792};
  page.geometry.crop_box = page.geometry.media_box;
  return page;
}

}  // namespace QvExtract::testing
