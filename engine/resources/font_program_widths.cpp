// The advances a font program gives a font's codes, measured when a code is first asked for.

#include <array>
#include <atomic>
#include <bit>
#include <mutex>

#include "engine/document/document.h"
#include "engine/document/filters/stream_filters.h"
#include "engine/resources/font_dictionary.h"
#include "engine/resources/font_program.h"
#include "engine/resources/glyph_name_index.h"
#include "engine/resources/page_resources.h"
#include "engine/resources/substitute_glyphs.h"
#include "engine/syntax/dict_reader.h"

namespace QvExtract {

namespace {

constexpr FT_Int32 kMeasureLoadFlags = FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;
constexpr int32_t kLastTableCode = 65535;
// Fewer names are found sooner by FreeType's scan than by reading every glyph's name first.
constexpr size_t kMinTabledNames = 32;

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

// Where a composite font's face comes from, and how its CIDs find their glyphs.
struct ProgramSource {
  std::shared_ptr<const QvPdfObject> stored;  // the program's stream object; null: substitutes only
  std::vector<QvStreamFilter> filters;        // read from its dictionary when the font was built
  std::string base_name;                // for the substitute files
  QvCidToGidMap glyph_map;
  std::shared_ptr<const QvCodeToUnicodeMap> unicode;
};

// A CID's glyph is the first with an advance of: the glyph map's (or its code point's, when
// the map gives none), then the glyph map's, then its code point's. A composite font's face
// keeps its charmap, so each CID is measured alike whatever was asked before: the face is
// opened when a CID first needs it and stays open.
class ProgramWidths final : public QvMeasuredWidths {
 public:
  explicit ProgramWidths(ProgramSource source)
      : stored_(std::move(source.stored)), filters_(std::move(source.filters)), source_(std::move(source)) {}
  ProgramWidths(const ProgramWidths&) = delete;
  ProgramWidths& operator=(const ProgramWidths&) = delete;
  ~ProgramWidths() override {
    if (!face_) return;
    std::scoped_lock lock(shared_freetype().mutex);
    FT_Done_Face(face_);
  }

  std::optional<float> width(int32_t code) const override {
    if (code < 0) return std::nullopt;
    std::optional<float> advance;
    if (code <= kLastTableCode && table_.find(code, advance)) return advance;
    std::scoped_lock lock(mutex_);
    return measured(code);
  }

  void add_all(QvCodeWidthMap& widths) const override {
    std::scoped_lock lock(mutex_);
    if (!open()) return;
    const auto add = [&](int32_t code) {
      if (const auto advance = measured(code)) widths.try_emplace(code, *advance);
    };
    for (const auto& [code, code_points] : unicode()) {
      if (code >= 0 && !code_points.empty()) add(code);
    }
    for (int32_t code = 0; code <= last_; ++code) add(code);
  }

 private:
  const QvCodeToUnicodeMap& unicode() const {
    static const QvCodeToUnicodeMap kNone;
    return source_.unicode ? *source_.unicode : kNone;
  }

  // The members below are called with `mutex_` held.

  std::optional<float> measured(int32_t code) const {
    std::optional<float> advance;
    if (code <= kLastTableCode) {
      if (table_.find(code, advance)) return advance;
    } else if (const auto known = wide_.find(code); known != wide_.end()) {
      return known->second;
    }
    if (open()) advance = measure(code);
    if (code <= kLastTableCode) {
      table_.store(code, advance);
    } else {
      wide_.emplace(code, advance);
    }
    return advance;
  }

  // Opens the face once; false when it does not open.
  bool open() const {
    if (opened_) return face_ != nullptr;
    opened_ = true;
    if (stored_) {
      program_ = decode_stream(stored_->stream, filters_);
      if (program_.empty()) program_ = stored_->stream;
      stored_.reset();
    }
    {
      SharedFreeType& shared = shared_freetype();
      std::scoped_lock lock(shared.mutex);
      if (!shared.library) return false;
      if (!program_.empty() &&
          FT_New_Memory_Face(shared.library, program_.data(), static_cast<FT_Long>(program_.size()), 0, &face_) != 0) {
        face_ = nullptr;
      }
      for (const std::string& path : face_ ? std::vector<std::string>{} : find_substitute_font_files(source_.base_name)) {
        substitute_ = QvSubstituteGlyphs::file_bytes(path);
        if (substitute_ && FT_New_Memory_Face(shared.library, substitute_->data(),
                                              static_cast<FT_Long>(substitute_->size()), 0, &face_) == 0) {
          break;
        }
        face_ = nullptr;
        substitute_.reset();
      }
    }
    if (!face_) return false;
    FT_Select_Charmap(face_, FT_ENCODING_UNICODE);
    // A CID whose map gives no glyph only finds one through its code points: the CIDs past
    // the map's (or the face's) last glyph are not tried by CID.
    const QvCidToGidMap& map = source_.glyph_map;
    const FT_Long face_glyphs = face_->num_glyphs;
    if (!map.present) {
      last_ = -1;
    } else if (!map.identity) {
      last_ = static_cast<int32_t>(map.glyphs.size()) - 1;
    } else {
      last_ = face_glyphs >= 1 ? static_cast<int32_t>(std::min<FT_Long>(face_glyphs, 65536)) - 1 : kLastTableCode;
    }
    return true;
  }

