/*
 * Measures the ink box of a font's glyphs in text-space units. Type 3 glyphs get theirs from the
 * d1 that opens their procedure, or else from the font box, mapped by the font matrix. Other fonts
 * get theirs from the glyph outline through FreeType, divided by units per em. QvGlyphInk opens
 * its font lazily, only when a code is known neither to its own map nor to the shared
 * QvGlyphInkBoxes. Both keep absent boxes too, so a failed glyph is not measured again.
 * QvGlyphInkReaders keeps a bounded set of readers, one per key.
 */
#include "engine/resources/glyph_ink.h"

#include <ft2build.h>
#include FT_BBOX_H
#include FT_OUTLINE_H

#include <array>
#include <cmath>

#include "engine/content/content_reader.h"
#include "engine/document/dict_reader_objects.h"
#include "engine/document/document.h"
#include "engine/document/page_space.h"
#include "engine/document/work_budget.h"
#include "engine/resources/font_codes.h"
#include "engine/resources/font_dictionary.h"
#include "engine/resources/font_encoding.h"
#include "engine/resources/font_unicode.h"
#include "engine/resources/page_resources.h"
#include "engine/resources/resource_limits.h"
#include "engine/resources/shared_font_values.h"
#include "engine/resources/stream_prefix.h"
#include "engine/syntax/dict_reader.h"
#include "engine/syntax/pdf_number.h"

