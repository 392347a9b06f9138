#include "engine/text/pdf_interpreter.h"

#include <algorithm>
#include <cmath>

#include "engine/document/lexer.h"
#include "engine/document/limits.h"
#include "engine/resources/color_evaluation.h"
#include "engine/resources/page_resources.h"
#include "engine/text/actual_text.h"
#include "engine/text/pdf_interpreter_internal.h"
#include "engine/text/text_extractor.h"

namespace QvExtract {
namespace {

// An operator name packed into one word for dispatch; names longer than four bytes are no
// operator this interpreter knows.
constexpr uint32_t packed(std::string_view name) {
  if (name.size() > 4) return 0;
  uint32_t value = 0;
  for (char c : name) value = (value << 8) | static_cast<unsigned char>(c);
  return value;
}

bool ends_keyword(unsigned char c) { return qx_is_content_space(c) || is_pdf_delimiter(c); }

std::shared_ptr<const QvColorSpaceDef> device_space(uint32_t family) {
  static const auto gray = std::make_shared<const QvColorSpaceDef>(init_color_space_def(kColorFamilyGray, 1));
  static const auto rgb = std::make_shared<const QvColorSpaceDef>(init_color_space_def(kColorFamilyRgb, 3));
  static const auto cmyk = std::make_shared<const QvColorSpaceDef>(init_color_space_def(kColorFamilyCmyk, 4));
  return family == kColorFamilyRgb ? rgb : family == kColorFamilyCmyk ? cmyk : gray;
}

int32_t clamp_render_mode(double value) {
  if (!(value >= 0)) return 0;
  if (value >= 7) return 7;
  return static_cast<int32_t>(std::lround(value));
}

Rect intersect(const Rect& a, const Rect& b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

bool name_has_bold_word(std::string_view key) {
  for (std::string_view word : {"bold", "black", "heavy", "demi"})
    if (key.find(word) != std::string_view::npos) return true;
  return false;
}

template <typename Map>
const typename Map::mapped_type* find_entry(const Map& map, const std::string& key) {
  const auto it = map.find(key);
  return it == map.end() ? nullptr : &it->second;
}

}  // namespace

QvContentOperand& QvOperandStack::next_slot() {
  if (count == 2 * kMaxContentOperands) {
    // Keep the newest half.
    std::swap_ranges(slots.begin() + kMaxContentOperands, slots.begin() + count, slots.begin());
    count = kMaxContentOperands;
  }
  if (count == slots.size()) slots.emplace_back();
  return slots[count];
}

void QvOperandStack::push() {
  // Only the top operand is ever read as an array (TJ), so an array below it gives its
  // items back: a run of large arrays holds one at a time.
  if (count > 0 && slots[count - 1].kind == QvOperandKind::array) std::vector<QvContentOperand>().swap(slots[count - 1].array_items);
  ++count;
}

void QvOperandStack::clear() {
  if (count > 0 && slots[count - 1].kind == QvOperandKind::array) std::vector<QvContentOperand>().swap(slots[count - 1].array_items);
  count = 0;
}

QvContentRun::QvContentRun(std::string_view content, QvTextExtractor& extractor, const QvRunMaps& maps,
                           const QvFormXObjectMap* forms, const QvRunStart& start, QvFormBudget& budget)
    : content(content),
      extractor(extractor),
      maps(maps),
      forms(forms),
      depth(start.depth),
      first_clip(start.clip),
      budget(budget) {
  gs.ctm = start.ctm;
  if (start.clip) {
    gs.has_clip = true;
    gs.clip = start.inherited_clip ? intersect(*start.clip, *start.inherited_clip) : *start.clip;
  } else if (start.inherited_clip) {
    gs.has_clip = true;
    gs.clip = *start.inherited_clip;
  }
  gs.fill_rgb = start.fill_rgb;
  gs.stroke_rgb = start.stroke_rgb;
  gs.fill_space = start.fill_space ? start.fill_space : device_space(kColorFamilyGray);
  gs.stroke_space = start.stroke_space ? start.stroke_space : device_space(kColorFamilyGray);
  gs.render_mode = start.render_mode;
}

void QvContentRun::execute() {
  while (true) {
    pos = skip_content_space(content, pos);
    if (pos >= content.size()) break;
    if (read_content_operand(content, pos, operands.next_slot())) {
      operands.push();
      continue;
    }
    if (pos >= content.size()) break;
    if (is_pdf_delimiter(static_cast<unsigned char>(content[pos]))) {
      ++pos;
      continue;
    }
    const size_t start = pos;
    while (pos < content.size() && !ends_keyword(static_cast<unsigned char>(content[pos]))) ++pos;
    execute_operator(content.substr(start, pos - start));
    operands.clear();
  }
  end_of_stream();
}

void QvContentRun::execute_operator(std::string_view op) {
  const uint32_t code = packed(op);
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
      if (operands.last_numbers(m)) gs.ctm = multiply_matrix(m, gs.ctm);
      break;
    }
    case packed("BI"):
      skip_inline_image();
      break;
    case packed("Do"):
      if (operands.size() > 0 && operands.from_top(0).kind == QvOperandKind::name) draw_form(operands.from_top(0).name);
      break;
    default:
      break;
  }
}

