#pragma once
// Groups the positioned code points that the content interpreter shows on one page into
// blocks, lines and characters. One pass, greedy: each character is compared only with the
// state the previous one left and with the last line of the last block, and is appended to
// that line (perhaps after a synthetic space), put on a new line or in a new block, or
// dropped as a duplicate. One extractor serves one page on one thread.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/resources/font_metric_defaults.h"
#include "engine/text/text_limits.h"
#include "engine/text/text_page.h"

namespace QvExtract {

// What the characters of one shown string share: their font (a font_index) and how they
// are drawn. `size` only matters when a glyph's matrix is singular.
struct QvGlyphStyle {
  uint32_t font = 0;
  float size = 0;
  uint32_t color = 0;
  bool bold = false;
  bool italic = false;
  bool serif = false;
  bool monospace = false;
  int32_t wmode = 0;
  float ascender = kDefaultAscender;
  float descender = kDefaultDescender;
};

// Where characters lie along a direction, the code points at either end, and whether they
// hold text that the bidi step orders.
struct QvLineReach {
  float low = INFINITY;
  float high = -INFINITY;
  int32_t low_code_point = 0;
  int32_t high_code_point = 0;
  bool bidi = false;
};

class QvTextExtractor {
 public:
  // Discards the blocks, keeps the size and starts the grouping afresh.
  void begin_page(float width, float height);
  // A new text object begins (BT): a following line may start a block of its own.
  void hint_new_text_obj();

  // The index in the page's font names of `name`, added when new.
  uint32_t font_index(const std::string& name);

  // Places one code point. `advance` is the glyph's advance in unscaled text space; `matrix`
  // its rendering matrix a b c d e f (font size, scaling, rise, text matrix and CTM applied).
  // `rtl` bit 0 marks a right-to-left character (negative values count as 0). `first` is
  // false for the further code points of a glyph that maps to several. A code point of -1,
  // and a glyph whose geometry is not finite, are ignored, and so is everything past
  // kMaxPageTextChars characters.
  void add_char(int32_t code_point, float advance, const std::array<float, 6>& matrix, const QvGlyphStyle& style,
                int32_t rtl, bool first);

  // True once the page holds kMaxPageTextChars characters: nothing more is placed.
  bool full() const { return char_count >= kMaxPageTextChars; }

  // Line and block boxes, lines in reading order with their bidi levels, empty blocks
  // removed; a copy of the page. Called once per page. An extractor about to go away hands
  // its page over instead of copying it (std::move(extractor).finish_page()).
  QvPage finish_page() &;
  QvPage finish_page() &&;

  // The page's plain text: lines joined by "\n" (hyphen-joined lines without their hyphen),
  // blocks by "\n\n".
  std::string get_text(const QvPage& page) const;

 private:
  struct Glyph;
  // `line_beside`: a new line on the baseline of the last one, beside it.
  enum class Placement { join, join_with_space, join_with_space_left, new_line, line_beside, new_block, duplicate };
  struct Decision {
    Placement placement;
    int32_t direction;
  };

  // A glyph's effective size, baseline length and unit direction, which its matrix's linear
  // part, `size` and the writing mode give, and what they were last computed from, compared
  // bit for bit: glyph after glyph shares them.
  struct Shape {
    std::array<float, 5> from{};  // a b c d and size
    bool vertical = false;
    bool known = false;
    float s = 0;
    float len = 0;
    std::array<float, 2> u{};
  };

  std::optional<Glyph> glyph_geometry(const std::array<float, 6>& matrix, float advance, float size, int32_t wmode,
                                      float ascender, float descender);
  static Shape glyph_shape(const std::array<float, 5>& from, bool vertical);
  static std::array<float, 8> glyph_char_quad(const Glyph& glyph);
  bool mark_on_line(const Glyph& glyph, int32_t wmode) const;
  bool is_ruby(const Glyph& glyph, int32_t wmode) const;
  Decision place(const Glyph& glyph, int32_t code_point, int32_t wmode, int32_t rtl) const;
  Decision place_left_to_right(float along, int32_t wmode) const;
  Decision place_two_sided(const Glyph& glyph, float along, int32_t wmode, int32_t rtl) const;
  bool space_fits(int32_t wmode) const;
  void open_block();
  void seal_line();
  bool join_beside(QvTextLine& previous);
  void open_line(const Glyph& glyph, int32_t code_point, int32_t wmode, bool beside);
  void finish_blocks();
  QvTextLine* last_line();

  QvPage page;
  std::vector<QvTextChar> line_chars;  // the last line's characters until it is sealed
  std::vector<QvTextChar> ruby_chars;  // readings set over that line, a line after it when sealed
  std::unordered_map<std::string, uint32_t> font_indexes;  // page.fonts by name
  int32_t last_code_point = 32;
  int32_t last_direction = 0;
  std::array<float, 2> pen{};
  std::array<float, 2> last_start{};
  std::array<float, 2> line_start{};
  // Block and line index of the line that received the last character: always the last
  // line, but indices survive the vectors growing.
  std::optional<std::array<size_t, 2>> last_char_line;
  bool new_text_object = true;
  bool line_starts_with_bullet = false;
  // The current line was opened beside the line before it: `previous_reach` is where that
  // line lies (when known), `previous_line_start` and `previous_starts_with_bullet` its
  // start, brought back when the current line joins it. Only pages that show right-to-left
  // text join such lines.
  bool line_beside = false;
  bool right_to_left_seen = false;
  std::optional<QvLineReach> previous_reach;
  std::array<float, 2> previous_line_start{};
  bool previous_starts_with_bullet = false;
  std::optional<QvLineReach> sealed_reach;  // of the line sealed last, when known
  size_t char_count = 0;  // characters kept, held to kMaxPageTextChars
  Shape shape;  // the last glyph's
};

}  // namespace QvExtract
