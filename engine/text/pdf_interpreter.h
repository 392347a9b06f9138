#pragma once
// Runs one decoded content stream, a page's or a form's, and hands every shown glyph to the
// text extractor, and every operator and glyph to an observer when one watches. Not a
// renderer: it keeps only what decides where text lands and how it looks (CTM, a
// rectangular clip, the text state, the current font's maps, colours, render mode,
// /ActualText). Paths count only as the boxes that clips become; forms run nested.

#include <optional>
#include <string_view>

#include "engine/text/form_budget.h"
#include "engine/document/page_geometry.h"
#include "engine/resources/color_space_def.h"
#include "engine/resources/form_xobject.h"

namespace QvExtract {

class QvContentObserver;
class QvTextExtractor;

// The resources of the stream being run, keyed by resource name without its slash.
struct QvRunMaps {
  const QvFontSource& fonts;
  const QvColorSpaceMap& color_spaces;
};

class QvPdfInterpreter {
 public:
  // Runs a page's `content` from the identity CTM at depth 0, clipped to `clip` (the
  // MediaBox), for `extractor` and `observer`, either of which may be null. Forms draw from
  // `forms` (may be null), each with its own maps, while `budget` lasts; a form nested deeper
  // than kMaxFormDepth (resource_limits.h) below the page is not run.
  static void run(std::string_view content, QvTextExtractor* extractor, QvContentObserver* observer,
                  const QvRunMaps& maps, const QvFormXObjectMap* forms, std::optional<Rect> clip, QvFormBudget& budget);
};

}  // namespace QvExtract