void QvContentRun::save_state() {
  if (saved.size() >= kMaxGraphicsStateDepth)
    ++ignored_saves;
  else
    saved.push_back(gs);
}

void QvContentRun::restore_state() {
  if (ignored_saves > 0) {
    --ignored_saves;
  } else if (!saved.empty()) {
    gs = std::move(saved.back());
    saved.pop_back();
  }
}

bool QvContentRun::execute_text_operator(uint32_t code) {
  std::array<float, 1> one;
  std::array<float, 2> two;
  std::array<float, 6> six;
  const bool has_string = operands.size() > 0 && operands.from_top(0).kind == QvOperandKind::string;
  switch (code) {
    case packed("BT"):
      gs.tm = gs.tlm = kIdentityMatrix;
      gs.last_rtl = 0;
      extractor.hint_new_text_obj();
      in_text = true;
      return true;
    case packed("ET"):
      in_text = false;
      return true;
    case packed("Tf"):
      if (operands.size() >= 2 && operands.from_top(1).kind == QvOperandKind::name &&
          operands.from_top(0).kind == QvOperandKind::number)
        select_font(operands.from_top(1).name, static_cast<float>(operands.from_top(0).number));
      return true;
    case packed("Tc"):
      if (operands.last_numbers(one)) gs.char_spacing = one[0];
      return true;
    case packed("Tw"):
      if (operands.last_numbers(one)) gs.word_spacing = one[0];
      return true;
    case packed("Tz"):
      if (operands.last_numbers(one)) gs.horizontal_scaling = one[0];
      return true;
    case packed("TL"):
      if (operands.last_numbers(one)) gs.leading = one[0];
      return true;
    case packed("Ts"):
      if (operands.last_numbers(one)) gs.rise = one[0];
      return true;
    case packed("Tr"):
      if (operands.size() >= 1 && operands.from_top(0).kind == QvOperandKind::number)
        gs.render_mode = clamp_render_mode(operands.from_top(0).number);
      return true;
    case packed("Tm"):
      if (operands.last_numbers(six)) gs.tm = gs.tlm = six;
      return true;
    case packed("Td"):
      if (operands.last_numbers(two)) move_text_line(two[0], two[1]);
      return true;
    case packed("TD"):
      if (operands.last_numbers(two)) {
        gs.leading = -two[1];
        move_text_line(two[0], two[1]);
      }
      return true;
    case packed("T*"):
      move_text_line(0, -gs.leading);
      return true;
    case packed("Tj"):
      if (in_text && has_string) show_string(operands.from_top(0).string_bytes);
      return true;
    case packed("TJ"):
      if (in_text && operands.size() > 0 && operands.from_top(0).kind == QvOperandKind::array)
        show_text_array(operands.from_top(0));
      return true;
    case packed("'"):
      move_text_line(0, -gs.leading);
      if (in_text && has_string) show_string(operands.from_top(0).string_bytes);
      return true;
    case packed("\""):
      if (operands.size() >= 3 && operands.from_top(2).kind == QvOperandKind::number &&
          operands.from_top(1).kind == QvOperandKind::number) {
        gs.word_spacing = static_cast<float>(operands.from_top(2).number);
        gs.char_spacing = static_cast<float>(operands.from_top(1).number);
        move_text_line(0, -gs.leading);
        if (in_text && has_string) show_string(operands.from_top(0).string_bytes);
      }
      return true;
    default:
      return false;
  }
}

