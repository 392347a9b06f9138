#pragma once
// The per-font records that the document caches for the page-resource builders. The
// builders and the types of the neighbouring layers are declared here only as far as
// the document's caches need them.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/document/code_to_unicode_map.h"

namespace QvExtract {

struct QvCodeSpaceRange;
struct QvColorSpaceDef;
struct QvFormXObject;

// Code (or CID) to advance width in text space units. Key -1 holds the default width,
// key -2 marks an italic font.
using QvCodeWidthMap = std::unordered_map<int32_t, float>;

struct QvFontVerticalMetrics {
  float ascender = 0;
  float descender = 0;
  std::string name;  // /BaseFont without its slash and subset tag; empty when absent
  int pdf_flags = 0;
  float weight = 400;
  bool bold = false;
  bool italic = false;
  bool serif = false;
  bool monospace = false;
  int wmode = 0;  // 0 horizontal, 1 vertical
};

// Vertical metrics of one CID, in text space units.
struct QvW2Metrics {
  float w1y = -1.0f;  // vertical displacement
  float vx = 0.5f;    // position vector
  float vy = 0.88f;
};

// What the per-font maps hold for one font object: each value as that map gives it, absent
// (null or none) where that map leaves the font out.
struct QvFontEntry {
  int object_number = 0;  // the font object, 0 when the font was given as maps
  std::shared_ptr<const QvCodeToUnicodeMap> unicode;
  std::shared_ptr<const QvCodeWidthMap> widths;
  std::optional<int> code_bytes;
  std::shared_ptr<const std::vector<QvCodeSpaceRange>> codespace;
  std::optional<std::array<float, 6>> matrix;
  std::optional<QvFontVerticalMetrics> vertical_metrics;
  std::shared_ptr<const std::unordered_map<int, QvW2Metrics>> w2;
};

// Per-font maps of a page or a form, keyed by font resource name.
using QvFontUnicodeMap = std::unordered_map<std::string, std::shared_ptr<const QvCodeToUnicodeMap>>;
using QvFontWidthMap = std::unordered_map<std::string, std::shared_ptr<const QvCodeWidthMap>>;
using QvFontCodeBytesMap = std::unordered_map<std::string, int>;
using QvFontCodespaceMap = std::unordered_map<std::string, std::shared_ptr<const std::vector<QvCodeSpaceRange>>>;
using QvFontMatrixMap = std::unordered_map<std::string, std::array<float, 6>>;
using QvFontVerticalMetricsMap = std::unordered_map<std::string, QvFontVerticalMetrics>;
using QvFontW2Map = std::unordered_map<std::string, std::shared_ptr<const std::unordered_map<int, QvW2Metrics>>>;

}  // namespace QvExtract
