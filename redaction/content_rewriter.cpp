#include "redaction/content_rewriter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>

#include "engine/content/content_reader.h"
#include "engine/content/inline_image.h"
#include "engine/document/document.h"
#include "engine/document/limits.h"
#include "engine/resources/page_resources.h"
#include "engine/resources/resource_limits.h"
#include "engine/syntax/dict_reader.h"
#include "engine/syntax/lexer.h"
#include "engine/syntax/pdf_number.h"
#include "engine/text/content_observer.h"
#include "redaction/content_operand.h"
#include "redaction/disputed_number.h"
#include "redaction/glyph_hit_test.h"
#include "redaction/property_list.h"

namespace quorvex {

namespace {

using QvExtract::packed_operator;
using QvExtract::QvContentOperand;
using QvExtract::QvContentOperation;
using QvExtract::QvFormCall;
using QvExtract::QvFormSkip;
using QvExtract::QvMatrix;
using QvExtract::QvOperandKind;
using QvExtract::QvOperandStack;
using QvExtract::QvRunView;

using QvExtract::QvTextStateAtDo;

// Where the glyphs of a form drawn by `call` land: its matrix and the text state it starts
// with, bit for bit.
std::vector<uint64_t> placement_key(const QvFormCall& call) {
  const QvTextStateAtDo& t = call.text;
  std::vector<uint64_t> key;
  for (const float v : call.matrix) key.push_back(std::bit_cast<uint32_t>(v));
  for (const float v : {t.font_size, t.char_spacing, t.word_spacing, t.horizontal_scaling, t.leading, t.rise})
    key.push_back(std::bit_cast<uint32_t>(v));
  key.push_back(static_cast<uint64_t>(static_cast<uint32_t>(t.font_object)));
  key.push_back(reinterpret_cast<uintptr_t>(t.widths));
  key.push_back(reinterpret_cast<uintptr_t>(t.codespace));
  key.push_back(static_cast<uint64_t>(static_cast<uint32_t>(t.code_bytes)) << 32 | static_cast<uint32_t>(t.wmode));
  return key;
}

bool same_bits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

// The QvFormDrawings parts in which two states differ.
uint8_t differing_parts(const QvTextStateAtDo& a, const QvTextStateAtDo& b) {
  uint8_t parts = 0;
  if (a.font_object != b.font_object || a.widths != b.widths || a.codespace != b.codespace ||
      a.code_bytes != b.code_bytes || a.wmode != b.wmode)
    parts |= QvFormDrawings::kFont;
  if (!same_bits(a.font_size, b.font_size)) parts |= QvFormDrawings::kFontSize;
  if (!same_bits(a.char_spacing, b.char_spacing)) parts |= QvFormDrawings::kCharSpacing;
  if (!same_bits(a.word_spacing, b.word_spacing)) parts |= QvFormDrawings::kWordSpacing;
  return parts;
}

// The parts of its stream's start state that a glyph's advance took.
uint8_t start_state_uses(const QvExtract::QvObservedGlyph& glyph) {
  uint8_t uses = 0;
  if (glyph.from_start & QvExtract::kStartFont) {
    uses |= QvFormDrawings::kFont;
    // Spacing is made up in units of the font size.
    if (glyph.spacing != 0) uses |= QvFormDrawings::kFontSize;
  }
  if (glyph.from_start & QvExtract::kStartCharSpacing) uses |= QvFormDrawings::kCharSpacing;
  if (glyph.from_start & QvExtract::kStartWordSpacing) uses |= QvFormDrawings::kWordSpacing;
  return uses;
}

// A removed glyph's advance is made up by a TJ number, in thousandths of the font size, up to
// this: past it (at font size 0, or a size tiny beside the spacing) it is made up at size 1.
constexpr float kMaxTjMakeUpThousandths = 1e7f;

// Text that the interpreter reads as one dictionary and nothing else: a property list written
// in its place must end where the old one ended, or what follows it would be read as content.
bool reads_as_one_dictionary(std::string_view text) {
  size_t pos = 0;
  QvContentOperand operand;
  return QvExtract::read_content_operand(text, pos, operand) && operand.kind == QvOperandKind::dictionary &&
         QvExtract::skip_content_space(text, pos) == text.size();
}

// Operators whose numbers, outside a text object too, decide where text lands.
bool places_text(uint32_t code) {
  static constexpr std::string_view kPlacing[] = {"cm", "Tm", "Td", "TD", "T*", "TL", "Tc", "Tw", "Tz", "Ts",
                                                  "Tf", "Tj", "TJ", "'",  "\"", "Do", "BT", "d0", "d1"};
  return std::any_of(std::begin(kPlacing), std::end(kPlacing),
                     [code](std::string_view keyword) { return packed_operator(keyword) == code; });
}

bool last_is(const QvOperandStack& operands, QvOperandKind kind) {
  return operands.size() > 0 && operands.from_top(0).kind == kind;
}

// One glyph the interpreter showed: its code's bytes, whether a zone takes it, and how far
// it moves the pen: in units of the font size, or, where a TJ number at that size cannot say
// it, in text space units at size 1.
struct ShownCode {
  const std::vector<uint8_t>* string = nullptr;
  size_t offset = 0;
  size_t length = 0;
  bool removed = false;
  float step = 0;   // its advance plus its spacing, in units of the font size
  float moved = 0;  // the same at size 1, where `step` cannot say it
  float font_size = 0;
  std::string_view font_resource;  // the name its stream selected the font by
};

// The TJ lines a text-showing operator becomes: its kept codes and adjustments, broken where
// an advance is made up at font size 1.
struct ShownText {
  std::string lines;
  std::string items;  // the TJ line being gathered

