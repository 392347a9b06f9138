// The advances a font program gives a font's codes, measured when a code is first asked for.

#include <array>
#include <atomic>
#include <bit>
#include <mutex>

#include "engine/document/document.h"
#include "engine/resources/font_dictionary.h"
#include "engine/resources/font_program.h"
#include "engine/resources/key_values.h"
#include "engine/resources/page_resources.h"

namespace QvExtract {

namespace {

constexpr FT_Int32 kMeasureLoadFlags = FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;
constexpr int32_t kLastTableCode = 65535;

// One library for the faces that outlive the thread that opened them: their faces may be used
// from any thread (one at a time each) as long as opening and closing them is serialised.
struct SharedFreeType {
  std::mutex mutex;
  FT_Library library = nullptr;
};

SharedFreeType& shared_freetype() {
  // Never released: a document may close its fonts while the process exits.
  static SharedFreeType* const shared = [] {
    auto* made = new SharedFreeType;
    if (FT_Init_FreeType(&made->library) != 0) made->library = nullptr;
    return made;
  }();
  return *shared;
}

FT_UInt unicode_glyph(FT_Face face, const std::vector<int32_t>& code_points) {
  return code_points.empty() ? 0 : FT_Get_Char_Index(face, static_cast<FT_ULong>(static_cast<uint32_t>(code_points[0])));
}

// The advance of a glyph in text space units; nothing for glyph 0, a glyph outside the face
// or one that does not load.
std::optional<float> glyph_advance(FT_Face face, FT_UInt glyph) {
  if (glyph == 0 || (face->num_glyphs >= 1 && glyph >= static_cast<FT_UInt>(face->num_glyphs))) return std::nullopt;
  if (FT_Load_Glyph(face, glyph, kMeasureLoadFlags) != 0) return std::nullopt;
  const double units_per_em = face->units_per_EM ? face->units_per_EM : 1000.0;
  return static_cast<float>(static_cast<double>(face->glyph->metrics.horiAdvance) / units_per_em);
}

// What is known of codes 0-65535, read without a lock: blocks of 256 entries, made when
// first written; an entry is 0 until its code is measured.
class MeasuredTable {
 public:
  MeasuredTable() = default;
  MeasuredTable(const MeasuredTable&) = delete;
  MeasuredTable& operator=(const MeasuredTable&) = delete;
  ~MeasuredTable() {
    for (auto& block : blocks_) delete block.load(std::memory_order_relaxed);
  }

  // False while the code is not measured; else true, with its advance if it has one.
  bool find(int32_t code, std::optional<float>& advance) const {
    const Block* block = blocks_[static_cast<size_t>(code) >> 8].load(std::memory_order_acquire);
    if (!block) return false;
    const uint64_t entry = block->entries[static_cast<size_t>(code) & 255].load(std::memory_order_acquire);
    if (!(entry & kMeasured)) return false;
    advance.reset();
    if (entry & kHasAdvance) advance = std::bit_cast<float>(static_cast<uint32_t>(entry));
    return true;
  }
  // Writers hold one lock.
  void store(int32_t code, std::optional<float> advance) {
    std::atomic<Block*>& slot = blocks_[static_cast<size_t>(code) >> 8];
    Block* block = slot.load(std::memory_order_relaxed);
    if (!block) {
      block = new Block;
      slot.store(block, std::memory_order_release);
    }
    const uint64_t entry = kMeasured | (advance ? kHasAdvance | std::bit_cast<uint32_t>(*advance) : 0);
    block->entries[static_cast<size_t>(code) & 255].store(entry, std::memory_order_release);
  }

 private:
  static constexpr uint64_t kMeasured = uint64_t{1} << 33;
  static constexpr uint64_t kHasAdvance = uint64_t{1} << 32;
  struct Block {
    std::array<std::atomic<uint64_t>, 256> entries{};
  };
  std::array<std::atomic<Block*>, (kLastTableCode + 1) / 256> blocks_{};
};

// Where the face comes from, and how its codes find their glyphs.
struct ProgramSource {
  std::shared_ptr<const std::vector<uint8_t>> program;  // null or empty: substitutes only
  std::string base_name;                               // for the substitute files
  bool composite = false;
  QvCidToGidMap glyph_map;
  std::map<int, std::string> glyph_names;
  std::shared_ptr<const QvCodeToUnicodeMap> unicode;
  std::vector<bool> stated;  // simple fonts: the codes 0-255 the font states a width for
  std::optional<QvCodeRange> codes;
};

// A code's glyph is looked for in steps (by its name, through its code points, by the code);
// each step takes the first glyph with an advance. A face with a Unicode charmap answers each
// code alike whatever was asked before; a simple font's face without one changes charmap as
// codes are tried, so its codes are all measured at once, in the order they always are.
class ProgramWidths final : public QvMeasuredWidths {
 public:
  explicit ProgramWidths(ProgramSource source) : source_(std::move(source)) {}
  ProgramWidths(const ProgramWidths&) = delete;
  ProgramWidths& operator=(const ProgramWidths&) = delete;
  ~ProgramWidths() override {
    if (!face_) return;
    std::scoped_lock lock(shared_freetype().mutex);
    FT_Done_Face(face_);
  }

