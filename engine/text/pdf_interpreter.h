#pragma once
// Runs one decoded content stream, a page's or a form's, and hands every shown glyph to the
// text extractor, and every operator and glyph to an observer when one watches. Not a
// renderer: it keeps only what decides where text lands and how it looks (CTM, a
// rectangular clip, the text state, the current font's maps, colours, render mode,
// /ActualText). Paths count only as the boxes that clips become; forms run nested.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/document/form_budget.h"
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
  // Interprets `content` and feeds `extractor`. `forms` (may be null) are the forms that Do
  // can draw, each run with its own maps. A page runs with no initial CTM (identity), depth
  // 0 and its MediaBox as `clip`; the other arguments are what a form inherits from the run
  // that draws it. A form nested deeper than kMaxFormDepth (limits.h) below the page is not
  // run, and the forms of one call share a default QvFormBudget: past it Do draws nothing.
  static void run(const std::vector<uint8_t>& content, QvTextExtractor& extractor, const QvFontUnicodeMap& unicode,
                  const QvFontWidthMap& widths, const QvFontCodeBytesMap& code_bytes,
                  const QvFontCodespaceMap& codespaces, const QvFontMatrixMap& font_matrices,
                  const QvFontVerticalMetricsMap& vertical_metrics, const QvFontW2Map& w2,
                  const QvColorSpaceMap& color_spaces, std::shared_ptr<const QvFormXObjectMap> forms = nullptr,
                  std::optional<std::array<float, 6>> initial_ctm = std::nullopt,
                  int32_t depth = 0, std::optional<Rect> clip = std::nullopt,
                  std::optional<Rect> inherited_clip = std::nullopt, std::optional<uint32_t> fill_rgb = std::nullopt,
                  std::optional<uint32_t> stroke_rgb = std::nullopt,
                  const QvColorSpaceDef* fill_space = nullptr, const QvColorSpaceDef* stroke_space = nullptr,
                  std::optional<int32_t> render_mode = std::nullopt);
};

// A page's content run from the identity CTM at depth 0, clipped to `clip` (the MediaBox),
// for `extractor` and `observer`, either of which may be null. Forms draw from `forms` (may
// be null) while `budget` lasts.
void run_page_content(std::string_view content, QvTextExtractor* extractor, QvContentObserver* observer,
                      const QvRunMaps& maps, const QvFormXObjectMap* forms, std::optional<Rect> clip,
                      QvFormBudget& budget);

}  // namespace QvExtract
