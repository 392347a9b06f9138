#pragma once
// The per-font records that the page-resource caches keep (page_resource_cache.h). The
// types of the neighbouring headers are declared here only as far as the records need them.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/encoding/code_to_unicode_map.h"

namespace QvExtract {

class QvCidCMap;
struct QvCodeSpaceRange;
struct QvColorSpaceDef;
struct QvFormXObject;

// Code (or CID) to advance width in text space units. Key -1 holds the default width,
// key -2 marks an italic font (kDefaultWidthKey and kItalicKey of
// engine/resources/font_metric_defaults.h).
using QvCodeWidthMap = std::unordered_map<int32_t, float>;

// The advances a font program gives a font's codes, each measured when first asked for;
// safe to ask from many threads at once.
class QvMeasuredWidths {
 public:
  virtual ~QvMeasuredWidths() = default;
  // Nothing when the program gives the code no advance.
  virtual std::optional<float> width(int32_t code) const = 0;
  // Every code's advance, into `widths` where it has none.
  virtual void add_all(QvCodeWidthMap& widths) const = 0;
};

// A font's widths (a QvCodeWidthMap in effect): those the font states, else its program's.
class QvFontWidths {
 public:
  explicit QvFontWidths(QvCodeWidthMap stated, std::shared_ptr<const QvMeasuredWidths> measured = nullptr)
      : stated_(std::move(stated)), measured_(std::move(measured)) {}

  std::optional<float> find(int32_t code) const {
    if (const auto it = stated_.find(code); it != stated_.end()) return it->second;
    return measured_ ? measured_->width(code) : std::nullopt;
  }
  // Every code's width, as find gives them.
  QvCodeWidthMap complete() const {
    QvCodeWidthMap widths = stated_;
    if (measured_) measured_->add_all(widths);
    return widths;
  }

 private:
  QvCodeWidthMap stated_;
  std::shared_ptr<const QvMeasuredWidths> measured_;
};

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
  int object_number = 0;  // the font object
  std::shared_ptr<const QvCodeToUnicodeMap> unicode;
  std::shared_ptr<const QvFontWidths> widths;
  std::optional<int> code_bytes;
  std::shared_ptr<const std::vector<QvCodeSpaceRange>> codespace;
  std::optional<std::array<float, 6>> matrix;
  std::optional<QvFontVerticalMetrics> vertical_metrics;
  std::shared_ptr<const std::unordered_map<int, QvW2Metrics>> w2;
  // Codes to CIDs (the widths and W2 metrics are by CID); null where a code is its CID.
  std::shared_ptr<const QvCidCMap> cids;
  // With `cids`: the code points of the CIDs of the font's collection (kept until exit), for
  // the codes `unicode` leaves out.
  const QvCodeToUnicodeMap* cid_unicode = nullptr;
};

// The values that fonts of one shared-font key have in common (engine/resources/
// shared_font_values.h), each set by the first font of the key that builds it.
struct QvSharedFontValues {
  std::optional<std::shared_ptr<const QvCodeToUnicodeMap>> unicode;
  std::optional<std::shared_ptr<const QvFontWidths>> widths;
  std::optional<QvFontVerticalMetrics> vertical_metrics;
};

// Per-font maps of a page or a form, keyed by font resource name.
using QvFontUnicodeMap = std::unordered_map<std::string, std::shared_ptr<const QvCodeToUnicodeMap>>;
using QvFontWidthMap = std::unordered_map<std::string, std::shared_ptr<const QvFontWidths>>;
using QvFontCodeBytesMap = std::unordered_map<std::string, int>;
using QvFontCodespaceMap = std::unordered_map<std::string, std::shared_ptr<const std::vector<QvCodeSpaceRange>>>;
using QvFontMatrixMap = std::unordered_map<std::string, std::array<float, 6>>;
using QvFontVerticalMetricsMap = std::unordered_map<std::string, QvFontVerticalMetrics>;
using QvFontW2Map = std::unordered_map<std::string, std::shared_ptr<const std::unordered_map<int, QvW2Metrics>>>;

}  // namespace QvExtract
