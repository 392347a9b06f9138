#pragma once
// The state of one content-stream run, shared by the interpreter's operators
// (pdf_interpreter.cpp), its text showing and its marked content (text_showing.cpp).

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "engine/content/content_reader.h"
#include "engine/document/affine_matrix.h"
#include "engine/resources/font_metric_defaults.h"
#include "engine/text/content_observer.h"
#include "engine/text/form_budget.h"
#include "engine/text/pdf_interpreter.h"
#include "engine/text/text_limits.h"

namespace QvExtract {

class QvTextExtractor;
struct QvGlyphStyle;

// The text matrix and the text line matrix.
struct QvTextMatrices {
  QvMatrix tm = kIdentityMatrix;
  QvMatrix tlm = kIdentityMatrix;

  void set(const QvMatrix& m) { tm = tlm = m; }
  // The line matrix moved by (tx, ty) in its own space; the text matrix starts there.
  void next_line(float tx, float ty) {
    tlm[4] += tx * tlm[0] + ty * tlm[2];
    tlm[5] += tx * tlm[1] + ty * tlm[3];
    tm = tlm;
  }
  // The text matrix moved by `distance` along its x axis, or its y axis in vertical writing.
  void advance(float distance, bool vertical) {
    const size_t axis = vertical ? 2 : 0;
    tm[4] += distance * tm[axis];
    tm[5] += distance * tm[axis + 1];
  }
};

// What one font gives the codes below 256, each looked up in its maps once per run: most
// text shows one-byte codes, over and over.
struct QvShortCodes {
  static constexpr size_t kCodes = 256;
  static constexpr uint8_t kWidthKnown = 1;
  static constexpr uint8_t kCodePointKnown = 2;  // the map gives the code one code point
  static constexpr uint8_t kCodePointsSeveral = 4;  // several, or none: looked up each time
  std::array<float, kCodes> width{};
  std::array<int32_t, kCodes> code_point{};
  std::array<uint8_t, kCodes> known{};
};

// The font name of characters shown before any Tf.
inline const std::string kUnknownFontName = "Unknown";

// What q saves and Q restores.
struct QvGraphicsState {
  QvMatrix ctm = kIdentityMatrix;
  bool has_clip = false;
  Rect clip;
  QvTextMatrices text;
  float font_size = 12;
  // The name the current font's characters carry, kept by the run's selected fonts (or
  // "Unknown" before any Tf): saving a state copies no string.
  const std::string* font_name = &kUnknownFontName;
  int font_object = 0;  // the current font's object, 0 when unknown
  // The extractor's index of `font_name`, taken when the font first shows a character.
  std::optional<uint32_t> font_index;
  float char_spacing = 0;
  float word_spacing = 0;
  float horizontal_scaling = 100;  // percent
  float leading = 0;
  float rise = 0;
  int32_t wmode = 0;
  // The current font's entries; the maps they point into outlive the run.
  const QvCodeToUnicodeMap* unicode_map = nullptr;
  const QvFontWidths* width_map = nullptr;
  const std::unordered_map<int, QvW2Metrics>* w2_map = nullptr;
  const std::vector<QvCodeSpaceRange>* codespace = nullptr;
  const QvCidCMap* cids = nullptr;  // null: a code is its CID
  const QvCodeToUnicodeMap* cid_unicode = nullptr;  // the code points of the CIDs `unicode_map` leaves out
  // What the run learnt of the current font's short codes; null when no font was found.
  QvShortCodes* short_codes = nullptr;
  int32_t code_bytes = 1;
  float default_width = kDefaultGlyphWidth;
  bool italic = false;
  bool bold = false;
  bool serif = true;
  bool monospace = false;
  bool font_missing = false;  // Tf named a font the resources do not give
  // The name this stream selected the font by, as written; null before any Tf.
  const std::string* font_resource = nullptr;
  // kStart* bits (content_observer.h): what of the text state this stream has not set.
  uint8_t from_start = kStartAll;
  // The text matrices as readers that start a form with no rise, scaling or leading of the
  // drawing stream's keep them.
  QvTextMatrices fresh_text;
  float fresh_scaling() const { return from_start & kStartScaling ? 1 : horizontal_scaling / 100; }
  float fresh_rise() const { return from_start & kStartRise ? 0 : rise; }
  float fresh_leading() const { return from_start & kStartLeading ? 0 : leading; }
  float ascender = kDefaultAscender;
  float descender = kDefaultDescender;
  int32_t last_rtl = 0;  // direction carried to neutral characters
  uint32_t fill_rgb = 0;
  uint32_t stroke_rgb = 0;
  // Records of the colour-space maps in force, which outlive the run, or of the process's
  // device spaces: saving a state copies two pointers and writes to nothing that other
  // threads read.
  const QvColorSpaceDef* fill_space = nullptr;
  const QvColorSpaceDef* stroke_space = nullptr;
  int32_t render_mode = 0;
};
// q copies the state as it is: no reference count, no allocation, nothing other threads read.
static_assert(std::is_trivially_copyable_v<QvGraphicsState>);

// The forms a stream can draw: those its own resources name, then those of the streams that
// drew it, as other readers look names up.
struct QvFormScope {
  const QvFormXObjectMap* forms = nullptr;
  bool cut = false;  // `forms` may lack forms that the stream can draw
  const QvFormScope* parent = nullptr;
  const QvFormXObject* form = nullptr;  // the form whose content runs; null for the page
};

// Where a Do name leads: a form, a form that runs already (found by its object number),
// a name that may stand for a form in resources that were not read, or nothing to draw.
struct QvFormLookup {
  const QvFormXObject* form = nullptr;
  const QvFormXObject* running = nullptr;
  bool unknown = false;
};

// The /ActualText that stands for every glyph shown inside its marked-content sequence, in
// the forms the sequence draws too: its code points and how many of them glyphs took.
struct QvActualText {
  std::vector<int32_t> code_points;
  size_t used = 0;
  // Where the glyphs of the sequence last ended, whatever state the sequence restores after:
  // the code points that no glyph took are placed there.
  std::optional<QvMatrix> end;
  bool pending() const { return used < code_points.size(); }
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
  const QvColorSpaceDef* fill_space = nullptr;  // null: gray
  const QvColorSpaceDef* stroke_space = nullptr;
  int32_t render_mode = 0;
  bool uncertain = false;  // the drawing run's saved states had passed their cap
  // A form's: the drawing run's state at the Do, whose font and text state the form starts
  // with, and the /ActualText in force there, which stands for the form's glyphs too.
  const QvGraphicsState* drawing_state = nullptr;
  QvActualText* actual_text = nullptr;
};

// Who a run reports to: the text extractor, an observer, or both.
struct QvRunListeners {
  QvTextExtractor* extractor = nullptr;
  QvContentObserver* observer = nullptr;
};

// Runs one content stream with `maps`; Do draws from `scope` while `budget` lasts.
void run_content_stream(std::string_view content, QvRunListeners listeners, const QvRunMaps& maps,
                        const QvFormScope& scope, const QvRunStart& start, QvFormBudget& budget);

// One run of one content stream.
class QvContentRun final : public QvRunView {
 public:
  QvContentRun(std::string_view content, QvRunListeners listeners, const QvRunMaps& maps, const QvFormScope& scope,
               const QvRunStart& start, QvFormBudget& budget);

