#include "redaction/content_rewriter.h"

#include <algorithm>
#include <bit>

#include "engine/document/document.h"
#include "engine/document/lexer.h"
#include "engine/document/limits.h"
#include "engine/resources/key_values.h"
#include "engine/resources/page_resources.h"
#include "engine/text/affine_matrix.h"
#include "redaction/content_operand.h"
#include "redaction/property_list.h"

namespace quorvex {

namespace {

using QvExtract::multiply_matrix;
using QvExtract::QvMatrix;

// Up to four keyword bytes in one word, for dispatch.
constexpr uint32_t pack(std::string_view keyword) {
  if (keyword.empty() || keyword.size() > 4) return 0;
  uint32_t word = 0;
  for (const char c : keyword) word = word << 8 | static_cast<unsigned char>(c);
  return word;
}

bool is_operand_space(unsigned char c) { return QvExtract::qx_is_operand_space(c); }
bool ends_keyword(unsigned char c) { return is_operand_space(c) || QvExtract::is_pdf_delimiter(c); }

// An EI that ends inline image data, where the text engine finds it: after white space or
// NUL, before white space, a delimiter or the end. The rewriter copies the image up to the
// same place the text engine resumes reading, so that nothing it reads as content is copied
// unread (and no image data is rewritten as content where it reads on).
bool ends_image_data(std::string_view data, size_t at) {
  if (at == 0 || !QvExtract::qx_is_content_space(static_cast<unsigned char>(data[at - 1]))) return false;
  const size_t after = at + 2;
  return after >= data.size() || QvExtract::qx_is_content_space(static_cast<unsigned char>(data[after])) ||
         QvExtract::is_pdf_delimiter(static_cast<unsigned char>(data[after]));
}

// The end of the inline image whose BI ends at `pos`: just past its EI, or the end of the
// data when there is no ID or no EI.
size_t inline_image_end(std::string_view data, size_t pos) {
  const size_t end = data.size();
  while (true) {
    pos = skip_space_and_comments(data, pos, end);
    if (pos >= end) return end;
    if (data.compare(pos, 2, "ID") == 0 &&
        (pos == 0 || ends_keyword(static_cast<unsigned char>(data[pos - 1]))) &&
        (pos + 2 >= end || ends_keyword(static_cast<unsigned char>(data[pos + 2])))) {
      pos += 2;
      break;
    }
    RedactToken token;
    pos = std::max(NextContentToken(data, pos, end, token), pos + 1);
  }
  if (pos < end && is_operand_space(static_cast<unsigned char>(data[pos]))) {
    pos += data.compare(pos, 2, "\r\n") == 0 ? 2 : 1;
  }
  if (pos + 1 >= end) return end;
  for (size_t at = data.find("EI", pos); at != std::string_view::npos; at = data.find("EI", at + 1)) {
    if (ends_image_data(data, at)) return at + 2;
  }
  return end;
}

std::array<uint32_t, 6> matrix_bits(const QvMatrix& m) {
  std::array<uint32_t, 6> bits{};
  for (size_t i = 0; i < 6; ++i) bits[i] = std::bit_cast<uint32_t>(m[i]);
  return bits;
}

QvMatrix translation(float tx, float ty) { return {1, 0, 0, 1, tx, ty}; }

// The text of a piece list: hexadecimal strings and numbers separated by spaces.
void append_pieces(std::string& text, const std::vector<TJPiece>& pieces) {
  for (const TJPiece& piece : pieces) {
    if (!text.empty()) text.push_back(' ');
    if (piece.kind == TJPiece::kBytes) {
      WriteHexString(text, piece.bytes);
    } else {
      text += FormatPdfNumber(piece.number);
    }
  }
}

// A marked-content sequence still open: where its property list was written, and what
// decides whether it lost glyphs.
struct MarkedSequence {
  int32_t property_kind = RedactToken::kNone;  // kDictionary, kName, or kNone
  std::string property;                        // the dictionary text or the name
  size_t written_begin = 0;
  size_t written_end = 0;
  size_t removals_at_open = 0;
  bool touched = false;
};

// Text that replaces a written range once the rewrite is done.
struct Patch {
  size_t begin = 0;
  size_t end = 0;
  std::string text;
};

class ContentRewriter {
 public:
  ContentRewriter(RedactPass& pass, std::string_view content, const QvMatrix& ctm, const RedactFontMaps& fonts,
                  const RedactFormScope& scope, int depth)
      : pass_(pass), content_(content), fonts_(fonts), scope_(scope), depth_(depth) {
    state_.ctm = ctm;
  }