void QvContentRun::select_font(std::string_view name, float size) {
  const std::string key(name);
  gs.font_name = key;
  gs.font_size = size;
  gs.unicode_map = nullptr;
  gs.width_map = nullptr;
  gs.w2_map = nullptr;
  gs.codespace = nullptr;
  gs.code_bytes = 1;
  gs.default_width = 0.55f;
  gs.bold = name_has_bold_word(font_name_key(key));
  gs.italic = false;
  gs.serif = true;
  gs.monospace = false;
  gs.ascender = 0.8f;
  gs.descender = -0.2f;
  gs.wmode = 0;
  std::string display_name;

  if (const auto* matrix = find_entry(maps.font_matrices, key)) gs.italic = std::fabs((*matrix)[2]) > 1e-4f;
  if (const int* bytes = find_entry(maps.code_bytes, key); bytes && *bytes > 0) gs.code_bytes = *bytes;
  if (const auto* ranges = find_entry(maps.codespaces, key); ranges && *ranges && !(*ranges)->empty()) {
    gs.codespace = ranges->get();
    for (const QvCodeSpaceRange& range : **ranges) gs.code_bytes = std::max(gs.code_bytes, range.nbytes);
  }
  // A code has at most four bytes.
  gs.code_bytes = std::min(gs.code_bytes, 4);
  if (const auto* unicode = find_entry(maps.unicode, key)) gs.unicode_map = unicode->get();
  if (const QvFontVerticalMetrics* metrics = find_entry(maps.vertical_metrics, key)) {
    // Metrics that are not finite would put infinities into every box of the font.
    if (std::isfinite(metrics->ascender)) gs.ascender = metrics->ascender;
    if (std::isfinite(metrics->descender)) gs.descender = metrics->descender;
    gs.bold = metrics->bold;
    gs.italic = metrics->italic;
    gs.serif = metrics->serif;
    gs.monospace = metrics->monospace;
    gs.wmode = metrics->wmode;
    display_name = metrics->name;
  }
  if (const auto* widths = find_entry(maps.widths, key); widths && *widths) {
    gs.width_map = widths->get();
    const auto fallback = gs.width_map->find(-1);
    gs.default_width = fallback != gs.width_map->end() ? fallback->second : 0.55f;
    const auto italic_mark = gs.width_map->find(-2);
    if (italic_mark != gs.width_map->end() && italic_mark->second > 0) gs.italic = true;
  }
  if (const auto* w2 = find_entry(maps.w2, key)) gs.w2_map = w2->get();
  if (!display_name.empty()) gs.font_name = display_name;
}

void QvContentRun::move_text_line(float tx, float ty) {
  gs.tlm[4] += tx * gs.tlm[0] + ty * gs.tlm[2];
  gs.tlm[5] += tx * gs.tlm[1] + ty * gs.tlm[3];
  gs.tm = gs.tlm;
}

void QvContentRun::show_text_array(const QvContentOperand& array) {
  for (const QvContentOperand& item : array.array_items) {
    if (item.kind == QvOperandKind::string) {
      show_string(item.string_bytes);
    } else if (item.kind == QvOperandKind::number) {
      float t = -static_cast<float>(item.number) / 1000 * gs.font_size;
      if (gs.wmode == 1) {
        gs.tm[4] += t * gs.tm[2];
        gs.tm[5] += t * gs.tm[3];
      } else {
        t *= gs.horizontal_scaling / 100;
        gs.tm[4] += t * gs.tm[0];
        gs.tm[5] += t * gs.tm[1];
      }
    }
  }
}