  std::string& item() {
    if (!items.empty()) items.push_back(' ');
    return items;
  }
  void end_line() {
    if (items.empty()) return;
    lines.push_back('[');
    lines += items;
    lines += "] TJ\n";
    items.clear();
  }
  // Moves the pen by `moved` text space units at size 1, then selects the font again at its size.
  void move_at_size_one(float moved, std::string_view font, float font_size) {
    end_line();
    lines += "/";
    lines += font;
    lines += " 1 Tf\n[";
    lines += FormatPdfNumber(moved * 1000);
    lines += "] TJ\n/";
    lines += font;
    lines.push_back(' ');
    lines += FormatPdfNumber(font_size);
    lines += " Tf\n";
  }
};

// The property list of a BDC or DP as written: replaced, when it loses its text keys, by
// the operation's operands with an inline copy of the list without them.
struct PropertyOperand {
  QvOperandKind kind = QvOperandKind::number;  // dictionary or name when it has a property list
  std::string_view property;                   // the dictionary text or the name
  std::string before;                          // the operands before it, normalised
  std::string_view keyword;
  size_t written_begin = 0;  // the operation's text in the output
  size_t written_end = 0;
};

// A marked-content sequence still open: its property list, and what decides whether it
// lost glyphs.
struct MarkedSequence {
  PropertyOperand properties;
  size_t removals_at_open = 0;
  size_t forms_at_open = 0;  // where the forms it draws begin in the rewriter's list
};

// Text that replaces a written range once the rewrite is done.
struct Patch {
  size_t begin = 0;
  size_t end = 0;
  std::string text;
};

class ContentRewriter final : public QvExtract::QvContentObserver {
 public:
  // `form_object` is the form whose content this is, 0 for the page; `parent` the rewriter
  // of the stream that drew it.
  ContentRewriter(RedactPass& pass, const ContentRewriter* parent, int form_object)
      : pass_(pass), parent_(parent), form_object_(form_object) {}

  std::string finish();
  // After finish: the stream lost glyphs, its own or its forms', or text keys.
  bool changed() const { return removals_ > 0 || !patches_.empty(); }

