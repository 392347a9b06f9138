#pragma once
// The state of one content-stream run, shared by the interpreter's operators
// (pdf_interpreter.cpp), its text showing (text_showing.cpp) and its marked content.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/document/limits.h"
#include "engine/text/form_budget.h"
#include "engine/text/affine_matrix.h"
#include "engine/text/content_tokenizer.h"
#include "engine/text/pdf_interpreter.h"

namespace QvExtract {

class QvTextExtractor;

// What q saves and Q restores.
struct QvGraphicsState {
  QvMatrix ctm = kIdentityMatrix;
  bool has_clip = false;
  Rect clip;
  QvMatrix tm = kIdentityMatrix;
  QvMatrix tlm = kIdentityMatrix;
  float font_size = 12;
  std::string font_name = "Unknown";
  float char_spacing = 0;
  float word_spacing = 0;
  float horizontal_scaling = 100;  // percent
  float leading = 0;
  float rise = 0;
  int32_t wmode = 0;
  // The current font's entries; the maps they point into outlive the run.
  const QvCodeToUnicodeMap* unicode_map = nullptr;
  const QvCodeWidthMap* width_map = nullptr;
  const std::unordered_map<int, QvW2Metrics>* w2_map = nullptr;
  const std::vector<QvCodeSpaceRange>* codespace = nullptr;
  int32_t code_bytes = 1;
  float default_width = 0.55f;
  bool italic = false;
  bool bold = false;
  bool serif = true;
  bool monospace = false;
  float ascender = 0.8f;
  float descender = -0.2f;
  int32_t last_rtl = 0;  // direction carried to neutral characters
  uint32_t fill_rgb = 0;
  uint32_t stroke_rgb = 0;
  // Shared, never changed: saving a state copies pointers, not tint-transform data.
  std::shared_ptr<const QvColorSpaceDef> fill_space;
  std::shared_ptr<const QvColorSpaceDef> stroke_space;
  int32_t render_mode = 0;
};

// The resource maps of the stream being run.
struct QvRunMaps {
  const QvFontUnicodeMap& unicode;
  const QvFontWidthMap& widths;
  const QvFontCodeBytesMap& code_bytes;
  const QvFontCodespaceMap& codespaces;
  const QvFontMatrixMap& font_matrices;
  const QvFontVerticalMetricsMap& vertical_metrics;
  const QvFontW2Map& w2;
  const QvColorSpaceMap& color_spaces;
};

// What a run starts from: for a page, the identity, depth 0 and the MediaBox; for a form,
// what the run that draws it hands down.
struct QvRunStart {
  QvMatrix ctm = kIdentityMatrix;
  int32_t depth = 0;
  std::optional<Rect> clip;            // the first clip rectangle: for a page, the MediaBox
  std::optional<Rect> inherited_clip;  // the drawing run's clip, when it had one
  uint32_t fill_rgb = 0;
  uint32_t stroke_rgb = 0;
  std::shared_ptr<const QvColorSpaceDef> fill_space;  // null: gray
  std::shared_ptr<const QvColorSpaceDef> stroke_space;
  int32_t render_mode = 0;
};

// Runs one content stream with `maps`; Do draws from `forms` (may be null) while `budget`
// lasts. QvPdfInterpreter::run is this with a fresh budget.
void run_content_stream(std::string_view content, QvTextExtractor& extractor, const QvRunMaps& maps,
                        const QvFormXObjectMap* forms, const QvRunStart& start, QvFormBudget& budget);

// The operands read since the last operator. Only the last kMaxContentOperands are kept:
// no operator looks further back, and a stream of numbers without operators must not
// grow the stack with the stream.
class QvOperandStack {
 public:
  // The slot the next operand is read into (its buffers reused).
  QvContentOperand& next_slot();
  // Keeps the operand read into next_slot().
  void push();
  void clear();