  void execute();
  QvTextPosition text_position() const override;

 private:
  // One glyph of the batch being shown.
  struct ShownGlyph {
    int32_t first;  // its first code point
    size_t cp_begin;
    size_t cp_end;
    float advance;
    QvMatrix matrix;
    bool hidden;  // outside the clip, or with geometry that is not finite
  };
  // How the glyphs of one string meet the /ActualText they show: the common prefix and
  // suffix of their first code points and the ActualText's, over the whole string.
  struct Alignment {
    size_t glyphs = 0;
    size_t prefix = 0;
    size_t suffix = 0;
    size_t next_code_point = 0;  // the next middle code point a glyph takes
  };

  const QvOperandStack& operands() const { return reader.operands(); }
  void execute_operator(uint32_t op);
  bool execute_text_operator(uint32_t op);
  bool execute_color_operator(uint32_t op);
  bool execute_path_operator(uint32_t op);
  bool execute_marked_content_operator(uint32_t op);
  void save_state();
  void restore_state();
  void select_font(std::string_view name, float size);
  void select_state_font(std::string_view state);
  // A font the stream selected.
  struct SelectedFont {
    const QvFontEntry* entry = nullptr;
    std::unique_ptr<QvShortCodes> short_codes;
    std::string resource_name;  // as written in the first Tf that selected it
    // What its characters carry: the font's base name, else the resource name (decoded).
    std::string font_name;
  };
  const SelectedFont& selected_font(const std::string& key, std::string_view name);
  static void describe_font(SelectedFont& font, const QvFontEntry* entry, std::string_view resource_name,
                            const std::string& fallback_name);
  // Makes `selected` the current font at `size`; `style_key` is the name its boldness is
  // guessed from where the font's metrics do not say.
  void use_font(const SelectedFont& selected, float size, const std::string& style_key);
  void set_text_matrix(const QvMatrix& m);
  void move_text_line(float tx, float ty);
  // T*: the next line down by the leading.
  void next_text_line();
  // Inline: every glyph moves the text, by `fresh_distance` where its scaling came with a
  // form's start.
  void move_text(float distance, bool vertical, float fresh_distance) {
    gs.text.advance(distance, vertical);
    unsaved_text.advance(distance, vertical);
    gs.fresh_text.advance(fresh_distance, vertical);
  }
  // Where readers that start a form with none of the drawing stream's rise, scaling or leading
  // draw a glyph at these offsets, when elsewhere than `matrix`.
  std::optional<QvMatrix> fresh_rendering_matrix(const QvMatrix& matrix, float x_offset, float y_offset,
                                                 bool vertical) const;
  void show_text_array(const QvContentOperand& array);
  // A point in user space, transformed by the CTM.
  void extend_path_bbox(float x, float y);
  // A point already in device space.
  void include_in_path_bbox(std::array<float, 2> point);
  void clip_to_path_bbox();
  void draw_form(std::string_view name);
  QvFormLookup find_form(std::string_view name) const;
  QvTextStateAtDo text_state_at_do() const;
  const QvFormXObject* running_form(const QvFormXObject* form, int32_t object_number) const;
  void end_of_stream();

