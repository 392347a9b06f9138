/*
 * Interprets a PDF content stream for text extraction. A QvContentRun reads operators one by one
 * and keeps a graphics state of CTM, text matrices, font, colours and a clip rectangle. It feeds
 * the text extractor and an optional observer. Text, colour, path and marked-content operators are
 * tried in that order before q, Q, cm, gs and Do. Do runs a form XObject as a nested run that
 * starts from the drawing run's state and spends from the same budget, with scopes chained to
 * their parents for name lookup and recursion checks.
 */
#include "engine/text/pdf_interpreter.h"

#include <algorithm>
#include <cmath>

#include "engine/document/limits.h"
#include "engine/encoding/font_style_words.h"
#include "engine/resources/color_evaluation.h"
#include "engine/resources/color_space.h"
#include "engine/resources/font_metric_defaults.h"
#include "engine/resources/page_resources.h"
#include "engine/resources/resource_limits.h"
#include "engine/syntax/lexer.h"
#include "engine/text/actual_text.h"
#include "engine/text/pdf_interpreter_internal.h"
#include "engine/text/text_extractor.h"

namespace QvExtract {
namespace {

// Operators are compared as packed integers, so each case label is a constant computed at compile
// time.
constexpr uint32_t packed(std::string_view name) { return packed_operator(name); }

// The process's record of a device space: every worker reads it, none writes to it.
const QvColorSpaceDef* device_space(uint32_t family) { return &family_color_space(family); }

int32_t clamp_render_mode(double value) {
  // !(value >= 0) is also true for NaN, so NaN and negatives give 0. Values of 7 or more give 7,
  // and the rest round half away from zero; for example, 2.5 gives 3.
  if (!(value >= 0)) return 0;
  if (value >= 7) return 7;
  return static_cast<int32_t>(std::lround(value));
}

Rect intersect(const Rect& a, const Rect& b) {
  // If the rectangles do not overlap, the result can have x0 > x1 or y0 > y1.
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

}  // namespace

QvContentRun::QvContentRun(std::string_view run_content, QvRunListeners run_listeners, const QvRunMaps& run_maps,
                           const QvFormScope& run_scope, const QvRunStart& start, QvFormBudget& form_budget)
    : content(run_content),
      reader(run_content,
             [&run_maps](std::string_view name) {
               // The reader's callback answers a colour space name with its component count, or 0
               // for a name the run's map lacks.
               const auto found = run_maps.color_spaces.find(qx_decode_name(name));
               return found == run_maps.color_spaces.end() ? 0 : static_cast<int>(found->second.components);
             },
             &form_budget.inline_image_bytes),
      listeners(run_listeners),
      maps(run_maps),
      scope(run_scope),
      depth(start.depth),
      first_clip(start.clip),
      budget(form_budget),
      uncertain(start.uncertain),
      actual_text(start.actual_text) {
  // A form starts with the font and text state of the stream that draws it; its text
  // matrices are its own.
  if (start.drawing_state) {
    // The form inherits fonts and spacing, but its clip, both text matrices and the right-to-left
    // state start afresh.
    gs = *start.drawing_state;
    gs.has_clip = false;
    gs.text = {};
    gs.fresh_text = {};
    gs.last_rtl = 0;
    // Setting kStartAll marks every text parameter as not yet set in this run; each setting
    // operator later clears its own bit.
    gs.from_start = kStartAll;
  }
  // The CTM always comes from start, even when a drawing state was copied.
  gs.ctm = start.ctm;
  if (start.clip) {
    gs.has_clip = true;
    // Both clips present are intersected. For example, a start clip of (0,0,612,792) and an
    // inherited clip of (100,100,300,300) give (100,100,300,300).
    gs.clip = start.inherited_clip ? intersect(*start.clip, *start.inherited_clip) : *start.clip;
  } else if (start.inherited_clip) {
    gs.has_clip = true;
    gs.clip = *start.inherited_clip;
  }
  gs.fill_rgb = start.fill_rgb;
  gs.stroke_rgb = start.stroke_rgb;
  // A missing space defaults to DeviceGray, the same record that g selects.
  gs.fill_space = start.fill_space ? start.fill_space : device_space(kColorFamilyGray);
  gs.stroke_space = start.stroke_space ? start.stroke_space : device_space(kColorFamilyGray);
  gs.render_mode = start.render_mode;
}

void QvContentRun::execute() {
  QvContentOperation operation;
  while (reader.next(operation)) {
    // The operator acts before the observer sees it, so the observer always reads the state after
    // the operator.
    execute_operator(operation.code);
    if (listeners.observer) listeners.observer->operation(operation, operands(), *this);
  }
  end_of_stream();
  if (listeners.observer) listeners.observer->end_of_stream(*this);
}

void QvContentRun::execute_operator(uint32_t code) {
  // Each group returns false for a code it does not own, so at most one group acts; whatever none
  // of them claims falls to the switch.
  if (execute_text_operator(code) || execute_color_operator(code) || execute_path_operator(code) ||
      execute_marked_content_operator(code))
    return;
  switch (code) {
    case packed("q"):
      save_state();
      break;
    case packed("Q"):
      restore_state();
      break;
    case packed("cm"): {
      std::array<float, 6> m;
      // The CTM is premultiplied: the new CTM is m times the old one, so m acts in the current
      // user space. With fewer than six numbers, nothing changes.
      if (operands().last_numbers(m)) gs.ctm = multiply_matrix(m, gs.ctm);
      break;
    }
    case packed("gs"):
      // gs matters here only for a font the named state selects; its other parameters are not
      // applied.
      if (operands().size() > 0 && operands().from_top(0).kind == QvOperandKind::name)
        select_state_font(operands().from_top(0).name);
      break;
    case packed("Do"):
      if (operands().size() > 0 && operands().from_top(0).kind == QvOperandKind::name)
        draw_form(operands().from_top(0).name);
      break;
    default:
      break;
  }
}

void QvContentRun::save_state() {
  // Past kMaxGraphicsStateDepth, saves are counted instead of stored. Each later Q spends one
  // counted save first, and since that state was never kept, the run is marked uncertain.
  if (saved.size() >= kMaxGraphicsStateDepth)
    ++ignored_saves;
  else
    saved.push_back(gs);
}

void QvContentRun::restore_state() {
  if (ignored_saves > 0) {
    --ignored_saves;
    uncertain = true;
  } else if (!saved.empty()) {
    gs = std::move(saved.back());
    saved.pop_back();
  }
}

bool QvContentRun::execute_text_operator(uint32_t code) {
  std::array<float, 1> one;
  std::array<float, 2> two;
  std::array<float, 6> six;
  const QvOperandStack& operands = this->operands();
  // Worked out once for the three operators that show a single string: Tj, ' and ".
  const bool has_string = operands.size() > 0 && operands.from_top(0).kind == QvOperandKind::string;
  switch (code) {
    case packed("BT"):
      // BT resets the text matrices to identity and forgets the last right-to-left mark before a
      // new text object starts.
      set_text_matrix(kIdentityMatrix);
      gs.last_rtl = 0;
      if (listeners.extractor) listeners.extractor->hint_new_text_obj();
      in_text = true;
      return true;
    case packed("ET"):
      in_text = false;
      return true;
    case packed("Tf"):
      // Tf needs a name under a number; with any other operands, the font stays as it was.
      if (operands.size() >= 2 && operands.from_top(1).kind == QvOperandKind::name &&
          operands.from_top(0).kind == QvOperandKind::number)
        select_font(operands.from_top(1).name, static_cast<float>(operands.from_top(0).number));
      return true;
    case packed("Tc"):
      if (operands.last_numbers(one)) {
        gs.char_spacing = one[0];
        // Clearing the bit records that this parameter was set in the run rather than carried from
        // the start; the other spacing operators do the same for their own bits.
        gs.from_start &= ~kStartCharSpacing;
      }
      return true;
    case packed("Tw"):
      if (operands.last_numbers(one)) {
        gs.word_spacing = one[0];
        gs.from_start &= ~kStartWordSpacing;
      }
      return true;
    case packed("Tz"):
      if (operands.last_numbers(one)) {
        gs.horizontal_scaling = one[0];
        gs.from_start &= ~kStartScaling;
      }
      return true;
    case packed("TL"):
      if (operands.last_numbers(one)) {
        gs.leading = one[0];
        gs.from_start &= ~kStartLeading;
      }
      return true;
    case packed("Ts"):
      if (operands.last_numbers(one)) {
        gs.rise = one[0];
        gs.from_start &= ~kStartRise;
      }
      return true;
    case packed("Tr"):
      if (operands.size() >= 1 && operands.from_top(0).kind == QvOperandKind::number)
        gs.render_mode = clamp_render_mode(operands.from_top(0).number);
      return true;
    case packed("Tm"):
      if (operands.last_numbers(six)) set_text_matrix(six);
      return true;
    case packed("Td"):
      if (operands.last_numbers(two)) move_text_line(two[0], two[1]);
      return true;
    case packed("TD"):
      if (operands.last_numbers(two)) {
        // TD stores -ty as the leading before moving, so a later T* steps the same distance. For
        // example, TD 0 -14 sets the leading to 14.
        gs.leading = -two[1];
        gs.from_start &= ~kStartLeading;
        move_text_line(two[0], two[1]);
      }
      return true;
    case packed("T*"):
      next_text_line();
      return true;
    case packed("Tj"):
      if (has_string) show_string(operands.from_top(0).string_bytes);
      return true;
    case packed("TJ"):
      if (operands.size() > 0 && operands.from_top(0).kind == QvOperandKind::array)
        show_text_array(operands.from_top(0));
      return true;
    case packed("'"):
      // ' is T* followed by showing the string.
      next_text_line();
      if (has_string) show_string(operands.from_top(0).string_bytes);
      return true;
    case packed("\""):
      // " takes word spacing third from the top and character spacing second. If either is not a
      // number, nothing happens, and the line does not move either.
      if (operands.size() >= 3 && operands.from_top(2).kind == QvOperandKind::number &&
          operands.from_top(1).kind == QvOperandKind::number) {
        gs.word_spacing = static_cast<float>(operands.from_top(2).number);
        gs.char_spacing = static_cast<float>(operands.from_top(1).number);
        gs.from_start &= ~(kStartCharSpacing | kStartWordSpacing);
        next_text_line();
        if (has_string) show_string(operands.from_top(0).string_bytes);
      }
      return true;
    default:
      return false;
  }
}

// A font is looked up once per run; its maps outlive the graphics states that point into them.
const QvContentRun::SelectedFont& QvContentRun::selected_font(const std::string& key, std::string_view name) {
  // try_emplace adds an entry only the first time a key is seen, and describe_font fills it then.
  // Later Tf calls with the same name reuse it, so the pointers that gs keeps into the entry stay
  // meaningful.
  auto [it, added] = selected_fonts.try_emplace(key);
  if (added) describe_font(it->second, maps.fonts.find(key), name, key);
  return it->second;
}

void QvContentRun::describe_font(SelectedFont& font, const QvFontEntry* entry, std::string_view resource_name,
                                 const std::string& fallback_name) {
  font.entry = entry;
  // Only fonts found in the maps get a short-code table, and missing fonts keep a null one.
  if (font.entry) font.short_codes = std::make_unique<QvShortCodes>();
  font.resource_name = resource_name;
  const std::optional<QvFontVerticalMetrics>* metrics = font.entry ? &font.entry->vertical_metrics : nullptr;
  // The font name comes from the vertical metrics when they are present and non-empty, else from
  // fallback_name: the decoded resource key for Tf, or the state's name for gs.
  font.font_name = metrics && *metrics && !(*metrics)->name.empty() ? (*metrics)->name : fallback_name;
}

void QvContentRun::select_font(std::string_view name, float size) {
  const std::string key = qx_decode_name(name);
  use_font(selected_font(key, name), size, font_name_key(key));
}

// A graphics state whose /Font selects a font does what Tf does, with no resource name to
// select it again by.
void QvContentRun::select_state_font(std::string_view state) {
  const std::string key = qx_decode_name(state);
  const std::optional<QvStateFontChoice> choice = maps.fonts.find_state_font(key);
  if (!choice) return;
  // Entries are keyed by font object, so two states that select the same font share one
  // description.
  auto [it, added] = state_fonts.try_emplace(choice->font_object);
  if (added) describe_font(it->second, choice->entry, {}, key);
  use_font(it->second, choice->size, font_name_key(it->second.font_name));
}

void QvContentRun::use_font(const SelectedFont& selected, float size, const std::string& style_key) {
  // Every font field is reset before the entry is read, so nothing from the previous font
  // survives. A missing font keeps these defaults, with only font_missing telling it apart.
  gs.from_start &= ~kStartFont;
  gs.font_index.reset();
  gs.font_size = size;
  gs.font_object = 0;
  gs.unicode_map = nullptr;
  gs.width_map = nullptr;
  gs.w2_map = nullptr;
  gs.codespace = nullptr;
  gs.cids = nullptr;
  gs.cid_unicode = nullptr;
  gs.short_codes = nullptr;
  gs.code_bytes = 1;
  gs.default_width = kDefaultGlyphWidth;
  // Boldness is first guessed from style words in the name key; metrics, when present, replace the
  // guess below.
  gs.bold = name_has_style_word(style_key, kBoldNameWords);
  gs.italic = false;
  gs.serif = true;
  gs.monospace = false;
  gs.ascender = kDefaultAscender;
  gs.descender = kDefaultDescender;
  gs.wmode = 0;
  // A font chosen through a graphics state has no resource name, so font_resource stays null for
  // it.
  gs.font_resource = selected.resource_name.empty() ? nullptr : &selected.resource_name;
  gs.font_name = &selected.font_name;
  const QvFontEntry* font = selected.entry;
  gs.font_missing = !font;
  if (!font) return;
  gs.font_object = font->object_number;
  gs.short_codes = selected.short_codes.get();

  // A declared byte count of zero or less is ignored, and the default of 1 stands.
  if (font->code_bytes && *font->code_bytes > 0) gs.code_bytes = *font->code_bytes;
  if (font->codespace && !font->codespace->empty()) {
    gs.codespace = font->codespace.get();
    // The widest codespace range can raise code_bytes; for example, ranges of 1 and 2 bytes give
    // 2.
    for (const QvCodeSpaceRange& range : *font->codespace) gs.code_bytes = std::max(gs.code_bytes, range.nbytes);
  }
  // A code has at most four bytes.
  gs.code_bytes = std::min(gs.code_bytes, 4);
  gs.unicode_map = font->unicode.get();
  if (const std::optional<QvFontVerticalMetrics>& metrics = font->vertical_metrics) {
    // Metrics that are not finite would put infinities into every box of the font.
    if (std::isfinite(metrics->ascender)) gs.ascender = metrics->ascender;
    if (std::isfinite(metrics->descender)) gs.descender = metrics->descender;
    gs.bold = metrics->bold;
    gs.italic = metrics->italic;
    gs.serif = metrics->serif;
    gs.monospace = metrics->monospace;
    gs.wmode = metrics->wmode;
  }
  // A font matrix that shears the glyphs slants them, whatever the font's metrics say.
  if (font->matrix && std::fabs((*font->matrix)[2]) > 1e-4f) gs.italic = true;
  if (font->widths) {
    gs.width_map = font->widths.get();
    gs.default_width = gs.width_map->find(kDefaultWidthKey).value_or(kDefaultGlyphWidth);
    // A positive value under kItalicKey in the width map also marks the font italic.
    if (gs.width_map->find(kItalicKey).value_or(0) > 0) gs.italic = true;
  }
  gs.w2_map = font->w2.get();
  gs.cids = font->cids.get();
  gs.cid_unicode = font->cid_unicode;
}

void QvContentRun::set_text_matrix(const QvMatrix& m) {
  // The three text matrices move together. gs.text belongs to the graphics state. unsaved_text
  // lives outside gs, so Q never restores it. fresh_text is the one built from start values.
  gs.text.set(m);
  unsaved_text.set(m);
  gs.fresh_text.set(m);
}

void QvContentRun::move_text_line(float tx, float ty) {
  gs.text.next_line(tx, ty);
  unsaved_text.next_line(tx, ty);
  gs.fresh_text.next_line(tx, ty);
}

void QvContentRun::next_text_line() {
  gs.text.next_line(0, -gs.leading);
  unsaved_text.next_line(0, -gs.leading);
  // fresh_text steps by fresh_leading() rather than gs.leading, so it can part from gs.text
  // whenever TL or TD changed the leading.
  gs.fresh_text.next_line(0, -gs.fresh_leading());
}

std::optional<QvMatrix> QvContentRun::fresh_rendering_matrix(const QvMatrix& matrix, float x_offset, float y_offset,
                                                             bool vertical) const {
  // Vertical text takes no horizontal scaling. fresh_scaling() is compared with horizontal_scaling
  // / 100, so it is a fraction; for example, Tz 100 corresponds to 1.
  const float x_scale = vertical ? 1 : gs.fresh_scaling();
  const float rise = gs.fresh_rise();
  // When the fresh matrix, rise and scaling all match the current ones, nothing is returned and
  // callers use the plain matrix alone.
  if (gs.fresh_text.tm == gs.text.tm && rise == gs.rise && (vertical || x_scale == gs.horizontal_scaling / 100))
    return std::nullopt;
  const QvMatrix m = multiply_matrix(
      multiply_matrix({gs.font_size * x_scale, 0, 0, gs.font_size, x_offset, rise + y_offset}, gs.fresh_text.tm),
      gs.ctm);
  // Nothing is returned either when the fresh product equals the matrix passed in.
  if (m == matrix) return std::nullopt;
  return m;
}

void QvContentRun::show_text_array(const QvContentOperand& array) {
  for (const QvContentOperand& item : array.array_items) {
    if (item.kind == QvOperandKind::string) {
      show_string(item.string_bytes);
    } else if (item.kind == QvOperandKind::number) {
      // A TJ number is in thousandths of text space and is subtracted. For example, 250 at size 12
      // gives t = -3.
      const float t = -static_cast<float>(item.number) / 1000 * gs.font_size;
      const bool vertical = gs.wmode == 1;
      if (vertical) {
        move_text(t, true, t);
      } else {
        // In horizontal text, the real move takes the Tz scaling while the third argument takes
        // the fresh scaling instead.
        move_text(t * (gs.horizontal_scaling / 100), false, t * gs.fresh_scaling());
      }
    }
  }
}

bool QvContentRun::execute_color_operator(uint32_t code) {
  const QvOperandStack& operands = this->operands();
  std::array<float, 1> gray;
  std::array<float, 3> rgb;
  std::array<float, 4> cmyk;
  // The lower-case operators act on fill and the upper-case ones on stroke; color and space refer
  // to whichever pair was chosen.
  const bool fill = code == packed("cs") || code == packed("sc") || code == packed("scn") || code == packed("g") ||
                    code == packed("rg") || code == packed("k");
  uint32_t& color = fill ? gs.fill_rgb : gs.stroke_rgb;
  const QvColorSpaceDef*& space = fill ? gs.fill_space : gs.stroke_space;
  switch (code) {
    case packed("cs"):
    case packed("CS"):
      if (operands.size() > 0 && operands.from_top(0).kind == QvOperandKind::name) {
        const QvColorSpaceDef* selected = resolve_color_space_operand(maps.color_spaces, operands.from_top(0).name);
        if (selected) {
          // A newly resolved space also resets the colour to that space's initial value. An
          // unresolved name leaves both colour and space alone.
          set_initial_color(*selected, color);
          space = selected;
        }
      }
      return true;
    case packed("sc"):
    case packed("scn"):
    case packed("SC"):
    case packed("SCN"): {
      // Only numeric operands are gathered, so any name among them is dropped. components is a
      // member cleared and reused between calls.
      components.clear();
      for (const QvContentOperand& op : operands.all())
        if (op.kind == QvOperandKind::number) components.push_back(static_cast<float>(op.number));
      set_color_from_components(*space, components, color);
      return true;
    }
    case packed("g"):
    case packed("G"):
      if (operands.last_numbers(gray)) {
        // Gray packs the same value into red, green and blue.
        color = pack_rgb(gray[0], gray[0], gray[0]);
        space = device_space(kColorFamilyGray);
      }
      return true;
    case packed("rg"):
    case packed("RG"):
      if (operands.last_numbers(rgb)) {
        color = pack_rgb(rgb[0], rgb[1], rgb[2]);
        space = device_space(kColorFamilyRgb);
      }
      return true;
    case packed("k"):
    case packed("K"):
      if (operands.last_numbers(cmyk)) {
        color = cmyk_to_rgb(cmyk[0], cmyk[1], cmyk[2], cmyk[3]);
        space = device_space(kColorFamilyCmyk);
      }
      return true;
    default:
      return false;
  }
}

bool QvContentRun::execute_path_operator(uint32_t code) {
  const QvOperandStack& operands = this->operands();
  std::array<float, 2> two;
  std::array<float, 4> four;
  std::array<float, 6> six;
  switch (code) {
    case packed("m"):
      if (operands.last_numbers(two)) {
        // Points go through the CTM as they arrive, so the box is in the space of the current CTM
        // at each point.
        extend_path_bbox(two[0], two[1]);
        subpath_start = transform_point(gs.ctm, two[0], two[1]);
        path_started = true;
      }
      return true;
    case packed("l"):
      if (operands.last_numbers(two)) {
        extend_path_bbox(two[0], two[1]);
        path_started = true;
      }
      return true;
    case packed("c"):
      if (operands.last_numbers(six)) {
        for (size_t i = 0; i < 6; i += 2) extend_path_bbox(six[i], six[i + 1]);
        path_started = true;
      }
      return true;
    case packed("v"):
    case packed("y"):
      if (operands.last_numbers(four)) {
        extend_path_bbox(four[0], four[1]);
        extend_path_bbox(four[2], four[3]);
        path_started = true;
      }
      return true;
    case packed("h"):
      // h closes back to the subpath start, and does so only once a path has started.
      if (path_started) include_in_path_bbox(subpath_start);
      return true;
    case packed("re"):
      if (operands.last_numbers(four)) {
        const auto [x, y, w, h] = four;
        extend_path_bbox(x, y);
        extend_path_bbox(x + w, y);
        extend_path_bbox(x + w, y + h);
        extend_path_bbox(x, y + h);
        // re adds all four corners, and its origin becomes the subpath start for a later h.
        subpath_start = transform_point(gs.ctm, x, y);
        path_started = true;
      }
      return true;
    case packed("W"):
    case packed("W*"):
      // W only marks the clip; the next painting operator applies it.
      clip_pending = true;
      return true;
    case packed("S"):
    case packed("s"):
    case packed("f"):
    case packed("F"):
    case packed("f*"):
    case packed("B"):
    case packed("B*"):
    case packed("b"):
    case packed("b*"):
    case packed("n"):
      // Every painting operator, n included, ends the path. A pending clip is applied, and the
      // path state is reset.
      clip_to_path_bbox();
      return true;
    default:
      return false;
  }
}

void QvContentRun::extend_path_bbox(float x, float y) { include_in_path_bbox(transform_point(gs.ctm, x, y)); }

void QvContentRun::include_in_path_bbox(std::array<float, 2> point) {
  const auto [px, py] = point;
  if (!has_path_bbox) {
    // The first point makes a box of zero size at that point.
    path_bbox = {px, py, px, py};
    has_path_bbox = true;
    return;
  }
  path_bbox = {std::min(path_bbox[0], px), std::min(path_bbox[1], py), std::max(path_bbox[2], px),
               std::max(path_bbox[3], py)};
}

void QvContentRun::clip_to_path_bbox() {
  if (clip_pending && has_path_bbox) {
    const Rect box{path_bbox[0], path_bbox[1], path_bbox[2], path_bbox[3]};
    // The clip is approximated by the path's bounding box and can only shrink, since it is
    // intersected with any existing clip.
    gs.clip = gs.has_clip ? intersect(gs.clip, box) : box;
    gs.has_clip = true;
  }
  clip_pending = false;
  has_path_bbox = false;
  path_bbox = {};
  path_started = false;
  subpath_start = {};
}

// The form a Do names: looked for in the stream's own resources, then, where they do not
// name it at all, in those of the streams that drew it. A name the resources give to no
// drawable form (an image, or a form that runs already) stops the search there; so does a
// scope whose forms were cut short, as unknown.
QvFormLookup QvContentRun::find_form(std::string_view name) const {
  const std::string key = qx_decode_name(name);
  QvFormLookup lookup;
  // Walks the scopes from this stream up through the ones that drew it, nearest first.
  for (const QvFormScope* at = &scope; at; at = at->parent) {
    if (at->forms) {
      const auto found = at->forms->find(key);
      if (found != at->forms->end()) {
        lookup.form = &found->second;
        // A found form is still checked against the forms that run already, so a form that draws
        // itself is reported instead of run.
        lookup.running = running_form(lookup.form, lookup.form->object_number);
        return lookup;
      }
    }
    // A cut scope may have left out the very form the name stands for.
    if (at->cut) {
      lookup.unknown = true;
      return lookup;
    }
    // A name in nested_names maps to an object number and ends the search. The result is the
    // running form of that number, or no form at all.
    if (at->form && at->form->nested_names) {
      const auto named = at->form->nested_names->find(key);
      if (named != at->form->nested_names->end()) {
        lookup.running = running_form(nullptr, named->second);
        return lookup;
      }
    }
  }
  return lookup;
}

// The record of a form that runs already, this one or one of those that drew it: `form`
// itself, or the form with that object number.
const QvFormXObject* QvContentRun::running_form(const QvFormXObject* form, int32_t object_number) const {
  for (const QvFormScope* at = &scope; at; at = at->parent) {
    if (!at->form) continue;
    // The object_number > 0 check keeps forms without a number from matching each other by number.
    if (at->form == form || (object_number > 0 && at->form->object_number == object_number)) return at->form;
  }
  return nullptr;
}

// The form runs with its own maps and forms, from the drawing run's CTM, clip, colours and
// render mode; its /BBox is not applied, and nothing it changes comes back. A form is not
// run inside itself.
void QvContentRun::draw_form(std::string_view name) {
  const QvFormLookup lookup = find_form(name);
  QvContentObserver* observer = listeners.observer;
  if (lookup.running) {
    const QvFormXObject& form = *lookup.running;
    if (observer) {
      observer->form_skipped({name, &form, multiply_matrix(form.matrix, gs.ctm), text_state_at_do()},
                             QvFormSkip::recursive);
    }
    return;
  }
  QvFormCall call{name, lookup.form, gs.ctm, text_state_at_do()};
  if (!lookup.form) {
    if (lookup.unknown && observer) observer->form_skipped(call, QvFormSkip::unknown);
    return;
  }
  const QvFormXObject& form = *lookup.form;
  // A form with no content is skipped without telling the observer.
  if (!form.content || form.content->empty()) return;
  call.matrix = multiply_matrix(form.matrix, gs.ctm);
  // A form past the depth limit would run nothing, so it spends nothing either.
  if (depth + 1 > kMaxFormDepth) {
    if (observer) observer->form_skipped(call, QvFormSkip::too_deep);
    return;
  }
  // take spends the form's content size from the shared budget. When it refuses, the form is
  // skipped.
  if (!budget.take(form.content->size())) {
    if (observer) observer->form_skipped(call, QvFormSkip::over_budget);
    return;
  }
  std::string_view form_content(reinterpret_cast<const char*>(form.content->data()), form.content->size());
  // The nested run has no observer unless enter_form supplies one. When enter_form returns false,
  // neither the form nor leave_form runs.
  QvRunListeners form_listeners{listeners.extractor, nullptr};
  if (observer && !observer->enter_form(call, form_content, form_listeners.observer)) return;

  const QvRunMaps form_maps{*form.fonts, *form.color_space_map};
  QvRunStart start;
  start.ctm = call.matrix;
  start.depth = depth + 1;
  // The run's starting clip goes to the form as its own clip, and the current clip goes as the
  // inherited one; the form's constructor intersects the two.
  start.clip = first_clip;
  if (gs.has_clip) start.inherited_clip = gs.clip;
  start.fill_rgb = gs.fill_rgb;
  start.stroke_rgb = gs.stroke_rgb;
  start.fill_space = gs.fill_space;
  start.stroke_space = gs.stroke_space;
  start.render_mode = gs.render_mode;
  start.uncertain = uncertain;
  // The pointer is used only while the nested run is built, which copies from it.
  start.drawing_state = &gs;
  start.actual_text = actual_text;
  // The new scope chains to this one and names the form itself, so find_form and running_form can
  // see it.
  const QvFormScope form_scope{form.nested_forms.get(), form.nested_forms_cut, &scope, &form};
  run_content_stream(form_content, form_listeners, form_maps, form_scope, start, budget);
  if (observer) observer->leave_form(call);
}

QvTextStateAtDo QvContentRun::text_state_at_do() const {
  // A copy of the current font and text parameters, taken for the observer at each Do.
  return {gs.font_object,  gs.width_map,    gs.codespace,    gs.code_bytes,         gs.wmode,  gs.font_size,
          gs.char_spacing, gs.word_spacing, gs.horizontal_scaling, gs.leading, gs.rise};
}

QvTextPosition QvContentRun::text_position() const {
  // Horizontal scaling becomes a fraction here; for example, Tz 100 gives 1.
  const float th = gs.horizontal_scaling / 100;
  QvTextPosition position;
  position.matrix = text_rendering_matrix(gs.text.tm, 0, 0, th);
  // unsaved_matrix is set only when the two text matrices differ, as they do after a Q restored
  // gs.text.
  if (unsaved_text.tm != gs.text.tm) position.unsaved_matrix = text_rendering_matrix(unsaved_text.tm, 0, 0, th);
  position.fresh_matrix = fresh_rendering_matrix(position.matrix, 0, 0, false);
  position.ascender = gs.ascender;
  position.descender = gs.descender;
  position.uncertain = uncertain;
  return position;
}

void run_content_stream(std::string_view content, QvRunListeners listeners, const QvRunMaps& maps,
                        const QvFormScope& scope, const QvRunStart& start, QvFormBudget& budget) {
  // A run deeper than kMaxFormDepth starts nothing at all.
  if (start.depth > kMaxFormDepth) return;
  QvContentRun(content, listeners, maps, scope, start, budget).execute();
}

void QvPdfInterpreter::run(std::string_view content, QvTextExtractor* extractor, QvContentObserver* observer,
                           const QvRunMaps& maps, const QvFormXObjectMap* forms, std::optional<Rect> clip,
                           QvFormBudget& budget) {
  QvRunStart start;
  start.clip = clip;
  // At the top level, the scope holds the page's forms, is not cut, and has no parent or running
  // form. clip is the only start field this function sets.
  run_content_stream(content, {extractor, observer}, maps, {forms, false, nullptr, nullptr}, start, budget);
}

}  // namespace QvExtract