  size_t size() const { return count; }
  const QvContentOperand& from_top(size_t i) const { return slots[count - 1 - i]; }
  std::span<const QvContentOperand> all() const { return {slots.data(), count}; }
  // True when at least n operands were read and the last n are numbers; `out` gets them.
  template <size_t N>
  bool last_numbers(std::array<float, N>& out) const {
    if (count < N) return false;
    for (size_t i = 0; i < N; ++i) {
      const QvContentOperand& op = slots[count - N + i];
      if (op.kind != QvOperandKind::number) return false;
      out[i] = static_cast<float>(op.number);
    }
    return true;
  }

 private:
  std::vector<QvContentOperand> slots;
  size_t count = 0;
};

// One run of one content stream.
class QvContentRun {
 public:
  QvContentRun(std::string_view content, QvTextExtractor& extractor, const QvRunMaps& maps,
               const QvFormXObjectMap* forms, const QvRunStart& start, QvFormBudget& budget);

  void execute();

 private:
  void execute_operator(std::string_view op);
  bool execute_text_operator(uint32_t op);
  bool execute_color_operator(uint32_t op);
  bool execute_path_operator(uint32_t op);
  bool execute_marked_content_operator(uint32_t op);
  void save_state();
  void restore_state();
  void select_font(std::string_view name, float size);
  void move_text_line(float tx, float ty);
  void show_text_array(const QvContentOperand& array);
  // A point in user space, transformed by the CTM.
  void extend_path_bbox(float x, float y);
  // A point already in device space.
  void include_in_path_bbox(std::array<float, 2> point);
  void clip_to_path_bbox();
  void skip_inline_image();
  void draw_form(std::string_view name);
  void flush_actual_text();
  void end_of_stream();

  // Text showing (text_showing.cpp).
  void show_string(const std::vector<uint8_t>& bytes);
  // Reads glyphs from `at` into `glyphs` (a batch at most), moving the text matrix past
  // them; returns where it stopped.
  size_t collect_glyphs(const std::vector<uint8_t>& bytes, size_t at);
  void append_code_points(uint32_t code);
  void emit_glyphs();
  void emit_aligned_glyphs(std::vector<int32_t>& actual);
  // Places /ActualText code points at the text position and empties the list.
  void emit_code_points(std::vector<int32_t>& code_points);
  void hand_over(int32_t code_point, float advance, const QvMatrix& matrix, bool first);
  // [font size · x_scale, 0, 0, font size, x_offset, rise + y_offset] × Tm × CTM.
  QvMatrix text_rendering_matrix(float x_offset, float y_offset, float x_scale) const;

  QvGraphicsState gs;
  std::string_view content;
  size_t pos = 0;
  QvTextExtractor& extractor;
  const QvRunMaps& maps;
  const QvFormXObjectMap* forms;
  int32_t depth;
  std::optional<Rect> first_clip;
  QvFormBudget& budget;
  std::vector<QvGraphicsState> saved;
  size_t ignored_saves = 0;  // q past the depth cap, each waiting for its Q
  QvOperandStack operands;
  bool in_text = false;
  std::array<float, 4> path_bbox{};
  bool has_path_bbox = false;
  bool path_started = false;
  std::array<float, 2> subpath_start{};
  bool clip_pending = false;
  // One entry per open marked-content sequence: the /ActualText code points not yet used.
  std::vector<std::vector<int32_t>> marked_content;
  // Scratch buffers of show_string, reused from string to string.
  struct ShownGlyph {
    int32_t first;
    size_t cp_begin;
    size_t cp_end;
    float advance;
    QvMatrix matrix;
    bool hidden;  // outside the clip, or with geometry that is not finite
  };
  std::vector<ShownGlyph> glyphs;
  std::vector<int32_t> glyph_code_points;
  // Scratch buffer of sc, scn, SC and SCN.
  std::vector<float> components;
};

// Whether a glyph lies wholly outside the clip rectangle: its box along the baseline, from
// `descender` below to `ascender` above, meets the clip in no area.
bool glyph_outside_clip(const QvMatrix& matrix, int32_t wmode, const Rect& clip, float advance, float ascender,
                        float descender);

}  // namespace QvExtract