  // Marked content (text_showing.cpp).
  void open_sequence(bool with_properties);
  void close_sequence();
  // Places the code points not yet taken at the text position.
  void emit_code_points(QvActualText& text);

  // Text showing (text_showing.cpp).
  void show_string(const std::vector<uint8_t>& bytes);
  // Reads glyphs from `at` into `glyphs` (a batch at most), moving the text matrices past
  // them and reporting them to the observer; code points only when `with_code_points`.
  // Returns where it stopped.
  size_t collect_glyphs(const std::vector<uint8_t>& bytes, size_t at, bool with_code_points);
  void append_code_points(uint32_t code, uint32_t cid);
  void emit_glyphs();
  Alignment align(const std::vector<uint8_t>& bytes, const QvActualText& actual) const;
  void emit_aligned_glyphs(QvActualText& actual, Alignment& alignment, size_t first_index);
  // What the characters handed over now share; the font gets its index here, when it first
  // shows one.
  QvGlyphStyle glyph_style();
  void hand_over(int32_t code_point, float advance, const QvMatrix& matrix, const QvGlyphStyle& style, bool first);
  void hand_over(int32_t code_point, float advance, const QvMatrix& matrix, bool first);
  // [font size · x_scale, 0, 0, font size, x_offset, rise + y_offset] × `tm` × CTM. Inline:
  // every glyph takes one.
  QvMatrix text_rendering_matrix(const QvMatrix& tm, float x_offset, float y_offset, float x_scale) const {
    return text_rendering_matrix(rendering_linear_part(tm, x_scale), tm, x_offset, y_offset);
  }
  // Its linear part a b c d, which the offsets and the translation of `tm` leave alone.
  std::array<float, 4> rendering_linear_part(const QvMatrix& tm, float x_scale) const {
    const QvMatrix m = multiply_matrix(multiply_matrix({gs.font_size * x_scale, 0, 0, gs.font_size, 0, 0}, tm), gs.ctm);
    return {m[0], m[1], m[2], m[3]};
  }
  // The whole matrix from its linear part: the glyph origin through `tm`, then the CTM, as
  // the product computes it.
  QvMatrix text_rendering_matrix(const std::array<float, 4>& linear, const QvMatrix& tm, float x_offset,
                                 float y_offset) const {
    const auto [x, y] = transform_point(tm, x_offset, gs.rise + y_offset);
    const auto [e, f] = transform_point(gs.ctm, x, y);
    return {linear[0], linear[1], linear[2], linear[3], e, f};
  }
  // rendering_linear_part of the text matrix, kept from string to string while what it is
  // made of stays the same, bit for bit: between glyphs only the text matrix's translation moves.
  const std::array<float, 4>& text_linear_part(float x_scale);
  // The width of the glyph of `code` that selects the CID `key`.
  float code_width(uint32_t code, int32_t key) const;
  float mapped_code_width(uint32_t code, int32_t key) const;
  bool extracting() const;

