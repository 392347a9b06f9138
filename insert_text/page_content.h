#pragma once
// The page workers of text insertion: for each page, the call's fonts are made reachable
// from its resources and its new text content stream is written.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "insert_text/font_cache.h"
#include "insert_text/font_merge.h"
#include "insert_text/insert_tasks.h"
#include "insert_text/old_content.h"
#include "engine/document/affine_matrix.h"

namespace QvExtract {
class QvPdfDocument;
}

namespace Quorvex {

using InsertProgress = std::function<void(int, int)>;
using TextPageList = std::vector<std::pair<int32_t, std::vector<QvInsertTextTask>>>;

// What the page workers of one call share. The maps are the call's own records.
struct TextWorkerShared {
  const TextPageList& page_list;      // ascending page index, pages without tasks included
  std::mutex document_mutex;          // around every object and geometry read
  QvExtract::QvPdfDocument& document;
  const std::string& font_entries;  // "/Name N 0 R " per embedded font
  SharedFontTargets font_targets;   // objects above the pages that took the fonts already
  std::mutex results_mutex;         // guards changed_objects and page_contents
  std::map<int, std::string>& changed_objects;
  const std::map<int32_t, std::vector<FontSlot*>>& page_fonts;  // each task's primary font, or null
  bool fit_spacing;  // single-line tasks too wide are squeezed, not shrunk
  std::map<int32_t, std::vector<uint8_t>>& page_contents;  // deflated
  std::map<int32_t, OldContentState>& old_states;           // what each page's old content leaves open
  std::atomic<int32_t> pages_done{0};
  const InsertProgress& progress;  // may be empty
  int32_t total_pages;
  FontCache& font_cache;  // the fonts chosen and shaped with
};

// Draws the tasks of one entry of page_list; the page workers run it for every entry.
void InsertTextPage(TextWorkerShared& shared, size_t entry);

// Text that fits its box only below this size is refused rather than drawn where nobody
// can read it, in points.
inline constexpr float kMinFittedFontSize = 2.0f;

// Thrown by AppendTaskContent for text that fits its box only below kMinFittedFontSize,
// or squeezed to glyphs narrower than that size.
struct IllegibleText {
  float size;     // the size it would need (squeezed: times the horizontal scale)
  bool squeezed;  // by the fit-spacing method
};

// Appends the content of one task ("BT" ... "ET"), placed through `inverse` (the inverse
// of the page's display matrix), with `primary` as its primary font: its lines as one
// block inside the box, shrunk until they fit; throws IllegibleText when that takes them
// below kMinFittedFontSize. Nothing for an empty or degenerate box, a size not above 0,
// no font or no laid-out line. Takes the cache's shaping lock around each layout.
void AppendTaskContent(std::string& content, const QvInsertTextTask& task, const FontSlot* primary,
                       FontCache& font_cache, const QvExtract::QvMatrix& inverse, bool fit_spacing);

}  // namespace Quorvex
