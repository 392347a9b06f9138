#pragma once
// The content rewriter: a page's or a form's content stream read token by token and written
// back operator by operator in the normalised operand form, with every text-showing
// operation turned into a TJ of the glyphs that stay and the displacement of those under a
// zone, so that the kept glyphs keep their positions. Forms the stream draws are rewritten
// into the form-stream map; marked-content sequences that lose glyphs lose their /ActualText,
// /Alt and /E.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/text/form_budget.h"

#include "engine/resources/form_xobject.h"
#include "redaction/glyph_hit_test.h"
#include "redaction/redact_zone.h"

namespace QvExtract {
class QvPdfDocument;
}

namespace quorvex {

// A redaction that cannot be done without leaving text under a zone: a form it cannot enter
// or read lies within reach of a zone, or the page's content cannot be read.
class QvRedactionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The forms a content stream can draw: those its own resources name, then those of the
// streams that drew it.
struct RedactFormScope {
  const QvExtract::QvFormXObjectMap* forms = nullptr;
  bool cut = false;  // `forms` may lack forms that the stream can draw
  const RedactFormScope* parent = nullptr;
  int form_object = 0;  // the form whose content this is; 0 for the page
};

// What one redaction of a page shares between the page's content and the forms it enters.
struct RedactPass {
  QvExtract::QvPdfDocument* doc = nullptr;  // property lists and form streams; may be null
  int page_index = 0;
  std::vector<QvZoneBox> zones;
  // Rewritten forms by object number; a form already present is rewritten further.
  std::map<int, std::vector<uint8_t>>* form_streams = nullptr;

  // Filled as the page is rewritten.
  QvExtract::QvFormBudget form_budget;
  // A form drawn again by the same record under the same matrix is not rewritten again.
  std::set<std::pair<const void*, std::array<uint32_t, 6>>> placements;
  std::unordered_map<int, bool> undecodable_forms;
  std::unordered_map<int, std::string> resources;  // by form object, 0 for the page
};

// The rewritten stream. `depth` is 0 for a page and one more for each form level. Throws
// QvRedactionError as described above.
std::string RewriteContentStream(RedactPass& pass, std::string_view content, const std::array<float, 6>& ctm,
                                 const RedactFontMaps& fonts, const RedactFormScope& scope, int depth);

}  // namespace quorvex