  std::optional<float> width(int32_t code) const override {
    if (!wanted(code)) return std::nullopt;
    std::optional<float> advance;
    if (code <= kLastTableCode && table_.find(code, advance)) return advance;
    std::scoped_lock lock(mutex_);
    return measured(code);
  }

  void add_all(QvCodeWidthMap& widths) const override {
    std::scoped_lock lock(mutex_);
    if (!open()) return;
    const auto add = [&](int32_t code) {
      if (!wanted(code)) return;
      if (const auto advance = measured(code)) widths.try_emplace(code, *advance);
    };
    if (use_names_) {
      for (const auto& [code, name] : source_.glyph_names) add(code);
    }
    for (const auto& [code, code_points] : unicode()) {
      if (!code_points.empty()) add(code);
    }
    for (int32_t code = 0; code <= last_; ++code) add(code);
  }

 private:
  bool wanted(int32_t code) const {
    return code >= 0 && (!source_.codes || (code >= source_.codes->first && code <= source_.codes->last));
  }
  const QvCodeToUnicodeMap& unicode() const {
    static const QvCodeToUnicodeMap kNone;
    return source_.unicode ? *source_.unicode : kNone;
  }
  const std::vector<int32_t>* code_points(int32_t code) const {
    const auto entry = unicode().find(code);
    return entry == unicode().end() ? nullptr : &entry->second;
  }

  // The members below are called with `mutex_` held.

  std::optional<float> measured(int32_t code) const {
    std::optional<float> advance;
    if (code <= kLastTableCode) {
      if (table_.find(code, advance)) return advance;
    } else if (const auto known = wide_.find(code); known != wide_.end()) {
      return known->second;
    }
    if (open()) {
      if (!in_order_) advance = measure(code);
      if (in_order_ && !all_measured_) {
        measure_all_in_order();
        return measured(code);
      }
    }
    remember(code, advance);
    return advance;
  }

  void remember(int32_t code, std::optional<float> advance) const {
    if (code <= kLastTableCode) {
      table_.store(code, advance);
    } else {
      wide_.emplace(code, advance);
    }
  }

  bool open() const {
    if (opened_) return face_ != nullptr;
    opened_ = true;
    {
      SharedFreeType& shared = shared_freetype();
      std::scoped_lock lock(shared.mutex);
      if (!shared.library) return false;
      const std::vector<uint8_t>* program = source_.program.get();
      if (program && !program->empty() &&
          FT_New_Memory_Face(shared.library, program->data(), static_cast<FT_Long>(program->size()), 0, &face_) != 0) {
        face_ = nullptr;
      }
      for (const std::string& path : face_ ? std::vector<std::string>{} : find_substitute_font_files(source_.base_name)) {
        if (FT_New_Face(shared.library, path.c_str(), 0, &face_) == 0) break;
        face_ = nullptr;
      }
    }
    if (!face_) return false;
    FT_Select_Charmap(face_, FT_ENCODING_UNICODE);
    use_names_ = !source_.composite && FT_HAS_GLYPH_NAMES(face_);
    in_order_ = !source_.composite && face_->charmap == nullptr;
    // A CID whose map gives no glyph only finds one through its code points: the CIDs past
    // the map's (or the face's) last glyph are not tried by CID.
    if (source_.composite) {
      const QvCidToGidMap& map = source_.glyph_map;
      const FT_Long face_glyphs = face_->num_glyphs;
      if (!map.present) {
        last_ = -1;
      } else if (!map.identity) {
        last_ = static_cast<int32_t>(map.glyphs.size()) - 1;
      } else {
        last_ = face_glyphs >= 1 ? static_cast<int32_t>(std::min<FT_Long>(face_glyphs, 65536)) - 1 : kLastTableCode;
      }
    }
    return true;
  }

