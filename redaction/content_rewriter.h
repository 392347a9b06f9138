#pragma once
// The content rewriter: a page's content stream written back operator by operator as the
// content interpreter runs it, each operation that loses nothing byte for byte as it was
// written. The rewriter observes the interpreter (content_observer.h) and keeps no operator
// semantics of its own: a shown string that loses glyphs becomes a TJ of the glyphs that
// stay and the displacement of those under a zone, so that the kept glyphs keep their
// positions. Forms the stream draws are
// rewritten into the form-stream map; marked-content sequences that lose glyphs lose their
// /ActualText, /Alt and /E.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/text/form_budget.h"
#include "engine/resources/glyph_ink.h"
#include "engine/resources/form_xobject.h"
#include "engine/text/content_observer.h"
#include "engine/text/pdf_interpreter.h"
#include "redaction/redact_zone.h"

namespace QvExtract {
class QvPdfDocument;
}

namespace quorvex {

// A redaction that cannot be done without leaving text under a zone: a form it cannot enter
// or read lies within reach of a zone, text lies where readers disagree too far to tell,
// or the page's content cannot be read.
class QvRedactionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How a form is drawn, as far as the advances that stand for its removed glyphs go: a form
// starts with the text state of the stream that draws it, so a removed glyph whose advance
// took its font, size or spacing from there is made up right only where the form is drawn
// with the same.
struct QvFormDrawings {
  static constexpr uint8_t kFont = 1;
  static constexpr uint8_t kFontSize = 2;
  static constexpr uint8_t kCharSpacing = 4;
  static constexpr uint8_t kWordSpacing = 8;

  std::optional<QvExtract::QvTextStateAtDo> first;  // the state of its first drawing
  uint8_t differing = 0;     // the k* parts in which a later drawing's state differs from it
  uint8_t removed_uses = 0;  // the k* parts of the state that removed glyphs' advances took
  std::string name;          // a name it is drawn by
  int page_index = 0;        // a page whose redaction removed such a glyph

  void add_state(const QvExtract::QvTextStateAtDo& state);
  void merge(const QvFormDrawings& other);
};
using QvFormDrawingMap = std::map<int, QvFormDrawings>;  // by form object number

void merge_form_drawings(QvFormDrawingMap& into, const QvFormDrawingMap& from);
// Throws QvRedactionError for a form whose removed glyphs' advances hold for one of its
// drawings and not for another.
void check_form_drawings(const QvFormDrawingMap& drawings);

// What one redaction of a page shares between the page's content and the forms it enters.
struct RedactPass {
  QvExtract::QvPdfDocument* doc = nullptr;  // property lists and form streams; may be null
  int page_index = 0;
  std::vector<QvZoneBox> zones;
  // Rewritten forms by object number; a form already present is rewritten further.
  std::map<int, std::vector<uint8_t>>* form_streams = nullptr;
  int content_form = 0;  // the page's content stream, where it is also a form XObject
  // A page outside the request, run with no zones: its content is given only where it
  // changes.
  bool changed_forms_only = false;

  // Filled as the page is rewritten.
  QvExtract::QvFormBudget form_budget;
  // A form drawn again by the same record under the same matrix and text state is not
  // rewritten again.
  std::set<std::pair<const void*, std::vector<uint64_t>>> placements;
  // The page's forms as drawn, by object number (the page's own content stream included,
  // where it is a form).
  QvFormDrawingMap form_drawings;
  // Forms by object number whose glyphs a redaction removed: on entry, those other pages
  // took glyphs from; this page's are added.
  std::set<int> forms_losing_glyphs;
  bool page_changed = false;  // the page's own stream lost glyphs or text keys
  std::unordered_map<int, bool> undecodable_forms;
  std::unordered_map<int, std::string> resources;  // by form object, 0 for the page
  QvExtract::QvGlyphInkReaders* inks = nullptr;  // the thread's, for the pages of a request; may be null
};

// The page's content stream rewritten, run with the page's `maps` and `forms` (may be null).
// Throws QvRedactionError as described above.
std::string RewriteContentStream(RedactPass& pass, std::string_view content, const QvExtract::QvRunMaps& maps,
                                 const QvExtract::QvFormXObjectMap* forms);

}  // namespace quorvex
