#pragma once
// The fonts a content stream can select by resource name, a page's or a form's. Fonts of a
// document are built when a stream first selects them, so that a page listing thousands of
// fonts and showing a few pays for those few.

#include <optional>
#include <string>

#include "engine/resources/font_records.h"
#include "engine/resources/page_resources.h"

namespace QvExtract {

class QvPdfDocument;
class QvPageResourceCache;

// The font a graphics state selects, and its size. `entry` is null when no font can be built
// from the object it names.
struct QvStateFontChoice {
  const QvFontEntry* entry = nullptr;
  int font_object = 0;
  float size = 0;
};

class QvFontSource {
 public:
  virtual ~QvFontSource() = default;
  // The font that `name` stands for, kept as long as the source (and the document it reads);
  // null when the resources name none. A plain pointer: finding a font writes nothing that
  // other threads read.
  virtual const QvFontEntry* find(const std::string& name) const = 0;
  // The font the graphics state `state` selects; none when the resources give it no /Font.
  virtual std::optional<QvStateFontChoice> find_state_font(const std::string& /*state*/) const { return std::nullopt; }
};

// The fonts of a font table of `document`, each built when first found; the document must
// outlive the source. Safe to share between threads.
class QvDocumentFonts final : public QvFontSource {
 public:
  QvDocumentFonts(QvPdfDocument& doc, QvFontTable fonts, QvStateFontTable states = {});
  const QvFontEntry* find(const std::string& name) const override;
  std::optional<QvStateFontChoice> find_state_font(const std::string& state) const override;

 private:
  QvPageResourceCache& cache;
  const QvFontTable table;
  const QvStateFontTable state_table;
};

// The fonts of the page at `index`: its font table and the fonts its graphics states select.
QvDocumentFonts page_document_fonts(QvPdfDocument& doc, int index);

}  // namespace QvExtract
