#pragma once
// Runs one decoded content stream, a page's or a form's, and hands every shown glyph to the
// text extractor. Not a renderer: it keeps only what decides where text lands and how it
// looks (CTM, a rectangular clip, the text state, the current font's maps, colours, render
// mode, /ActualText). Paths count only as the boxes that clips become; forms run nested.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/document/font_records.h"
#include "engine/document/page_geometry.h"
#include "engine/encoding/codespace_ranges.h"
#include "engine/resources/color_space_def.h"

namespace QvExtract {

class QvTextExtractor;

// The resource maps a content stream runs with, keyed by resource name without its slash.
using QvFontUnicodeMap = std::unordered_map<std::string, std::shared_ptr<const QvCodeToUnicodeMap>>;
using QvFontWidthMap = std::unordered_map<std::string, std::shared_ptr<const QvCodeWidthMap>>;
using QvFontCodeBytesMap = std::unordered_map<std::string, int>;
using QvFontCodespaceMap = std::unordered_map<std::string, std::shared_ptr<const std::vector<QvCodeSpaceRange>>>;
using QvFontMatrixMap = std::unordered_map<std::string, std::array<float, 6>>;
using QvFontVerticalMetricsMap = std::unordered_map<std::string, QvFontVerticalMetrics>;
using QvFontW2Map = std::unordered_map<std::string, std::shared_ptr<const std::unordered_map<int, QvW2Metrics>>>;
using QvColorSpaceMap = std::unordered_map<std::string, QvColorSpaceDef>;

class QvPdfInterpreter {
 public:
  // Interprets `content` and feeds `extractor`. A page runs with no initial CTM (identity),
  // depth 0 and its MediaBox as `clip`; the other arguments are what a form inherits from
  // the run that draws it. Streams nested more than 32 levels below the page are skipped.
  static void run(const std::vector<uint8_t>& content, QvTextExtractor& extractor, const QvFontUnicodeMap& unicode,
                  const QvFontWidthMap& widths, const QvFontCodeBytesMap& code_bytes,
                  const QvFontCodespaceMap& codespaces, const QvFontMatrixMap& font_matrices,
                  const QvFontVerticalMetricsMap& vertical_metrics, const QvFontW2Map& w2,
                  const QvColorSpaceMap& color_spaces, std::optional<std::array<float, 6>> initial_ctm = std::nullopt,
                  int32_t depth = 0, std::optional<Rect> clip = std::nullopt,
                  std::optional<Rect> inherited_clip = std::nullopt, std::optional<uint32_t> fill_rgb = std::nullopt,
                  std::optional<uint32_t> stroke_rgb = std::nullopt,
                  std::shared_ptr<const QvColorSpaceDef> fill_space = nullptr,
                  std::shared_ptr<const QvColorSpaceDef> stroke_space = nullptr,
                  std::optional<int32_t> render_mode = std::nullopt);
};

}  // namespace QvExtract
