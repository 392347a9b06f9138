#pragma once
// Whether PDFium can insert pages into a document: it crashes walking a page tree with a
// /Kids entry that is no dictionary (a number, an array, a reference to nothing).

#include <string_view>

namespace quorvex {

// `pdf` is the document as PDFium saves it. True when every /Kids entry of its page tree
// is a reference to a dictionary.
bool page_tree_takes_pages(std::string_view pdf);

}  // namespace quorvex