  std::string run();

 private:
  const RedactToken* last() const { return operands_.empty() ? nullptr : &operands_.back(); }
  bool last_is(int32_t kind) const { return !operands_.empty() && operands_.back().kind == kind; }
  // The last `n` operands as numbers, when there are that many and all are numbers.
  bool last_numbers(size_t n, float* values) const;
  void push_operand(RedactToken&& token);

  void write_operands() {
    for (const RedactToken& operand : operands_) WriteContentOperand(out_, operand);
  }
  void write_operation(std::string_view keyword) {
    write_operands();
    out_.push_back(' ');
    out_ += keyword;
    out_.push_back('\n');
  }
  void write_tj_line(const std::string& text) {
    out_.push_back('[');
    out_ += text;
    out_ += "] TJ\n";
  }

  void execute(std::string_view keyword);
  void next_line();
  std::vector<TJPiece> rewrite_string(const std::vector<uint8_t>& bytes);
  void show_tj(std::string_view keyword);
  void show_tj_array(std::string_view keyword);
  void show_next_line(std::string_view keyword);
  void show_with_spacing(std::string_view keyword);
  void draw_form(std::string_view keyword);
  void enter_form(const std::string& name, const QvExtract::QvFormXObject& form);
  [[noreturn]] void fail(const std::string& what) const;
  bool form_undecodable(const QvExtract::QvFormXObject& form);

  void begin_sequence(bool with_properties);
  void mark_point();
  void end_sequence();
  void touch_at_text_position();
  std::string property_list_text(int32_t kind, const std::string& property);
  void strip_text_keys(int32_t kind, const std::string& property, size_t begin, size_t end, bool placed);
  const std::string& resources_of(const RedactFormScope& scope);
  std::string assemble();

  RedactPass& pass_;
  std::string_view content_;
  const RedactFontMaps& fonts_;
  const RedactFormScope& scope_;
  const int depth_;

