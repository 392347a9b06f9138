#pragma once
// The streams a page draws: the content streams and form XObjects whose data a reader of
// the page decodes.

#include <vector>

namespace QvExtract {

class QvPdfDocument;

// The page's content streams (in reading order), then every form XObject that its
// resources, and those of the forms it draws, name under /XObject, each once; forms that
// carry no /Resources draw with their parent's. Empty for an index outside the page list.
std::vector<int> page_drawn_streams(QvPdfDocument& doc, int index);

}  // namespace QvExtract
