#pragma once
// The block list of a page: one entry per block with its text, in the top-down page space.

#include <array>
#include <string>
#include <vector>

#include "engine/document/affine_matrix.h"
#include "engine/text/page_extraction.h"

namespace QvExtract {

struct QvBlockListEntry {
  std::array<float, 4> bbox{};  // the block box, top-down
  std::string text;             // each line's characters followed by "\n"
  int block_no = 0;             // position in extraction order, kept when sorted
  int type = 0;                 // 1 when the block's type is not 0
};

// The block list's own order, for a stable sort: the box that reaches lowest first (bottoms
// within 0.01 count as equal), then the leftmost (within 0.01), then the lower top edge.
// Descending, unlike reading_order_less.
bool block_list_order_less(const std::array<float, 4>& a, const std::array<float, 4>& b, const QvMatrix& matrix);

// Blocks in extraction order, or with `sort` blocks and the lines of each block stable-sorted
// by block_list_order_less.
std::vector<QvBlockListEntry> page_block_list(const QvExtractedPage& page, bool sort);

}  // namespace QvExtract
