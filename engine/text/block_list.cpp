/*
 * Builds a page's block list: each block's box mapped into top-down page space, with the text of
 * its lines. Blocks and lines come either in extraction order or stable-sorted through
 * ordered_by_box with block_list_order_less.
 */
#include "engine/text/block_list.h"

#include <cmath>
#include <cstddef>

#include "engine/text/output_code_point.h"
#include "engine/document/page_space.h"
#include "engine/text/top_down_mapping.h"

namespace QvExtract {
namespace {

constexpr float kBlockListTolerance = 0.01f;

template <class Item>
std::vector<const Item*> in_block_list_order(const std::vector<Item>& items, const QvMatrix& matrix, bool sort) {
  return ordered_by_box(items, matrix, sort, block_list_order_less);
}

// Each line ends with a line feed, the last one included, and line separators inside characters
// become line feeds too.
std::string block_text(const QvTextBlock& block, const QvMatrix& matrix, bool sort) {
  std::string text;
  for (const QvTextLine* line : in_block_list_order(block.lines, matrix, sort)) {
    for (const QvTextChar& ch : line->chars) encode_output_code_point(text, ch.code_point, QvOutputForm::text);
    text += '\n';
  }
  return text;
}

}  // namespace

bool block_list_order_less(const std::array<float, 4>& a, const std::array<float, 4>& b, const QvMatrix& matrix) {
  const std::array<float, 4> ma = map_box(matrix, a);
  const std::array<float, 4> mb = map_box(matrix, b);
  // Index 3 is the mapped bottom edge: bottoms 100.0 and 100.005 differ by less than 0.01, so the
  // left edges decide.
  if (std::fabs(ma[3] - mb[3]) > kBlockListTolerance) return ma[3] > mb[3];
  if (std::fabs(ma[0] - mb[0]) > kBlockListTolerance) return ma[0] < mb[0];
  return ma[1] > mb[1];
}

std::vector<QvBlockListEntry> page_block_list(const QvExtractedPage& page, bool sort) {
  const QvMatrix matrix = top_down_page_matrix(page.geometry);
  const std::vector<QvTextBlock>& blocks = page.page.blocks;
  std::vector<QvBlockListEntry> list;
  list.reserve(blocks.size());
  for (const QvTextBlock* block : in_block_list_order(blocks, matrix, sort)) {
    list.push_back({finite_output(map_box(matrix, block->bbox)), block_text(*block, matrix, sort),
                    static_cast<int>(block - blocks.data()), block->type != 0 ? 1 : 0});
  }
  return list;
}

}  // namespace QvExtract