  void operation(const QvContentOperation& operation, const QvOperandStack& operands, const QvRunView& run) override;
  void glyph(const QvExtract::QvObservedGlyph& glyph) override;
  bool enter_form(const QvFormCall& call, std::string_view& content, QvContentObserver*& observer) override;
  void leave_form(const QvFormCall& call) override;
  void form_skipped(const QvFormCall& call, QvFormSkip why) override;
  void end_of_stream(const QvRunView& run) override;

 private:
  // An operation that loses nothing stands as it was written.
  void write_as_read(const QvContentOperation& operation) {
    out_ += operation.text;
    out_.push_back('\n');
  }
  // The kept codes and removed displacements of one shown string, appended to its text.
  void append_pieces(ShownText& text, const std::vector<uint8_t>& string);
  void note_removal(const QvExtract::QvObservedGlyph& glyph);
  // Refuses a number that readers read differently where it places text near a zone.
  void check_numbers(const QvContentOperation& operation);
  void write_shown(const QvContentOperation& operation, const QvOperandStack& operands);

  [[noreturn]] void fail(const std::string& what) const;
  bool within_reach(const QvFormCall& call) const;
  std::string form_label(const QvFormCall& call) const;
  bool form_undecodable(const QvExtract::QvFormXObject& form);

  void begin_sequence(const QvContentOperation& operation, const QvOperandStack& operands, bool with_properties);
  void mark_point(const QvContentOperation& operation, const QvOperandStack& operands, const QvRunView& run);
  PropertyOperand write_properties(const QvContentOperation& operation, const QvOperandStack& operands);
  void end_sequence(const QvRunView& run);
  void strip_sequences_drawing_lossy_forms();
  void strip_text_keys(const PropertyOperand& properties, bool placed);
  std::string property_list_text(QvOperandKind kind, std::string_view property);
  const std::string& resources_of(const ContentRewriter& rewriter);
  std::optional<QvZoneBox> ink_of(const QvExtract::QvObservedGlyph& glyph);

  RedactPass& pass_;
  const ContentRewriter* parent_;
  const int form_object_;