  // The steps for one code.
  std::optional<float> measure(int32_t code) const {
    if (use_names_) {
      const auto name = source_.glyph_names.find(code);
      if (name != source_.glyph_names.end()) {
        if (const auto advance = glyph_advance(face_, FT_Get_Name_Index(face_, name->second.c_str()))) return advance;
      }
    }
    const std::vector<int32_t>* points = code_points(code);
    if (points && !points->empty()) {
      FT_UInt glyph = source_.composite ? font_code_to_glyph(true, source_.glyph_map, face_, code) : 0;
      if (glyph == 0) glyph = unicode_glyph(face_, *points);
      if (const auto advance = glyph_advance(face_, glyph)) return advance;
    }
    if (code <= last_) {
      FT_UInt glyph = font_code_to_glyph(source_.composite, source_.glyph_map, face_, code);
      if (glyph == 0 && points) glyph = unicode_glyph(face_, *points);
      return glyph_advance(face_, glyph);
    }
    return std::nullopt;
  }

  // Each step over all codes in turn, as the charmap changes; a code the font states a width
  // for is never tried.
  void measure_all_in_order() const {
    all_measured_ = true;
    QvCodeWidthMap found;
    const auto done = [&](int32_t code) {
      return (code >= 0 && static_cast<size_t>(code) < source_.stated.size() && source_.stated[code]) ||
             found.contains(code);
    };
    const auto try_glyph = [&](int32_t code, FT_UInt glyph) {
      if (const auto advance = glyph_advance(face_, glyph)) found[code] = *advance;
    };
    if (use_names_) {
      for (const auto& [code, name] : source_.glyph_names) {
        if (!done(code)) try_glyph(code, FT_Get_Name_Index(face_, name.c_str()));
      }
    }
    for (const auto& [code, points] : unicode()) {
      if (code < 0 || done(code) || points.empty()) continue;
      try_glyph(code, unicode_glyph(face_, points));
    }
    for (int32_t code = 0; code <= last_; ++code) {
      if (done(code)) continue;
      FT_UInt glyph = font_code_to_glyph(false, source_.glyph_map, face_, code);
      if (glyph == 0) {
        if (const std::vector<int32_t>* points = code_points(code)) glyph = unicode_glyph(face_, *points);
      }
      try_glyph(code, glyph);
    }
    for (const auto& [code, advance] : found) remember(code, advance);
  }

  const ProgramSource source_;
  mutable std::mutex mutex_;
  mutable bool opened_ = false;
  mutable FT_Face face_ = nullptr;
  mutable bool use_names_ = false;
  mutable bool in_order_ = false;
  mutable bool all_measured_ = false;
  mutable int32_t last_ = 255;
  mutable MeasuredTable table_;
  mutable std::unordered_map<int32_t, std::optional<float>> wide_;
};

}  // namespace

std::shared_ptr<const QvMeasuredWidths> measure_widths_from_font_program(
    QvPdfDocument& doc, const QvPdfObject& font, const QvCodeWidthMap& stated,
    std::shared_ptr<const QvCodeToUnicodeMap> unicode, std::map<int, std::string> glyph_names,
    std::optional<QvCodeRange> codes) {
  ProgramSource source;
  source.composite = is_type0_subtype(font.dict);
  const QvPdfObject descendant = source.composite ? read_first_descendant(doc, font.dict) : QvPdfObject{};
  if (!descendant.dict.empty()) source.glyph_map = read_cid_glyph_map(doc, descendant.dict);
  std::string descriptor = get_font_descriptor_text(doc, font.dict);
  if (descriptor.empty() && !descendant.dict.empty()) descriptor = get_font_descriptor_text(doc, descendant.dict);
  std::string base_name = name_after_key(font.dict, "/BaseFont");
  if (base_name.empty() && source.composite) base_name = name_after_key(descendant.dict, "/BaseFont");
  source.base_name = normalize_font_base_name(base_name);
  if (!descriptor.empty()) source.program = read_font_program(doc, descriptor);
  source.glyph_names = std::move(glyph_names);
  source.unicode = std::move(unicode);
  if (!source.composite) {
    source.stated.assign(256, false);
    for (const auto& [code, width] : stated) {
      if (code >= 0 && code <= 255) source.stated[static_cast<size_t>(code)] = true;
    }
  }
  source.codes = codes;
  return std::make_shared<const ProgramWidths>(std::move(source));
}

}  // namespace QvExtract
