#pragma once
// Whether PDFium can edit a document's pages without crashing. It crashes inserting pages
// into a page tree past a /Kids entry that is no dictionary (a number, an array, a
// reference to nothing), and regenerating a page's content when the tree holds a leaf
// whose /Type is neither absent nor /Page.

#include <string_view>

#include "pdfium/pdfium_library.h"

namespace quorvex {

// `pdf` is a document as PDFium saves it: true when every /Kids entry of its page tree is
// a reference to a dictionary, each node with /Kids has no /Type but /Pages and each
// leaf no /Type but /Page.
bool page_tree_sound(std::string_view pdf);

// The same for an open document, which is saved to be looked at; false when it cannot be.
bool page_tree_sound(FPDF_DOCUMENT document);

}  // namespace quorvex
