#pragma once
// The fonts a content stream can select by resource name, a page's or a form's. Fonts of a
// document are built when a stream first selects them, so that a page listing thousands of
// fonts and showing a few pays for those few.

#include <string>

#include "engine/resources/font_records.h"
#include "engine/resources/page_resources.h"

namespace QvExtract {

class QvPdfDocument;
class QvPageResourceCache;

class QvFontSource {
 public:
  virtual ~QvFontSource() = default;
  // The font that `name` stands for, kept as long as the source (and the document it reads);
  // null when the resources name none. A plain pointer: finding a font writes nothing that
  // other threads read.
  virtual const QvFontEntry* find(const std::string& name) const = 0;
};

// The fonts of a font table of `document`, each built when first found; the document must
// outlive the source. Safe to share between threads.
class QvDocumentFonts final : public QvFontSource {
 public:
  QvDocumentFonts(QvPdfDocument& doc, QvFontTable fonts);
  const QvFontEntry* find(const std::string& name) const override;

 private:
  QvPageResourceCache& cache;
  const QvFontTable table;
};

}  // namespace QvExtract