  std::optional<float> measure(int32_t code) const {
    const auto entry = unicode().find(code);
    const std::vector<int32_t>* points = entry == unicode().end() ? nullptr : &entry->second;
    if (points && !points->empty()) {
      FT_UInt glyph = font_code_to_glyph(true, source_.glyph_map, face_, code);
      if (glyph == 0) glyph = unicode_glyph(face_, *points);
      if (const auto advance = glyph_advance(face_, glyph)) return advance;
    }
    if (code > last_) return std::nullopt;
    FT_UInt glyph = font_code_to_glyph(true, source_.glyph_map, face_, code);
    if (glyph == 0 && points) glyph = unicode_glyph(face_, *points);
    return glyph_advance(face_, glyph);
  }

  // The program is decoded when the face is first opened; the face reads it (or the
  // substitute's bytes) in place.
  mutable std::shared_ptr<const QvPdfObject> stored_;
  const std::vector<QvStreamFilter> filters_;
  mutable std::vector<uint8_t> program_;
  mutable std::shared_ptr<const std::vector<uint8_t>> substitute_;  // the substitute file the face reads
  const ProgramSource source_;
  mutable std::mutex mutex_;
  mutable bool opened_ = false;
  mutable FT_Face face_ = nullptr;
  mutable int32_t last_ = -1;
  mutable MeasuredTable table_;
  mutable std::unordered_map<int32_t, std::optional<float>> wide_;
};

}  // namespace

void load_widths_from_font_program(QvPdfDocument& doc, const QvPdfObject& font, const QvCodeToUnicodeMap& unicode,
                                   const std::map<int, std::string>& glyph_names, QvCodeWidthMap& widths) {
  if (!thread_freetype_library()) return;
  const std::string descriptor = get_font_descriptor_text(doc, font.dict);
  const QvFontFace face(doc, descriptor,
                        normalize_font_base_name(parse_name_after_key(font.dict, "/BaseFont", QxKeyRule::kWholeName)));
  if (!face) return;
  const FT_Face f = face.face();
  FT_Select_Charmap(f, FT_ENCODING_UNICODE);
  // A substitute file's glyphs are looked up and measured once per process.
  QvSubstituteGlyphs* substitute = face.substitute_path().empty() ? nullptr : QvSubstituteGlyphs::of(face.substitute_path());
  const auto measure = [&](int32_t code, FT_UInt glyph) {
    const auto advance = substitute ? substitute->advance(glyph, [f](FT_UInt g) { return glyph_advance(f, g); })
                                    : glyph_advance(f, glyph);
    if (advance) widths[code] = *advance;
  };
  // Each step over all codes in turn: a face without a Unicode charmap may change charmap
  // as codes are tried.
  if (FT_HAS_GLYPH_NAMES(f)) {
    const std::optional<QvGlyphNameIndex> names =
        substitute || glyph_names.size() < kMinTabledNames ? std::nullopt : std::optional<QvGlyphNameIndex>(f);
    const auto name_glyph = [&](const std::string& name) {
      if (substitute) return substitute->name_index(f, name);
      return names ? names->find(name) : FT_Get_Name_Index(f, name.c_str());
    };
    for (const auto& [code, name] : glyph_names) {
      if (!widths.contains(code)) measure(code, name_glyph(name));
    }
  }
  for (const auto& [code, code_points] : unicode) {
    if (code < 0 || widths.contains(code) || code_points.empty()) continue;
    measure(code, unicode_glyph(f, code_points));
  }
  const QvCidToGidMap no_map;
  for (int32_t code = 0; code <= 255; ++code) {
    if (widths.contains(code)) continue;
    FT_UInt glyph = font_code_to_glyph(false, no_map, f, code);
    if (glyph == 0) {
      if (const auto entry = unicode.find(code); entry != unicode.end()) glyph = unicode_glyph(f, entry->second);
    }
    measure(code, glyph);
  }
}

std::shared_ptr<const QvMeasuredWidths> measure_widths_from_font_program(
    QvPdfDocument& doc, const QvPdfObject& font, std::shared_ptr<const QvCodeToUnicodeMap> unicode) {
  ProgramSource source;
  const QvPdfObject descendant = read_first_descendant(doc, font.dict);
  if (!descendant.dict.empty()) source.glyph_map = read_cid_glyph_map(doc, descendant.dict);
  std::string descriptor = get_font_descriptor_text(doc, font.dict);
  if (descriptor.empty() && !descendant.dict.empty()) descriptor = get_font_descriptor_text(doc, descendant.dict);
  std::string base_name = parse_name_after_key(font.dict, "/BaseFont", QxKeyRule::kWholeName);
  if (base_name.empty()) base_name = parse_name_after_key(descendant.dict, "/BaseFont", QxKeyRule::kWholeName);
  source.base_name = normalize_font_base_name(base_name);
  if (const int ref = descriptor.empty() ? 0 : font_file_ref(descriptor, kBuilderFontFileKeys); ref > 0) {
    std::shared_ptr<const QvPdfObject> program = doc.read_shared_obj(ref);
    if (program->has_stream && !program->stream.empty()) {
      source.filters = read_stream_filters(program->dict, &doc);
      source.stored = std::move(program);
    }
  }
  source.unicode = std::move(unicode);
  return std::make_shared<const ProgramWidths>(std::move(source));
}

}  // namespace QvExtract