namespace QvExtract {

namespace {

// Outlines are read in font units, unhinted and without bitmaps, so the box depends on the outline
// alone and is scaled by units per em in measure.
constexpr FT_Int32 kOutlineLoadFlags = FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;

bool finite_box(const Rect& box) {
  return std::isfinite(box.x0) && std::isfinite(box.y0) && std::isfinite(box.x1) && std::isfinite(box.y1);
}

// The box with its corners in order; none when it is not finite or covers no area.
std::optional<Rect> area(float x0, float y0, float x1, float y1) {
  // fmin and fmax put the corners in order, so area(10, 0, 0, 5) gives 0 0 10 5. A zero width or
  // height, as in area(0, 0, 0, 5), gives none.
  const Rect box{std::fmin(x0, x1), std::fmin(y0, y1), std::fmax(x0, x1), std::fmax(y0, y1)};
  if (!finite_box(box) || !(box.x1 > box.x0) || !(box.y1 > box.y0)) return std::nullopt;
  return box;
}

// The operands of a d1 that opens the procedure; none when it opens otherwise.
std::optional<Rect> declared_glyph_box(const std::vector<uint8_t>& procedure) {
  const std::string_view content(reinterpret_cast<const char*>(procedure.data()), procedure.size());
  QvContentReader reader(content, [](std::string_view) { return 0; });
  QvContentOperation operation;
  std::array<float, 6> operands{};
  // Only the first operation counts: a procedure opening with d0, or with d1 after any other
  // operator, gives none. The last four of d1's six operands are the box.
  if (!reader.next(operation) || operation.keyword != "d1" || !reader.operands().last_numbers(operands)) {
    return std::nullopt;
  }
  return area(operands[2], operands[3], operands[4], operands[5]);
}

}  // namespace

struct QvGlyphInk::Font {
  bool composite = false;
  bool type3 = false;
  std::unique_ptr<QvFontFace> face;
  QvCidToGidMap glyph_map;
  QvGlyphNameMap glyph_names;
  std::shared_ptr<const QvCodeToUnicodeMap> unicode;
  // Type 3: glyph space to text space, the font's box, and its glyph procedures.
  std::array<float, 6> matrix{1, 0, 0, 1, 0, 0};
  std::optional<Rect> font_box;
  std::string procedures;
  // Caps what the procedures of one font may decode in total, as a multiple of the prefix read
  // from each procedure.
  QvWorkBudget procedure_budget{kGlyphProcedureDecodeFactor * kGlyphProcedurePrefixBytes};
};

std::optional<std::optional<Rect>> QvGlyphInkBoxes::find(int font_object, uint32_t code) const {
  // Font object in the high 32 bits and code in the low, so equal codes of different fonts never
  // share a key.
  const uint64_t key = uint64_t{static_cast<uint32_t>(font_object)} << 32 | code;
  std::scoped_lock lock(mutex_);
  const auto known = boxes_.find(key);
  // The outer none means never measured; an inner none means measured and found to have no box.
  if (known == boxes_.end()) return std::nullopt;
  return known->second;
}

void QvGlyphInkBoxes::store(int font_object, uint32_t code, const std::optional<Rect>& box) {
  const uint64_t key = uint64_t{static_cast<uint32_t>(font_object)} << 32 | code;
  std::scoped_lock lock(mutex_);
  // emplace keeps the first box stored when two threads measure the same glyph.
  boxes_.emplace(key, box);
}

QvGlyphInk::QvGlyphInk(QvPdfDocument& doc, int font_object, QvGlyphInkBoxes& measured)
    : doc_(doc), font_object_(font_object), measured_(measured) {}

void QvGlyphInk::open() {
  QvPdfDocument& doc = doc_;
  font_ = std::make_unique<Font>();
  const QvPdfObject font = doc.read_obj(font_object_);
  // An unreadable font leaves font_ set with no face and not Type 3, so every measure gives none
  // and open is not tried again.
  if (font.dict.empty()) return;
  Font& f = *font_;
  f.type3 = is_type3_font_subtype(font_subtype(font.dict));
  f.composite = is_type0_subtype(font.dict);
  // Only simple fonts take glyph names from their encoding; composite fonts reach glyphs through
  // CIDs.
  if (!f.composite) f.glyph_names = build_simple_font_encoding(doc, font)->glyph_names;
  if (f.type3) {
    f.matrix = build_font_matrix(doc, font);
    std::string array;
    if (read_array_after_key(doc, font.dict, "/FontBBox", QxKeyRule::kWholeName, array)) {
      const std::vector<double> box = read_array_numbers(array, 4);
      if (box.size() == 4) {
        f.font_box = area(static_cast<float>(box[0]), static_cast<float>(box[1]), static_cast<float>(box[2]),
                          static_cast<float>(box[3]));
      }
    }
    f.procedures = dict_after_key(doc, font.dict, "/CharProcs", QxKeyRule::kWholeName);
    // Type 3 fonts need no FreeType face and return before one is opened.
    return;
  }
  const QvPdfObject descendant = f.composite ? read_first_descendant(doc, font.dict) : QvPdfObject{};
  if (!descendant.dict.empty()) f.glyph_map = read_cid_glyph_map(doc, descendant.dict);
  std::string descriptor = get_font_descriptor_text(doc, font.dict);
  // The descendant's descriptor is used when the Type 0 dictionary has none.
  if (descriptor.empty() && !descendant.dict.empty()) descriptor = get_font_descriptor_text(doc, descendant.dict);
  std::string base_name = parse_name_after_key(font.dict, "/BaseFont", QxKeyRule::kWholeName);
  if (base_name.empty() && f.composite) {
    base_name = parse_name_after_key(descendant.dict, "/BaseFont", QxKeyRule::kWholeName);
  }
  f.face = std::make_unique<QvFontFace>(doc, descriptor, normalize_font_base_name(base_name));
  // When the face did not open, the Unicode map stays unset; measure checks the face before it
  // reads the map.
  if (!*f.face) return;
  // The Unicode charmap lets FT_Get_Char_Index in measure take code points. A failure here is
  // ignored and leaves the face's own charmap.
  FT_Select_Charmap(f.face->face(), FT_ENCODING_UNICODE);
  f.unicode = build_font_unicode_map(doc, font);
}

QvGlyphInk::~QvGlyphInk() = default;

std::optional<Rect> QvGlyphInk::box(uint32_t code, uint32_t cid) {
  const auto known = boxes_.find(code);
  if (known != boxes_.end()) return known->second;
  std::optional<std::optional<Rect>> box = measured_.find(font_object_, code);
  // Only when both the reader's map and the shared store miss is the font opened and the glyph
  // measured; its result, none included, goes to both.
  if (!box) {
    if (!font_) open();
    box = measure(code, cid);
    measured_.store(font_object_, code, *box);
  }
  return boxes_.emplace(code, *box).first->second;
}

void QvGlyphInkReaders::close_oldest() {
  by_key_.erase(readers_.front().key);
  readers_.pop_front();
}

void QvGlyphInkReaders::end_page() {
  // Readers outlive a page while there are at most kMaxKeptInkReaders of them. Past that, all are
  // closed and the key memo is cleared.
  if (readers_.size() <= kMaxKeptInkReaders) return;
  while (!readers_.empty()) close_oldest();
  keys_.clear();
}

QvGlyphInk& QvGlyphInkReaders::of(int font_object) {
  auto known = keys_.find(font_object);
  if (known == keys_.end()) {
    // A shared-font key starts with the font's subtype, never with a digit.
    std::string key = shared_font_key(doc_.read_obj(font_object).dict);
    // Without a shared key the object number in decimal is used; since shared keys never start
    // with a digit, the two kinds cannot collide.
    known = keys_.emplace(font_object, key.empty() ? std::to_string(font_object) : std::move(key)).first;
  }
  const std::string& key = known->second;
  if (const auto open = by_key_.find(key); open != by_key_.end()) return *open->second;
  // The reader opened earliest is closed, however recently it was used.
  if (readers_.size() >= kMaxOpenInkReaders) close_oldest();
  Reader& made = readers_.emplace_back(Reader{key, std::make_unique<QvGlyphInk>(doc_, font_object, measured_)});
  by_key_.emplace(key, made.ink.get());
  return *made.ink;
}

// The glyph found as the widths find it: by the name the encoding gives the code (a
// composite font's: its CID through the CID-to-glyph map), by its code point, then by the
// code itself.
std::optional<Rect> QvGlyphInk::measure(uint32_t code, uint32_t cid) {
  Font& f = *font_;
  // Codes beyond the int range get no glyph name.
  const auto name = code <= INT32_MAX ? f.glyph_names.find(static_cast<int>(code)) : f.glyph_names.end();
  if (f.type3) {
    std::optional<Rect> box;
    if (name != f.glyph_names.end()) {
      // The glyph name selects the procedure's reference in /CharProcs; a missing entry gives no
      // object number above zero.
      const int procedure = parse_ref_id_after_key(f.procedures, "/" + name->second, QxKeyRule::kWholeName);
      if (procedure > 0) {
        box = declared_glyph_box(
            decoded_stream_prefix(doc_.read_obj(procedure), &doc_, kGlyphProcedurePrefixBytes, f.procedure_budget));
      }
    }
    // The font box stands in when the procedure is missing or does not open with d1.
    if (!box) box = f.font_box;
    if (!box) return std::nullopt;
    return mapped_bounds(f.matrix, *box);
  }
  if (!f.face || !*f.face || code > INT32_MAX) return std::nullopt;
  const FT_Face face = f.face->face();
  FT_UInt glyph = 0;
  // Looking up by name is tried only on faces that carry glyph names.
  if (name != f.glyph_names.end() && FT_HAS_GLYPH_NAMES(face)) glyph = FT_Get_Name_Index(face, name->second.c_str());
  if (glyph == 0 && f.composite && cid <= INT32_MAX) {
    // Composite fonts map the CID through the descendant's CID-to-glyph map.
    glyph = font_code_to_glyph(true, f.glyph_map, face, static_cast<int>(cid));
  }
  if (glyph == 0) {
    const auto entry = f.unicode->find(static_cast<int32_t>(code));
    if (entry != f.unicode->end() && !entry->second.empty()) {
      // Then the first code point of the code's Unicode text is looked up through the face's
      // charmap.
      glyph = FT_Get_Char_Index(face, static_cast<FT_ULong>(static_cast<uint32_t>(entry->second.front())));
    }
  }
  // Simple fonts try the code itself last.
  if (glyph == 0 && !f.composite) glyph = font_code_to_glyph(false, f.glyph_map, face, static_cast<int>(code));
  // Glyph 0 is the missing glyph. An index past the glyph count is rejected whenever the face
  // reports a count.
  if (glyph == 0 || (face->num_glyphs >= 1 && glyph >= static_cast<FT_UInt>(face->num_glyphs))) return std::nullopt;
  if (FT_Load_Glyph(face, glyph, kOutlineLoadFlags) != 0 || face->glyph->format != FT_GLYPH_FORMAT_OUTLINE ||
      face->glyph->outline.n_points < 1) {
    return std::nullopt;
  }
  FT_BBox outline;
  if (FT_Outline_Get_BBox(&face->glyph->outline, &outline) != 0) return std::nullopt;
  // Font units become text-space units per em: with 2048 units per em, a yMax of 1434 gives 0.700.
  const double unit = f.face->units_per_em();
  return area(static_cast<float>(outline.xMin / unit), static_cast<float>(outline.yMin / unit),
              static_cast<float>(outline.xMax / unit), static_cast<float>(outline.yMax / unit));
}

}  // namespace QvExtract
