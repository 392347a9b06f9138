#pragma once
// What a feature that acts on content sees of the interpreter's run: every operator once the
// interpreter has run it, every glyph it shows with where it is drawn, and every form it
// draws or cannot draw. A feature observes the one interpreter instead of reading content
// itself, so that it acts on exactly the glyphs, positions and matrices the text outputs
// read (redaction rewrites streams this way).
//
// Where PDF readers disagree on where a glyph lands, the observer hears every reading: text
// shown outside a text object (which the text outputs leave out, while other readers draw
// it), the text matrices of readers that do not save them with q, and glyphs drawn after
// the nesting of saved states passed its cap (past which this interpreter and readers
// without that cap may place them differently).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/content/content_reader.h"
#include "engine/document/affine_matrix.h"
#include "engine/resources/font_metric_defaults.h"
#include "engine/resources/form_xobject.h"

namespace QvExtract {

// Where text placed at the text position with no advance lands (where /ActualText that no
// glyph took is put).
struct QvTextPosition {
  QvMatrix matrix{};
  std::optional<QvMatrix> unsaved_matrix;  // where readers that keep Tm across Q put it, when elsewhere
  // Where readers that start a form with no rise, scaling or leading of the drawing stream's
  // put it, when elsewhere.
  std::optional<QvMatrix> fresh_matrix;
  float ascender = kDefaultAscender;
  float descender = kDefaultDescender;
  bool uncertain = false;
};

// The run as an observer may query it while an operation is reported.
class QvRunView {
 public:
  virtual QvTextPosition text_position() const = 0;

 protected:
  ~QvRunView() = default;
};

// What of a glyph's advance its stream did not set itself but started with: a form starts
// with the text state of the stream that draws it, at its Do. A stream drawn from places
// with different states advances such glyphs differently at each.
inline constexpr uint8_t kStartFont = 1;  // the font and its size
inline constexpr uint8_t kStartCharSpacing = 2;
inline constexpr uint8_t kStartWordSpacing = 4;
// Rise, horizontal scaling and leading, which some readers do not hand to a form: they draw
// its glyphs as if it started with none (0, 100 and 0).
inline constexpr uint8_t kStartRise = 8;
inline constexpr uint8_t kStartScaling = 16;
inline constexpr uint8_t kStartLeading = 32;
inline constexpr uint8_t kStartAll = 63;

// One glyph of a shown string.
struct QvObservedGlyph {
  const std::vector<uint8_t>* string = nullptr;  // the string operand it belongs to
  size_t offset = 0;                             // its code's bytes in `string`
  size_t length = 0;
  uint32_t code = 0;
  uint32_t cid = 0;     // the CID the font's CMap gives the code (the code itself without one)
  int font_object = 0;  // the font object that draws it, 0 when unknown
  int32_t wmode = 0;
  float font_size = 0;
  float advance = 0;        // its width in text space units; vertically its displacement (w1y)
  float spacing = 0;        // character and word spacing added to its advance, unscaled
  float outline_width = 0;  // vertically: its horizontal width, across which the glyph is drawn
  float ascender = kDefaultAscender;
  float descender = kDefaultDescender;
  QvMatrix matrix{};  // its rendering matrix
  std::optional<QvMatrix> unsaved_matrix;  // where readers that keep Tm across Q draw it, when elsewhere
  // Where readers that start a form with no rise, scaling or leading of the drawing stream's
  // draw it, when elsewhere.
  std::optional<QvMatrix> fresh_matrix;
  bool uncertain = false;  // the saved states passed their cap before it: readers may draw it anywhere
  bool font_missing = false;  // its font is not in the resources read: its widths are guessed
  uint8_t from_start = 0;     // kStartFont, kStartCharSpacing, kStartWordSpacing: what of its advance
                              // came with the stream's start state
  // The name the stream selected its font by, as written; empty when the font came with the
  // stream's start state.
  std::string_view font_resource;
};

// The text state at a Do, which the form starts with; its defaults are the state a page
// starts with.
struct QvTextStateAtDo {
  // The font: its object and the maps that split and measure its codes.
  int font_object = 0;
  const void* widths = nullptr;
  const void* codespace = nullptr;
  int32_t code_bytes = 1;
  int32_t wmode = 0;
  float font_size = 12;
  float char_spacing = 0;
  float word_spacing = 0;
  float horizontal_scaling = 100;
  float leading = 0;
  float rise = 0;
};

// A Do that names a form. `form` is null when no form was found but one may stand under the
// name in resources that were not read.
struct QvFormCall {
  std::string_view name;
  const QvFormXObject* form = nullptr;
  QvMatrix matrix{};  // the form's /Matrix times the CTM
  QvTextStateAtDo text;
};

enum class QvFormSkip { unknown, too_deep, over_budget, recursive };

class QvContentObserver {
 public:
  virtual ~QvContentObserver() = default;
  // An operator the interpreter has run, with its operands; BI carries its whole image.
  virtual void operation(const QvContentOperation& operation, const QvOperandStack& operands,
                         const QvRunView& run) = 0;
  // A glyph of the operator being run, in order.
  virtual void glyph(const QvObservedGlyph& glyph) = 0;
  // A form about to run, its depth and budget checked. True runs `content` (the form's own
  // on entry) observed by `observer`; false leaves the form out.
  virtual bool enter_form(const QvFormCall& call, std::string_view& content, QvContentObserver*& observer) = 0;
  virtual void leave_form(const QvFormCall& call) = 0;
  // A Do that draws nothing although a form may stand behind it.
  virtual void form_skipped(const QvFormCall& call, QvFormSkip why) = 0;
  // The end of the stream, with the run as it stands there.
  virtual void end_of_stream(const QvRunView& run) = 0;
};

}  // namespace QvExtract