bool QvContentRun::execute_color_operator(uint32_t code) {
  std::array<float, 1> gray;
  std::array<float, 3> rgb;
  std::array<float, 4> cmyk;
  const bool fill = code == packed("cs") || code == packed("sc") || code == packed("scn") || code == packed("g") ||
                    code == packed("rg") || code == packed("k");
  uint32_t& color = fill ? gs.fill_rgb : gs.stroke_rgb;
  std::shared_ptr<const QvColorSpaceDef>& space = fill ? gs.fill_space : gs.stroke_space;
  switch (code) {
    case packed("cs"):
    case packed("CS"):
      if (operands.size() > 0 && operands.from_top(0).kind == QvOperandKind::name) {
        if (auto selected = resolve_color_space_operand(maps.color_spaces, operands.from_top(0).name)) {
          set_initial_color(*selected, color);
          space = std::make_shared<const QvColorSpaceDef>(std::move(*selected));
        }
      }
      return true;
    case packed("sc"):
    case packed("scn"):
    case packed("SC"):
    case packed("SCN"): {
      components.clear();
      for (const QvContentOperand& op : operands.all())
        if (op.kind == QvOperandKind::number) components.push_back(static_cast<float>(op.number));
      set_color_from_components(*space, components, color);
      return true;
    }
    case packed("g"):
    case packed("G"):
      if (operands.last_numbers(gray)) {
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
  std::array<float, 2> two;
  std::array<float, 4> four;
  std::array<float, 6> six;
  switch (code) {
    case packed("m"):
      if (operands.last_numbers(two)) {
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
      if (path_started) include_in_path_bbox(subpath_start);
      return true;
    case packed("re"):
      if (operands.last_numbers(four)) {
        const auto [x, y, w, h] = four;
        extend_path_bbox(x, y);
        extend_path_bbox(x + w, y);
        extend_path_bbox(x + w, y + h);
        extend_path_bbox(x, y + h);
        subpath_start = transform_point(gs.ctm, x, y);
        path_started = true;
      }
      return true;
    case packed("W"):
    case packed("W*"):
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
    gs.clip = gs.has_clip ? intersect(gs.clip, box) : box;
    gs.has_clip = true;
  }
  clip_pending = false;
  has_path_bbox = false;
  path_bbox = {};
  path_started = false;
  subpath_start = {};
}

bool QvContentRun::execute_marked_content_operator(uint32_t code) {
  switch (code) {
    case packed("BDC"):
      flush_actual_text();
      marked_content.push_back(parse_actual_text(operands.all()));
      return true;
    case packed("BMC"):
      marked_content.emplace_back();
      return true;
    case packed("DP"): {
      flush_actual_text();
      std::vector<int32_t> code_points = parse_actual_text(operands.all());
      emit_code_points(code_points);
      return true;
    }
    case packed("EMC"):
      if (!marked_content.empty()) {
        std::vector<int32_t> rest = std::move(marked_content.back());
        marked_content.pop_back();
        emit_code_points(rest);
      }
      return true;
    case packed("MP"):
      return true;
    default:
      return false;
  }
}

// The innermost sequence that still holds /ActualText code points places them at the text
// position before a new sequence opens.
void QvContentRun::flush_actual_text() {
  for (auto it = marked_content.rbegin(); it != marked_content.rend(); ++it) {
    if (!it->empty()) {
      emit_code_points(*it);
      return;
    }
  }
}

void QvContentRun::end_of_stream() {
  while (!marked_content.empty()) {
    std::vector<int32_t> rest = std::move(marked_content.back());
    marked_content.pop_back();
    emit_code_points(rest);
  }
}

// Skips the image dictionary up to ID, then the data up to the first EI that stands alone.
void QvContentRun::skip_inline_image() {
  auto ends_token_at = [&](size_t i) {
    return i >= content.size() || ends_keyword(static_cast<unsigned char>(content[i]));
  };
  while (true) {
    pos = skip_content_space(content, pos);
    if (pos >= content.size()) return;
    if (content.substr(pos, 2) == "ID" && (pos == 0 || ends_keyword(static_cast<unsigned char>(content[pos - 1]))) &&
        ends_token_at(pos + 2)) {
      pos += 2;
      break;
    }
    if (read_content_operand(content, pos, operands.next_slot())) continue;
    if (pos >= content.size()) return;
    const size_t start = pos;
    while (!ends_token_at(pos)) ++pos;
    if (pos == start) ++pos;
  }
  if (pos < content.size() && qx_is_content_space(static_cast<unsigned char>(content[pos])))
    pos += content.substr(pos, 2) == "\r\n" ? 2 : 1;
  for (size_t at = content.find("EI", pos); at != std::string_view::npos; at = content.find("EI", at + 1)) {
    if (at > 0 && qx_is_content_space(static_cast<unsigned char>(content[at - 1])) && ends_token_at(at + 2)) {
      pos = at + 2;
      return;
    }
  }
  pos = content.size();
}

// The form runs with its own maps and forms, from the drawing run's CTM, clip, colours and
// render mode; its /BBox is not applied, and nothing it changes comes back.
void QvContentRun::draw_form(std::string_view name) {
  // A form past the depth limit would run nothing, so it spends nothing either.
  if (!forms || depth + 1 > kMaxFormDepth) return;
  const auto found = forms->find(std::string(name));
  if (found == forms->end()) return;
  const QvFormXObject& form = found->second;
  if (!form.content || form.content->empty()) return;
  if (!budget.take(form.content->size())) return;

  const QvRunMaps form_maps{*form.font_unicode_map, *form.font_width_map,    *form.font_code_bytes_map,
                            *form.font_codespace_map, *form.font_matrix_map, *form.font_vmetrics_map,
                            *form.font_w2_map,        *form.color_space_map};
  QvRunStart start;
  start.ctm = multiply_matrix(form.matrix, gs.ctm);
  start.depth = depth + 1;
  start.clip = first_clip;
  if (gs.has_clip) start.inherited_clip = gs.clip;
  start.fill_rgb = gs.fill_rgb;
  start.stroke_rgb = gs.stroke_rgb;
  start.fill_space = gs.fill_space;
  start.stroke_space = gs.stroke_space;
  start.render_mode = gs.render_mode;
  const std::vector<uint8_t>& bytes = *form.content;
  run_content_stream(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), extractor,
                     form_maps, form.nested_forms.get(), start, budget);
}

void run_content_stream(std::string_view content, QvTextExtractor& extractor, const QvRunMaps& maps,
                        const QvFormXObjectMap* forms, const QvRunStart& start, QvFormBudget& budget) {
  if (start.depth > kMaxFormDepth) return;
  QvContentRun(content, extractor, maps, forms, start, budget).execute();
}

void QvPdfInterpreter::run(const std::vector<uint8_t>& content, QvTextExtractor& extractor,
                           const QvFontUnicodeMap& unicode, const QvFontWidthMap& widths,
                           const QvFontCodeBytesMap& code_bytes, const QvFontCodespaceMap& codespaces,
                           const QvFontMatrixMap& font_matrices, const QvFontVerticalMetricsMap& vertical_metrics,
                           const QvFontW2Map& w2, const QvColorSpaceMap& color_spaces,
                           std::shared_ptr<const QvFormXObjectMap> forms, std::optional<std::array<float, 6>> initial_ctm,
                           int32_t depth, std::optional<Rect> clip, std::optional<Rect> inherited_clip,
                           std::optional<uint32_t> fill_rgb, std::optional<uint32_t> stroke_rgb,
                           std::shared_ptr<const QvColorSpaceDef> fill_space,
                           std::shared_ptr<const QvColorSpaceDef> stroke_space, std::optional<int32_t> render_mode) {
  const QvRunMaps maps{unicode, widths, code_bytes, codespaces, font_matrices, vertical_metrics, w2, color_spaces};
  QvRunStart start;
  start.ctm = initial_ctm.value_or(kIdentityMatrix);
  start.depth = depth;
  start.clip = clip;
  start.inherited_clip = inherited_clip;
  start.fill_rgb = fill_rgb.value_or(0);
  start.stroke_rgb = stroke_rgb.value_or(0);
  start.fill_space = std::move(fill_space);
  start.stroke_space = std::move(stroke_space);
  start.render_mode = render_mode ? clamp_render_mode(*render_mode) : 0;
  QvFormBudget budget;
  run_content_stream(std::string_view(reinterpret_cast<const char*>(content.data()), content.size()), extractor,
                     maps, forms.get(), start, budget);
}

}  // namespace QvExtract
