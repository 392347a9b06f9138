#pragma once
// The tree of the page dictionary and the page JSON: blocks, lines, spans and characters of
// an extracted page, carried into the top-down page space and handed to a visitor in output
// order. Both outputs read this one walk, so they agree on every value.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/text/page_extraction.h"

namespace QvExtract {

struct QvTreeChar {
  int32_t code_point = 0;  // as stored; the text form is the outputs' business
  std::array<float, 2> origin{};
  std::array<float, 4> bbox{};  // the quad mapped as a quad
  int32_t bidi = 0;             // the character's direction value
};

struct QvTreeSpan {
  std::string text;  // the characters in the text form
  std::array<float, 4> bbox{};
  std::array<float, 2> origin{};  // the first character's
  uint32_t font = 0;              // index into the page's `fonts`
  float size = 0;
  float ascender = 0;
  float descender = 0;
  uint32_t color = 0;  // 0xRRGGBB
  int flags = 0;       // span_flags
  int32_t wmode = 0;
  std::vector<QvTreeChar> chars;  // only when asked for
};

struct QvTreeLine {
  std::array<float, 4> bbox{};
  int32_t wmode = 0;
  std::array<float, 2> dir{};  // mapped as a direction
  size_t spans = 0;
};

struct QvTreeBlock {
  int type = 0;  // 1 when the block's type is not 0
  std::array<float, 4> bbox{};
  size_t lines = 0;  // in extraction order, never sorted
};

struct QvTreePage {
  int page_num = 0;
  float width = 0;  // page extent, never negative
  float height = 0;
  std::vector<std::string> fonts;  // output_font_name of each of the page's fonts: UTF-8, "#xx" decoded
  size_t blocks = 0;
};

// Receives the tree depth first: each node before its children, each count of children
// before the first of them. A span and its text live only for the call.
class QvPageTreeVisitor {
 public:
  virtual ~QvPageTreeVisitor() = default;
  virtual void begin_page(const QvTreePage& page) = 0;
  virtual void begin_block(const QvTreeBlock& block) = 0;
  virtual void begin_line(const QvTreeLine& line) = 0;
  virtual void span(const QvTreeSpan& span) = 0;
  virtual void end_line() = 0;
  virtual void end_block() = 0;
  virtual void end_page() = 0;
};

// Every float is the single-precision mapped value, finite. `sort` orders the blocks by
// reading_order_less; lines keep extraction order.
void visit_page_tree(const QvExtractedPage& page, int page_num, bool with_chars, bool sort,
                     QvPageTreeVisitor& visitor);

}  // namespace QvExtract
