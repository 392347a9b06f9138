/*
 * Walks an extracted page in output order and maps each box, point and direction into top-down
 * page space with one matrix. Results pass through finite_output. Blocks, lines and spans are
 * handed to a visitor, with spans grouped per line as the walk reaches it and written into a
 * single reused QvTreeSpan.
 */
#include "engine/text/page_tree.h"

#include "engine/text/output_code_point.h"
#include "engine/document/page_space.h"
#include "engine/text/text_span.h"
#include "engine/text/top_down_mapping.h"

namespace QvExtract {
namespace {

std::array<float, 2> map_origin(const QvMatrix& matrix, const std::array<float, 2>& origin) {
  return finite_output(transform_point(matrix, origin[0], origin[1]));
}

// Fills `out`, whose text and characters keep their storage from span to span.
void tree_span(const QvTextSpan& span, const QvMatrix& matrix, bool with_chars, QvTreeSpan& out) {
  out.text.clear();
  for (const QvTextChar& ch : span.chars) encode_output_code_point(out.text, ch.code_point, QvOutputForm::text);
  out.bbox = finite_output(map_box(matrix, span.bbox));
  // Takes the first character's origin, so every grouped span must hold at least one character.
  out.origin = map_origin(matrix, span.chars.front().origin);
  out.font = span.font;
  out.size = span.size;
  out.ascender = span.ascender;
  out.descender = span.descender;
  out.color = span.color;
  out.flags = span_flags(span);
  out.wmode = span.wmode;
  // Cleared even when characters are not wanted, so a span never shows the previous span's
  // characters.
  out.chars.clear();
  if (with_chars) {
    for (const QvTextChar& ch : span.chars) {
      out.chars.push_back({ch.code_point, map_origin(matrix, ch.origin), finite_output(map_quad(matrix, ch.quad)),
                           ch.direction});
    }
  }
}

}  // namespace

void visit_page_tree(const QvExtractedPage& page, int page_num, bool with_chars, bool sort,
                     QvPageTreeVisitor& visitor) {
  const QvMatrix matrix = top_down_page_matrix(page.geometry);
  const std::array<float, 2> extent = [&] {
    const QvPageExtent e = page_extent(page.geometry, matrix);
    // Width and height are clamped to finite values, like every other float the walk hands out.
    return finite_output(std::array<float, 2>{e.width, e.height});
  }();
  const std::vector<const QvTextBlock*> blocks = in_reading_order(page.page.blocks, matrix, sort);
  QvTreePage tree{page_num, extent[0], extent[1], {}, blocks.size()};
  // Each font's output name once, not once per span.
  tree.fonts.reserve(page.page.fonts.size());
  for (const std::string& font : page.page.fonts) tree.fonts.push_back(output_font_name(font));
  visitor.begin_page(tree);
  // A single span object serves the whole page, keeping the capacity of its strings and vectors. A
  // visitor may therefore read it only during span().
  QvTreeSpan out;
  for (const QvTextBlock* block : blocks) {
    // Any nonzero block type becomes 1; for example, 3 gives 1.
    visitor.begin_block({block->type != 0 ? 1 : 0, finite_output(map_box(matrix, block->bbox)), block->lines.size()});
    // Lines keep extraction order even when the blocks were sorted.
    for (const QvTextLine& line : block->lines) {
      const std::vector<QvTextSpan> spans = group_line_spans(line);
      visitor.begin_line(
          {finite_output(map_box(matrix, line.bbox)), line.wmode, finite_output(map_direction(matrix, line.dir)),
           spans.size()});
      for (const QvTextSpan& span : spans) {
        tree_span(span, matrix, with_chars, out);
        visitor.span(out);
      }
      visitor.end_line();
    }
    visitor.end_block();
  }
  visitor.end_page();
}

}  // namespace QvExtract