  QvGraphicsState gs;
  // The text matrices as readers that do not save them with q keep them.
  QvTextMatrices unsaved_text;
  std::string_view content;
  QvContentReader reader;
  QvRunListeners listeners;
  const QvRunMaps& maps;
  const QvFormScope& scope;
  int32_t depth;
  std::optional<Rect> first_clip;
  QvFormBudget& budget;
  std::vector<QvGraphicsState> saved;
  size_t ignored_saves = 0;  // q past the depth cap, each waiting for its Q
  // A Q closed a q past the cap: what that Q should have undone stays, so other readers
  // may place what follows elsewhere.
  bool uncertain = false;
  bool in_text = false;
  std::array<float, 4> path_bbox{};
  bool has_path_bbox = false;
  bool path_started = false;
  std::array<float, 2> subpath_start{};
  bool clip_pending = false;
  // Open marked-content sequences, at most kMaxMarkedContentDepth; those past the cap are
  // counted, each waiting for its EMC.
  size_t open_sequences = 0;
  size_t ignored_sequences = 0;
  // The /ActualText in force: the drawing run's, else that of the outermost open sequence of
  // this stream that has one (the `actual_depth`-th open), held in `own_actual`.
  QvActualText* actual_text = nullptr;
  QvActualText own_actual;
  size_t actual_depth = 0;
  // What text_linear_part last computed, and from what: font size · x_scale, font size,
  // the text matrix's and the CTM's linear parts.
  struct LinearPart {
    std::array<float, 10> from{};
    std::array<float, 4> value{};
    bool known = false;
  };
  LinearPart linear_part;
  // Scratch buffers of show_string, reused from string to string.
  std::vector<ShownGlyph> glyphs;
  std::vector<int32_t> glyph_code_points;
  // Scratch buffer of sc, scn, SC and SCN.
  std::vector<float> components;
  // The fonts the stream selected, by resource name; the graphics states point into them.
  std::unordered_map<std::string, SelectedFont> selected_fonts;
  // The fonts graphics states selected, by font object.
  std::unordered_map<int, SelectedFont> state_fonts;
};

// The quad test of glyph_outside_clip, for the glyphs its shortcut leaves; `det` is the
// matrix's determinant.
bool glyph_quad_outside_clip(const QvMatrix& matrix, float det, int32_t wmode, const Rect& clip, float advance,
                             float ascender, float descender);

// Whether a glyph lies wholly outside the clip rectangle: its quad (glyph_quad.h), the
// height above and below the baseline taken as kDefaultAscender and kDefaultDescender where the font gives none,
// meets the clip in no area. Inline: every glyph takes the shortcut.
inline bool glyph_outside_clip(const QvMatrix& matrix, int32_t wmode, const Rect& clip, float advance,
                               float ascender, float descender) {
  const auto [a, b, c, d, e, f] = matrix;
  const float det = a * d - b * c;
  if (det == 0 || std::isnan(det)) return false;
  // The quad holds its origin, and with finite values its box is never NaN: an origin
  // strictly inside the clip settles the test without the quad.
  if (std::isfinite(det) && std::isfinite(advance) && e > clip.x0 && e < clip.x1 && f > clip.y0 && f < clip.y1)
    return false;
  return glyph_quad_outside_clip(matrix, det, wmode, clip, advance, ascender, descender);
}

}  // namespace QvExtract
