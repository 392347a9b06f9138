#pragma once
// The fonts a content stream can select by resource name, a page's or a form's. Fonts of a
// document are built when a stream first selects them, so that a page listing thousands of
// fonts and showing a few pays for those few.

#include <memory>
#include <string>

#include "engine/resources/font_records.h"
#include "engine/resources/page_resources.h"

namespace QvExtract {

class QvPdfDocument;
class QvPageResourceCache;

class QvFontSource {
 public:
  virtual ~QvFontSource() = default;
  // The font that `name` stands for; null when the resources name none.
  virtual std::shared_ptr<const QvFontEntry> find(const std::string& name) const = 0;
};

// Fonts given as the per-page maps (resource name to each map's value).
class QvMappedFonts final : public QvFontSource {
 public:
  QvMappedFonts(QvFontUnicodeMap unicode_map, QvFontWidthMap width_map, QvFontCodeBytesMap code_bytes_map,
                QvFontCodespaceMap codespace_map, QvFontMatrixMap matrix_map,
                QvFontVerticalMetricsMap vertical_metrics_map, QvFontW2Map w2_map);
  std::shared_ptr<const QvFontEntry> find(const std::string& name) const override;

 private:
  QvFontUnicodeMap unicode;
  QvFontWidthMap widths;
  QvFontCodeBytesMap code_bytes;
  QvFontCodespaceMap codespaces;
  QvFontMatrixMap matrices;
  QvFontVerticalMetricsMap vertical_metrics;
  QvFontW2Map w2;
};

// The fonts of a font table of `document`, each built when first found; the document must
// outlive the source. Safe to share between threads.
class QvDocumentFonts final : public QvFontSource {
 public:
  QvDocumentFonts(QvPdfDocument& doc, QvFontTable fonts);
  std::shared_ptr<const QvFontEntry> find(const std::string& name) const override;

 private:
  QvPageResourceCache& cache;
  const QvFontTable table;
};

}  // namespace QvExtract