  std::string source_;  // the content run, where it is an earlier rewrite of the form
  std::string out_;
  bool in_text_ = false;          // between BT and ET
  std::vector<ShownCode> shown_;  // the glyphs of the operator being run
  size_t next_shown_ = 0;
  std::unique_ptr<ContentRewriter> form_;  // the form being rewritten, while it runs
  std::vector<Patch> patches_;
  std::vector<MarkedSequence> marked_;
  size_t removals_ = 0;  // glyphs removed so far in this stream, in the forms it drew too
  // The forms this stream drew so far, through the forms it drew too: a form loses glyphs
  // for every draw when a later draw removes them.
  std::vector<int> drawn_forms_;  // by object number
  // Sequences that lost nothing themselves but drew forms: their text keys go at the end
  // when one of those forms lost glyphs.
  std::vector<std::pair<MarkedSequence, size_t>> drawing_sequences_;
};

void ContentRewriter::glyph(const QvExtract::QvObservedGlyph& glyph) {
  const bool removed = !pass_.zones.empty() && glyph_meets_zone(glyph, ink_of(glyph), pass_.zones);
  if (glyph.uncertain && !pass_.zones.empty()) {
    fail("the page nests more than " + std::to_string(QvExtract::kMaxGraphicsStateDepth) +
         " saved graphics states, past which readers may draw its text under a redaction zone");
  }
  // Readers that find the font draw the glyph by widths the engine does not know.
  if (glyph.font_missing && !pass_.zones.empty()) {
    fail("text in a font that the page's resources do not give lies within reach of a redaction zone");
  }
  ShownCode code;
  code.string = glyph.string;
  code.offset = glyph.offset;
  code.length = glyph.length;
  code.removed = removed;
  if (removed) {
    // A removed glyph's advance as a TJ adjustment, in units of the font size; where that
    // cannot say it, as a move at size 1.
    const float in_sizes = glyph.font_size != 0 ? glyph.advance + glyph.spacing / glyph.font_size
                                                : std::numeric_limits<float>::infinity();
    if (std::isfinite(in_sizes) && std::fabs(in_sizes) * 1000 <= kMaxTjMakeUpThousandths) {
      code.step = in_sizes;
    } else {
      const float moved = glyph.advance * glyph.font_size + glyph.spacing;
      code.moved = std::isfinite(moved) ? moved : 0;
      code.font_size = glyph.font_size;
      code.font_resource = glyph.font_resource;
      if (code.moved != 0 && code.font_resource.empty()) {
        fail("text at a font size too small to make up the advance of removed glyphs, in a font selected "
             "outside its stream or by a graphics state, lies within reach of a redaction zone");
      }
    }
    note_removal(glyph);
  }
  shown_.push_back(code);
}

// A removed glyph of a form whose advance took the form's start state holds only for drawings
// that start the same.
void ContentRewriter::note_removal(const QvExtract::QvObservedGlyph& glyph) {
  const int stream = form_object_ > 0 ? form_object_ : pass_.content_form;
  const uint8_t uses = start_state_uses(glyph);
  if (stream <= 0 || uses == 0) return;
  QvFormDrawings& drawings = pass_.form_drawings[stream];
  if (drawings.removed_uses == 0) drawings.page_index = pass_.page_index;
  drawings.removed_uses |= uses;
}

void ContentRewriter::append_pieces(ShownText& text, const std::vector<uint8_t>& string) {
  std::vector<uint8_t> kept;
  float pending = 0;
  float pending_moved = 0;
  const ShownCode* last_removed = nullptr;
  const auto flush_kept = [&] {
    if (kept.empty()) return;
    WriteHexString(text.item(), kept);
    kept.clear();
  };
  const auto flush_removed = [&] {
    if (pending != 0) text.item() += FormatPdfNumber(pending * 1000);
    if (pending_moved != 0) text.move_at_size_one(pending_moved, last_removed->font_resource, last_removed->font_size);
    pending = pending_moved = 0;
  };
  for (; next_shown_ < shown_.size() && shown_[next_shown_].string == &string; ++next_shown_) {
    const ShownCode& code = shown_[next_shown_];
    if (code.removed) {
      flush_kept();
      pending -= code.step;
      pending_moved -= code.moved;
      last_removed = &code;
      ++removals_;
    } else {
      flush_removed();
      kept.insert(kept.end(), string.begin() + static_cast<std::ptrdiff_t>(code.offset),
                  string.begin() + static_cast<std::ptrdiff_t>(code.offset + code.length));
    }
  }
  flush_kept();
  flush_removed();
}

// A string that lost glyphs becomes the TJ line of what stays, wherever it stands; the
// apostrophe keeps its T*, the quotation mark its spacing too.
void ContentRewriter::write_shown(const QvContentOperation& operation, const QvOperandStack& operands) {
  if (std::none_of(shown_.begin(), shown_.end(), [](const ShownCode& code) { return code.removed; })) {
    write_as_read(operation);
    return;
  }
  ShownText text;
  if (operation.code == packed_operator("TJ")) {
    for (const QvContentOperand& item : operands.from_top(0).array_items) {
      if (item.kind == QvOperandKind::number) {
        text.item() += FormatPdfNumber(static_cast<float>(item.number));
      } else if (item.kind == QvOperandKind::string) {
        append_pieces(text, item.string_bytes);
      }
    }
  } else {
    append_pieces(text, operands.from_top(0).string_bytes);
  }
  if (operation.code == packed_operator("\"")) {
    out_ += FormatPdfNumber(static_cast<float>(operands.from_top(2).number));
    out_ += " Tw\n";
    out_ += FormatPdfNumber(static_cast<float>(operands.from_top(1).number));
    out_ += " Tc\n";
  }
  if (operation.code == packed_operator("'") || operation.code == packed_operator("\"")) out_ += "T*\n";
  text.end_line();
  out_ += text.lines;
}

void ContentRewriter::operation(const QvContentOperation& operation, const QvOperandStack& operands,
                                const QvRunView& run) {
  const uint32_t code = operation.code;
  check_numbers(operation);
  const bool shows_string = last_is(operands, QvOperandKind::string);
  const bool shows =
      code == packed_operator("TJ") ? last_is(operands, QvOperandKind::array)
      : code == packed_operator("Tj") || code == packed_operator("'") ? shows_string
      : code == packed_operator("\"") ? shows_string && operands.size() >= 3 &&
                                            operands.from_top(2).kind == QvOperandKind::number &&
                                            operands.from_top(1).kind == QvOperandKind::number
                                      : false;
  if (shows) {
    write_shown(operation, operands);
  } else if (code == packed_operator("BI")) {
    // The image stands as read, its end made plain; a line feed keeps what follows from
    // running into its EI.
    out_ += operation.text.substr(0, operation.text.size() - operation.image.size());
    QvExtract::append_closed_inline_image(operation.image, out_);
    out_.push_back('\n');
  } else if (code == packed_operator("BDC")) {
    begin_sequence(operation, operands, true);
  } else if (code == packed_operator("DP")) {
    mark_point(operation, operands, run);
  } else {
    if (code == packed_operator("BMC")) begin_sequence(operation, operands, false);
    if (code == packed_operator("EMC") && !marked_.empty()) end_sequence(run);
    write_as_read(operation);
  }
  shown_.clear();
  next_shown_ = 0;
}

void ContentRewriter::check_numbers(const QvContentOperation& operation) {
  const uint32_t code = operation.code;
  if (code == packed_operator("BT")) in_text_ = true;
  const bool placing = in_text_ || places_text(code);
  if (code == packed_operator("ET")) in_text_ = false;
  if (pass_.zones.empty() || !placing || code == packed_operator("BI")) return;
  const std::optional<std::string_view> token = disputed_number(operation.text);
  if (!token) return;
  constexpr size_t kShownBytes = 32;
  fail("the number \"" + std::string(token->substr(0, kShownBytes)) + "\" of the operator " +
       std::string(operation.keyword.substr(0, kShownBytes)) +
       " places text on a page with a redaction zone, and readers read it differently");
}

void ContentRewriter::fail(const std::string& what) const {
  throw QvRedactionError("page_index " + std::to_string(pass_.page_index) + ": " + what);
}

// Within reach: the form's box, placed, meets a zone; a form without a box may draw anywhere.
bool ContentRewriter::within_reach(const QvFormCall& call) const {
  const auto& box = call.form->bbox;
  return call.form->has_bbox ? meets_any_zone(mapped_box(call.matrix, box[0], box[1], box[2], box[3]), pass_.zones)
                             : !pass_.zones.empty();
}

std::string ContentRewriter::form_label(const QvFormCall& call) const {
  return "form /" + std::string(call.name) + " (object " + std::to_string(call.form->object_number) + ")";
}

bool ContentRewriter::enter_form(const QvFormCall& call, std::string_view& content, QvContentObserver*& observer) {
  const QvExtract::QvFormXObject& form = *call.form;
  drawn_forms_.push_back(form.object_number);
  if (form.object_number > 0) {
    QvFormDrawings& drawings = pass_.form_drawings[form.object_number];
    drawings.add_state(call.text);
    if (drawings.name.empty()) drawings.name = call.name;
  }
  if (!pass_.placements.insert({&form, placement_key(call)}).second) return false;
  // The page's own content drawn inside it: its rewrite stands for the form, and holds only
  // what the page's run removed.
  if (form.object_number > 0 && form.object_number == pass_.content_form) {
    if (within_reach(call)) fail(form_label(call) + " lies within reach of a redaction zone but is the page's own content");
    return false;
  }
  if (form_undecodable(form)) {
    if (within_reach(call)) fail(form_label(call) + " lies within reach of a redaction zone but its stream cannot be decoded");
    return false;
  }
  form_ = std::make_unique<ContentRewriter>(pass_, this, form.object_number);
  const auto rewritten = pass_.form_streams->find(form.object_number);
  if (rewritten != pass_.form_streams->end()) {
    // The run reads its own copy: a rewrite nested inside it may replace entries of the map.
    form_->source_.assign(rewritten->second.begin(), rewritten->second.end());
    content = form_->source_;
  }
  observer = form_.get();
  return true;
}

void ContentRewriter::leave_form(const QvFormCall& call) {
  std::string text = form_->finish();
  removals_ += form_->removals_;
  if (form_->removals_ > 0) pass_.forms_losing_glyphs.insert(call.form->object_number);
  drawn_forms_.insert(drawn_forms_.end(), form_->drawn_forms_.begin(), form_->drawn_forms_.end());
  const bool changed = form_->changed();
  form_.reset();
  // A form that loses nothing stands as it is: its users other than this page see no change.
  if (call.form->object_number > 0 && changed)
    pass_.form_streams->insert_or_assign(call.form->object_number, std::vector<uint8_t>(text.begin(), text.end()));
}

void ContentRewriter::form_skipped(const QvFormCall& call, QvFormSkip why) {
  switch (why) {
    case QvFormSkip::unknown:
      if (!pass_.zones.empty()) {
        fail("form /" + std::string(call.name) +
             " lies within reach of a redaction zone, but the page's resources were not read that far");
      }
      return;
    case QvFormSkip::too_deep:
      if (within_reach(call)) {
        fail(form_label(call) + " lies within reach of a redaction zone but is nested deeper than " +
             std::to_string(QvExtract::kMaxFormDepth) + " forms");
      }
      return;
    case QvFormSkip::over_budget:
      if (within_reach(call)) fail(form_label(call) + " lies within reach of a redaction zone but the page draws too many forms");
      return;
    case QvFormSkip::recursive:
      if (within_reach(call)) fail(form_label(call) + " lies within reach of a redaction zone but draws itself");
      return;
  }
}

// A filtered stream that did not decode: the form's content is then its raw bytes.
bool ContentRewriter::form_undecodable(const QvExtract::QvFormXObject& form) {
  if (!pass_.doc || form.object_number <= 0) return false;
  const auto known = pass_.undecodable_forms.find(form.object_number);
  if (known != pass_.undecodable_forms.end()) return known->second;
  bool undecodable = false;
  const std::string dict = pass_.doc->read_obj_dict(form.object_number);
  // Decoded content of another length than the raw data needs no closer look.
  const size_t value = QvExtract::find_key_value(dict, "/Length", QvExtract::QxKeyRule::kWholeName);
  const int length = value >= dict.size() || QvExtract::qx_ref_id_at(dict, value) > 0
                         ? -1
                         : QvExtract::read_pdf_int(std::string_view(dict).substr(value));
  if (QvExtract::find_key(dict, "/Filter", QvExtract::QxKeyRule::kWholeName) != std::string_view::npos &&
      (length < 0 || static_cast<size_t>(length) == form.content->size())) {
    const QvExtract::QvPdfObject obj = pass_.doc->read_obj(form.object_number);
    undecodable = obj.has_stream && !obj.stream.empty() && obj.stream == *form.content;
  }
  pass_.undecodable_forms.emplace(form.object_number, undecodable);
  return undecodable;
}

// --- Marked content ---------------------------------------------------------------------

// The operation stands as read; where its last operand is a property list, what replaces
// it if the list loses its text keys is kept ready.
PropertyOperand ContentRewriter::write_properties(const QvContentOperation& operation, const QvOperandStack& operands) {
  PropertyOperand properties;
  properties.written_begin = out_.size();
  out_ += operation.text;
  properties.written_end = out_.size();
  out_.push_back('\n');
  const size_t count = operands.size();
  if (count == 0) return properties;
  const QvContentOperand& property = operands.from_top(0);
  if (property.kind != QvOperandKind::dictionary && property.kind != QvOperandKind::name) return properties;
  for (size_t i = 0; i + 1 < count; ++i) WriteContentOperand(properties.before, operands.all()[i]);
  properties.kind = property.kind;
  properties.property = property.kind == QvOperandKind::dictionary ? property.dict_text : property.name;
  properties.keyword = operation.keyword;
  return properties;
}

void ContentRewriter::begin_sequence(const QvContentOperation& operation, const QvOperandStack& operands,
                                     bool with_properties) {
  MarkedSequence sequence;
  sequence.removals_at_open = removals_;
  sequence.forms_at_open = drawn_forms_.size();
  if (with_properties) sequence.properties = write_properties(operation, operands);
  marked_.push_back(sequence);
}

void ContentRewriter::mark_point(const QvContentOperation& operation, const QvOperandStack& operands,
                                 const QvRunView& run) {
  const PropertyOperand properties = write_properties(operation, operands);
  if (properties.kind != QvOperandKind::dictionary && properties.kind != QvOperandKind::name) return;
  // A point's ActualText is placed where the text position is.
  if (!text_position_meets_zone(run.text_position(), pass_.zones)) return;
  strip_text_keys(properties, true);
}

void ContentRewriter::end_sequence(const QvRunView& run) {
  const MarkedSequence sequence = marked_.back();
  marked_.pop_back();
  const QvOperandKind kind = sequence.properties.kind;
  if (kind != QvOperandKind::dictionary && kind != QvOperandKind::name) return;
  if (removals_ > sequence.removals_at_open) {
    strip_text_keys(sequence.properties, false);
  } else if (text_position_meets_zone(run.text_position(), pass_.zones)) {
    // The ActualText no glyph took is placed where the sequence ends.
    strip_text_keys(sequence.properties, true);
  } else if (drawn_forms_.size() > sequence.forms_at_open) {
    drawing_sequences_.emplace_back(sequence, drawn_forms_.size());
  }
}

void ContentRewriter::strip_sequences_drawing_lossy_forms() {
  if (drawing_sequences_.empty()) return;
  const size_t count = drawn_forms_.size();
  // next_lossy[i]: the first form drawn at or after i that lost glyphs.
  std::vector<size_t> next_lossy(count + 1, count);
  for (size_t i = count; i-- > 0;)
    next_lossy[i] = pass_.forms_losing_glyphs.count(drawn_forms_[i]) ? i : next_lossy[i + 1];
  for (const auto& [sequence, forms_end] : drawing_sequences_) {
    if (next_lossy[sequence.forms_at_open] < forms_end) strip_text_keys(sequence.properties, false);
  }
}

// Sequences left open end with the stream, as the text engine ends them.
void ContentRewriter::end_of_stream(const QvRunView& run) {
  while (!marked_.empty()) end_sequence(run);
}

// The operation written at the property list's place is replaced by its operands with an
// inline copy of the list without its text keys; one named through /Properties is written
// inline. `placed` limits this to lists with an /ActualText, the only text that is placed at
// the text position.
void ContentRewriter::strip_text_keys(const PropertyOperand& properties, bool placed) {
  const std::string dict = property_list_text(properties.kind, properties.property);
  if (dict.empty() || (placed && QvExtract::find_key(dict, "/ActualText", QvExtract::QxKeyRule::kWholeName) ==
                                     std::string_view::npos)) {
    return;
  }
  const std::optional<std::string> cleaned = property_list_without_text(dict);
  if (!cleaned) return;
  // Keys taken out of a malformed list can leave it unbalanced: it is then written empty.
  std::string text = properties.before + " " + (reads_as_one_dictionary(*cleaned) ? *cleaned : std::string("<<>>")) +
                     " " + std::string(properties.keyword);
  patches_.push_back({properties.written_begin, properties.written_end, text.substr(1)});
}

std::string ContentRewriter::property_list_text(QvOperandKind kind, std::string_view property) {
  if (kind == QvOperandKind::dictionary) return std::string(property);
  if (!pass_.doc) return {};
  return named_property_list(*pass_.doc, resources_of(*this), std::string(property));
}

// The resources a stream's names are looked up in: a form's own, else those of the stream
// that drew it; the page's for the page.
const std::string& ContentRewriter::resources_of(const ContentRewriter& rewriter) {
  const auto known = pass_.resources.find(rewriter.form_object_);
  if (known != pass_.resources.end()) return known->second;
  std::string resources;
  if (rewriter.form_object_ == 0) {
    resources = QvExtract::find_page_resources(*pass_.doc, pass_.page_index);
  } else {
    resources = form_resources(*pass_.doc, rewriter.form_object_);
    if (resources.empty() && rewriter.parent_) resources = resources_of(*rewriter.parent_);
  }
  return pass_.resources.emplace(rewriter.form_object_, std::move(resources)).first->second;
}

std::optional<QvZoneBox> ContentRewriter::ink_of(const QvExtract::QvObservedGlyph& glyph) {
  if (!pass_.doc || !pass_.inks || glyph.font_object <= 0) return std::nullopt;
  return pass_.inks->of(glyph.font_object).box(glyph.code, glyph.cid);
}

std::string ContentRewriter::finish() {
  strip_sequences_drawing_lossy_forms();
  if (patches_.empty()) return std::move(out_);
  std::sort(patches_.begin(), patches_.end(), [](const Patch& a, const Patch& b) { return a.begin < b.begin; });
  std::string text;
  text.reserve(out_.size());
  size_t at = 0;
  for (const Patch& patch : patches_) {
    text.append(out_, at, patch.begin - at);
    text += patch.text;
    at = patch.end;
  }
  text.append(out_, at, std::string::npos);
  return text;
}

}  // namespace

void QvFormDrawings::add_state(const QvTextStateAtDo& state) {
  if (!first) {
    first = state;
  } else {
    differing |= differing_parts(*first, state);
  }
}

void QvFormDrawings::merge(const QvFormDrawings& other) {
  if (other.first) add_state(*other.first);
  differing |= other.differing;
  if (removed_uses == 0) page_index = other.page_index;
  removed_uses |= other.removed_uses;
  if (name.empty()) name = other.name;
}

void merge_form_drawings(QvFormDrawingMap& into, const QvFormDrawingMap& from) {
  for (const auto& [object_number, drawings] : from) into[object_number].merge(drawings);
}

void check_form_drawings(const QvFormDrawingMap& drawings) {
  for (const auto& [object_number, form] : drawings) {
    if ((form.removed_uses & form.differing) == 0) continue;
    throw QvRedactionError("page_index " + std::to_string(form.page_index) + ": form /" + form.name + " (object " +
                           std::to_string(object_number) +
                           ") lies within reach of a redaction zone but is drawn with different text states, "
                           "under which the glyphs it keeps would move");
  }
}

std::string RewriteContentStream(RedactPass& pass, std::string_view content, const QvExtract::QvRunMaps& maps,
                                 const QvExtract::QvFormXObjectMap* forms) {
  // The page's content stream, where pages draw it as a form, is drawn here from a page's start.
  if (pass.content_form > 0) pass.form_drawings[pass.content_form].add_state({});
  ContentRewriter rewriter(pass, nullptr, 0);
  QvExtract::QvPdfInterpreter::run(content, nullptr, &rewriter, maps, forms, std::nullopt, pass.form_budget);
  std::string text = rewriter.finish();
  pass.page_changed = rewriter.changed();
  check_form_drawings(pass.form_drawings);
  return text;
}

}  // namespace quorvex