  RedactTextState state_;
  std::vector<RedactTextState> saved_;
  size_t ignored_saves_ = 0;  // q past the cap, each waiting for its Q
  std::vector<RedactToken> operands_;
  std::string out_;
  std::vector<Patch> patches_;
  std::vector<MarkedSequence> marked_;
  size_t removals_ = 0;  // glyphs removed so far in this stream
};

bool ContentRewriter::last_numbers(size_t n, float* values) const {
  if (operands_.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    const RedactToken& token = operands_[operands_.size() - n + i];
    if (token.kind != RedactToken::kNumber) return false;
    values[i] = static_cast<float>(token.number);
  }
  return true;
}

void ContentRewriter::push_operand(RedactToken&& token) {
  // A run of operands that no operator reads keeps only its last ones.
  if (operands_.size() >= QvExtract::kMaxContentOperands) operands_.erase(operands_.begin());
  operands_.push_back(std::move(token));
}

std::string ContentRewriter::run() {
  const size_t end = content_.size();
  size_t pos = 0;
  size_t token_end = 0;  // where the last token ended: an inline image is copied from there
  RedactToken token;
  while (pos < end) {
    const size_t next = NextContentToken(content_, pos, end, token);
    if (next <= pos) break;
    pos = next;
    if (token.kind == RedactToken::kKeyword) {
      if (token.keyword == "BI") {
        pos = inline_image_end(content_, pos);
        out_.append(content_.substr(token_end, pos - token_end));
      } else {
        execute(token.keyword);
      }
      operands_.clear();
    } else if (token.kind != RedactToken::kNone) {
      push_operand(std::move(token));
    }
    token_end = pos;
  }
  // Sequences left open end with the stream, as the text engine ends them.
  while (!marked_.empty()) end_sequence();
  return assemble();
}

void ContentRewriter::execute(std::string_view keyword) {
  float v[6];
  switch (pack(keyword)) {
    case pack("q"):
      if (saved_.size() < QvExtract::kMaxGraphicsStateDepth) {
        saved_.push_back(state_);
      } else {
        ++ignored_saves_;
      }
      break;
    case pack("Q"):
      if (ignored_saves_ > 0) {
        --ignored_saves_;
      } else if (!saved_.empty()) {
        state_ = std::move(saved_.back());
        saved_.pop_back();
      }
      break;
    case pack("cm"):
      if (last_numbers(6, v)) state_.ctm = multiply_matrix({v[0], v[1], v[2], v[3], v[4], v[5]}, state_.ctm);
      break;
    case pack("BT"):
      state_.tm = state_.tlm = QvExtract::kIdentityMatrix;
      state_.in_text = true;
      out_ += "BT\n";
      return;
    case pack("ET"):
      state_.in_text = false;
      out_ += "ET\n";
      return;
    case pack("Tf"):
      if (operands_.size() >= 2) {
        const RedactToken& size = operands_.back();
        const RedactToken& font = operands_[operands_.size() - 2];
        if (size.kind == RedactToken::kNumber) state_.font_size = static_cast<float>(size.number);
        if (font.kind == RedactToken::kName) {
          state_.font = font.name;
          state_.font_metrics = select_font(fonts_, font.name);
        }
      }
      break;
    case pack("Tm"):
      if (last_numbers(6, v)) state_.tm = state_.tlm = {v[0], v[1], v[2], v[3], v[4], v[5]};
      break;
    case pack("Td"):
    case pack("TD"):
      if (last_numbers(2, v)) {
        if (keyword == "TD") state_.leading = -v[1];
        state_.tlm = multiply_matrix(translation(v[0], v[1]), state_.tlm);
        state_.tm = state_.tlm;
      }
      break;
    case pack("T*"):
      next_line();
      out_ += "T*\n";
      return;
    case pack("TL"):
      if (last_numbers(1, v)) state_.leading = v[0];
      break;
    case pack("Tc"):
      if (last_numbers(1, v)) state_.char_spacing = v[0];
      break;
    case pack("Tw"):
      if (last_numbers(1, v)) state_.word_spacing = v[0];
      break;
    case pack("Tz"):
      if (last_numbers(1, v)) state_.horizontal_scaling = v[0];
      break;
    case pack("Ts"):
      if (last_numbers(1, v)) state_.rise = v[0];
      break;
    case pack("Tj"):
      return show_tj(keyword);
    case pack("TJ"):
      return show_tj_array(keyword);
    case pack("'"):
      return show_next_line(keyword);
    case pack("\""):
      return show_with_spacing(keyword);
    case pack("Do"):
      return draw_form(keyword);
    case pack("BMC"):
      begin_sequence(false);
      break;
    case pack("BDC"):
      begin_sequence(true);
      break;
    case pack("DP"):
      mark_point();
      break;
    case pack("EMC"):
      if (!marked_.empty()) end_sequence();
      break;
    default:
      break;
  }
  // BDC and DP wrote their operands themselves.
  if (keyword == "BDC" || keyword == "DP") {
    out_.push_back(' ');
    out_ += keyword;
    out_.push_back('\n');
    return;
  }
  write_operation(keyword);
}

void ContentRewriter::next_line() {
  state_.tlm = multiply_matrix(translation(0, -state_.leading), state_.tlm);
  state_.tm = state_.tlm;
}

std::vector<TJPiece> ContentRewriter::rewrite_string(const std::vector<uint8_t>& bytes) {
  QvGlyphSplit split = SplitAndTestGlyphs(bytes, state_, pass_.zones);
  removals_ += split.removed;
  return std::move(split.pieces);
}

void ContentRewriter::show_tj(std::string_view keyword) {
  if (!state_.in_text || !last_is(RedactToken::kString)) return write_operation(keyword);
  std::string text;
  append_pieces(text, rewrite_string(last()->bytes));
  if (!text.empty()) write_tj_line(text);
}

void ContentRewriter::show_tj_array(std::string_view keyword) {
  if (!state_.in_text || !last_is(RedactToken::kArray)) return write_operation(keyword);
  std::string text;
  for (const RedactToken& item : last()->items) {
    if (item.kind == RedactToken::kNumber) {
      const float adjustment = static_cast<float>(item.number);
      apply_tj_adjustment(state_, adjustment);
      if (!text.empty()) text.push_back(' ');
      text += FormatPdfNumber(adjustment);
    } else if (item.kind == RedactToken::kString) {
      append_pieces(text, rewrite_string(item.bytes));
    }
  }
  if (!text.empty()) write_tj_line(text);
}

// The apostrophe: T*, then the string. The displacement of removed glyphs is written as Tj
// writes it, so that what follows stays in place.
void ContentRewriter::show_next_line(std::string_view keyword) {
  next_line();
  if (!state_.in_text || !last_is(RedactToken::kString)) return write_operation(keyword);
  std::string text;
  append_pieces(text, rewrite_string(last()->bytes));
  out_ += "T*\n";
  if (!text.empty()) write_tj_line(text);
}

// The quotation mark: word and character spacing, T*, then the string, written as Tw, Tc,
// T* and the TJ line.
void ContentRewriter::show_with_spacing(std::string_view keyword) {
  if (operands_.size() < 3) return write_operation(keyword);
  const RedactToken& tw = operands_[operands_.size() - 3];
  const RedactToken& tc = operands_[operands_.size() - 2];
  const float word = tw.kind == RedactToken::kNumber ? static_cast<float>(tw.number) : 0;
  const float character = tc.kind == RedactToken::kNumber ? static_cast<float>(tc.number) : 0;
  if (tw.kind == RedactToken::kNumber) state_.word_spacing = word;
  if (tc.kind == RedactToken::kNumber) state_.char_spacing = character;
  next_line();
  if (!state_.in_text || !last_is(RedactToken::kString)) return write_operation(keyword);
  std::string text;
  append_pieces(text, rewrite_string(last()->bytes));
  out_.push_back(' ');
  out_ += FormatPdfNumber(word);
  out_ += " Tw\n ";
  out_ += FormatPdfNumber(character);
  out_ += " Tc\nT*\n";
  if (!text.empty()) write_tj_line(text);
}

void ContentRewriter::fail(const std::string& what) const {
  throw QvRedactionError("page_index " + std::to_string(pass_.page_index) + ": " + what);
}

void ContentRewriter::draw_form(std::string_view keyword) {
  if (last_is(RedactToken::kName)) {
    const std::string& name = last()->name;
    for (const RedactFormScope* scope = &scope_; scope; scope = scope->parent) {
      if (scope->forms) {
        const auto form = scope->forms->find(name);
        if (form != scope->forms->end()) {
          if (form->second.content && !form->second.content->empty()) enter_form(name, form->second);
          break;
        }
      }
      // A form may stand under this name in resources that were not read.
      if (scope->cut) {
        if (!pass_.zones.empty()) {
          fail("form /" + name + " lies within reach of a redaction zone, but the page's resources were not read "
               "that far");
        }
        break;
      }
    }
  }
  write_operation(keyword);
}

void ContentRewriter::enter_form(const std::string& name, const QvExtract::QvFormXObject& form) {
  const QvMatrix form_ctm = multiply_matrix(form.matrix, state_.ctm);
  // Within reach: the form's box, placed, meets a zone; a form without a box may draw anywhere.
  const bool within_reach =
      form.has_bbox
          ? meets_any_zone(mapped_box(form_ctm, form.bbox[0], form.bbox[1], form.bbox[2], form.bbox[3]), pass_.zones)
          : !pass_.zones.empty();
  const std::string label = "form /" + name + " (object " + std::to_string(form.object_number) + ")";
  if (depth_ + 1 > QvExtract::kMaxFormDepth) {
    if (within_reach) {
      fail(label + " lies within reach of a redaction zone but is nested deeper than " +
           std::to_string(QvExtract::kMaxFormDepth) + " forms");
    }
    return;
  }
  if (!pass_.placements.insert({&form, matrix_bits(form_ctm)}).second) return;
  if (!pass_.form_budget.take(form.content->size())) {
    if (within_reach) fail(label + " lies within reach of a redaction zone but the page draws too many forms");
    return;
  }
  if (form_undecodable(form)) {
    if (within_reach) fail(label + " lies within reach of a redaction zone but its stream cannot be decoded");
    return;
  }

  const auto rewritten = pass_.form_streams->find(form.object_number);
  const std::vector<uint8_t>& source =
      rewritten != pass_.form_streams->end() ? rewritten->second : *form.content;
  const RedactFontMaps fonts{form.font_width_map.get(), form.font_code_bytes_map.get(), form.font_codespace_map.get(),
                             form.font_vmetrics_map.get(), form.font_w2_map.get()};
  const RedactFormScope scope{form.nested_forms.get(), form.nested_forms_cut, &scope_, form.object_number};
  const std::string text =
      RewriteContentStream(pass_, {reinterpret_cast<const char*>(source.data()), source.size()}, form_ctm, fonts,
                           scope, depth_ + 1);
  if (form.object_number > 0) pass_.form_streams->insert_or_assign(form.object_number, std::vector<uint8_t>(text.begin(), text.end()));
}

// A filtered stream that did not decode: the form's content is then its raw bytes.
bool ContentRewriter::form_undecodable(const QvExtract::QvFormXObject& form) {
  if (!pass_.doc || form.object_number <= 0) return false;
  const auto known = pass_.undecodable_forms.find(form.object_number);
  if (known != pass_.undecodable_forms.end()) return known->second;
  bool undecodable = false;
  const std::string dict = pass_.doc->read_obj_dict(form.object_number);
  // Decoded content of another length than the raw data needs no closer look.
  const int length =
      QvExtract::ref_after_key(dict, "/Length") > 0 ? -1 : QvExtract::read_int_after_key(dict, "/Length");
  if (QvExtract::qx_find_key(dict, "/Filter") != std::string_view::npos &&
      (length < 0 || static_cast<size_t>(length) == form.content->size())) {
    const QvExtract::QvPdfObject obj = pass_.doc->read_obj(form.object_number);
    undecodable = obj.has_stream && !obj.stream.empty() && obj.stream == *form.content;
  }
  pass_.undecodable_forms.emplace(form.object_number, undecodable);
  return undecodable;
}

// --- Marked content ---------------------------------------------------------------------

// Where ActualText that no glyph took would be placed: when that is under a zone, the open
// sequences lose their text keys too.
void ContentRewriter::touch_at_text_position() {
  if (marked_.empty() || !text_position_meets_zone(state_, pass_.zones)) return;
  for (MarkedSequence& sequence : marked_) sequence.touched = true;
}

void ContentRewriter::begin_sequence(bool with_properties) {
  touch_at_text_position();
  MarkedSequence sequence;
  sequence.removals_at_open = removals_;
  if (!with_properties) {
    marked_.push_back(std::move(sequence));
    return;
  }
  for (size_t i = 0; i + 1 < operands_.size(); ++i) WriteContentOperand(out_, operands_[i]);
  sequence.written_begin = out_.size();
  if (!operands_.empty()) {
    const RedactToken& property = operands_.back();
    WriteContentOperand(out_, property);
    if (property.kind == RedactToken::kDictionary || property.kind == RedactToken::kName) {
      sequence.property_kind = property.kind;
      sequence.property = property.kind == RedactToken::kDictionary ? property.raw : property.name;
    }
  }
  sequence.written_end = out_.size();
  marked_.push_back(std::move(sequence));
}

void ContentRewriter::mark_point() {
  for (size_t i = 0; i + 1 < operands_.size(); ++i) WriteContentOperand(out_, operands_[i]);
  const size_t begin = out_.size();
  if (operands_.empty()) return;
  const RedactToken& property = operands_.back();
  WriteContentOperand(out_, property);
  if (property.kind != RedactToken::kDictionary && property.kind != RedactToken::kName) return;
  // A point's ActualText is placed where the text position is.
  if (!text_position_meets_zone(state_, pass_.zones)) return;
  strip_text_keys(property.kind, property.kind == RedactToken::kDictionary ? property.raw : property.name, begin,
                  out_.size(), true);
}

void ContentRewriter::end_sequence() {
  MarkedSequence sequence = std::move(marked_.back());
  marked_.pop_back();
  if (sequence.property_kind == RedactToken::kNone) return;
  if (removals_ > sequence.removals_at_open) {
    strip_text_keys(sequence.property_kind, sequence.property, sequence.written_begin, sequence.written_end, false);
  } else if (sequence.touched || text_position_meets_zone(state_, pass_.zones)) {
    strip_text_keys(sequence.property_kind, sequence.property, sequence.written_begin, sequence.written_end, true);
  }
}

// The property list written at [begin, end) is replaced by an inline copy without its text
// keys; one named through /Properties is written inline. `placed` limits this to lists with
// an /ActualText, the only text that is placed at the text position.
void ContentRewriter::strip_text_keys(int32_t kind, const std::string& property, size_t begin, size_t end,
                                      bool placed) {
  const std::string dict = property_list_text(kind, property);
  if (dict.empty() || (placed && QvExtract::qx_find_key(dict, "/ActualText") == std::string_view::npos)) return;
  const std::optional<std::string> cleaned = property_list_without_text(dict);
  if (cleaned) patches_.push_back({begin, end, " " + *cleaned});
}

std::string ContentRewriter::property_list_text(int32_t kind, const std::string& property) {
  if (kind == RedactToken::kDictionary) return property;
  if (!pass_.doc) return {};
  return named_property_list(*pass_.doc, resources_of(scope_), property);
}

// The resources a stream's names are looked up in: a form's own, else those of the stream
// that drew it; the page's for the page.
const std::string& ContentRewriter::resources_of(const RedactFormScope& scope) {
  const auto known = pass_.resources.find(scope.form_object);
  if (known != pass_.resources.end()) return known->second;
  std::string resources;
  if (scope.form_object == 0) {
    resources = QvExtract::find_page_resources(*pass_.doc, pass_.page_index);
  } else {
    resources = form_resources(*pass_.doc, scope.form_object);
    if (resources.empty() && scope.parent) resources = resources_of(*scope.parent);
  }
  return pass_.resources.emplace(scope.form_object, std::move(resources)).first->second;
}

std::string ContentRewriter::assemble() {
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

std::string RewriteContentStream(RedactPass& pass, std::string_view content, const std::array<float, 6>& ctm,
                                 const RedactFontMaps& fonts, const RedactFormScope& scope, int depth) {
  return ContentRewriter(pass, content, ctm, fonts, scope, depth).run();
}

}  // namespace quorvex
