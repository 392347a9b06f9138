#include "engine/resources/font_program.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "engine/document/document.h"
#include "engine/document/module_location.h"
#include "engine/encoding/font_style_words.h"
#include "engine/resources/font_build_scope.h"
#include "engine/resources/font_dictionary.h"
#include "engine/resources/page_resources.h"
#include "engine/resources/resource_limits.h"
#include "engine/resources/substitute_glyphs.h"
#include "engine/syntax/dict_reader.h"

namespace QvExtract {

namespace {

constexpr int kMaxSubstituteParentLevels = 5;
constexpr const char* kSubstituteFontFolder = "resources/fonts/urw";

// The worker pools start threads on every call: each thread's library must go with it.
struct ThreadFreeType {
  bool initialised = false;
  FT_Library library = nullptr;
  ~ThreadFreeType() {
    if (library) FT_Done_FreeType(library);
  }
};

thread_local ThreadFreeType thread_freetype;

// The decoded stream of a program stream object (the raw bytes when decoding gives
// nothing); empty when it has none.
std::vector<uint8_t> program_stream_bytes(QvPdfDocument& doc, int ref) {
  const std::shared_ptr<const QvPdfObject> program = doc.read_shared_obj(ref);
  if (!program->has_stream || program->stream.empty()) return {};
  return stream_data(doc, *program);
}

FT_Face open_memory_face(const std::vector<uint8_t>& program) {
  FT_Face face = nullptr;
  const FT_Library library = thread_freetype_library();
  if (!library || program.empty() ||
      FT_New_Memory_Face(library, program.data(), static_cast<FT_Long>(program.size()), 0, &face) != 0) {
    return nullptr;
  }
  return face;
}

// A face on the file, read from `bytes`, which it sets to the file's bytes shared by the faces
// open on them.
FT_Face open_file_face(const std::string& path, std::shared_ptr<const std::vector<uint8_t>>& bytes) {
  bytes = QvSubstituteGlyphs::file_bytes(path);
  return bytes ? open_memory_face(*bytes) : nullptr;
}

// The scope's face, opened on first use and lent to one user at a time with the charmap it
// opened with (its users select others); while it is lent, another face of the same source.
template <class Open>
FT_Face lend_or_open(QvScopedFace& scoped, Open open, QvScopedFace*& borrowed) {
  if (!scoped.tried) {
    scoped.tried = true;
    scoped.face = open();
    if (scoped.face) scoped.opened_charmap = scoped.face->charmap;
  }
  if (!scoped.face) return nullptr;
  if (scoped.lent) return open();
  scoped.lent = true;
  borrowed = &scoped;
  scoped.face->charmap = scoped.opened_charmap;
  return scoped.face;
}

// The decoded stream of the first of /FontFile2, /FontFile and /FontFile3 the descriptor
// refers to (the raw bytes when decoding gives nothing; read once in a font build scope);
// null when it refers to none.
std::shared_ptr<const std::vector<uint8_t>> read_font_program(QvPdfDocument& doc, const std::string& descriptor) {
  const int ref = font_file_ref(descriptor, kBuilderFontFileKeys);
  if (ref <= 0) return nullptr;
  const auto read = [&] { return std::make_shared<const std::vector<uint8_t>>(program_stream_bytes(doc, ref)); };
  QvFontBuildScope* scope = QvFontBuildScope::current();
  if (!scope) return read();
  QvScopedFace& scoped = scope->program(ref);
  if (!scoped.bytes) scoped.bytes = read();
  return scoped.bytes;
}

}  // namespace

QvCidToGidMap read_cid_glyph_map(QvPdfDocument& doc, const std::string& descendant) {
  QvCidToGidMap map;
  const std::string name = parse_name_after_key(descendant, "/CIDToGIDMap", QxKeyRule::kWholeName);
  const int ref = parse_ref_id_after_key(descendant, "/CIDToGIDMap", QxKeyRule::kWholeName);
  if (name == "Identity" || (ref <= 0 && name.empty())) {
    map.present = map.identity = true;
    return map;
  }
  if (ref <= 0) return map;
  const QvPdfObject stream = doc.read_obj(ref);
  if (!stream.has_stream || stream.stream.empty()) return map;
  const std::vector<uint8_t> data = stream_data(doc, stream);
  const size_t count = std::min(data.size() / 2, kMaxCidGlyphs);
  map.glyphs.reserve(count);
  for (size_t n = 0; n < count; ++n) map.glyphs.push_back(static_cast<uint16_t>(data[2 * n] << 8 | data[2 * n + 1]));
  map.present = !map.glyphs.empty();
  return map;
}

FT_Library thread_freetype_library() {
  if (!thread_freetype.initialised) {
    thread_freetype.initialised = true;
    if (FT_Init_FreeType(&thread_freetype.library) != 0) thread_freetype.library = nullptr;
  }
  return thread_freetype.library;
}

QvFontFace::QvFontFace(QvPdfDocument& doc, const std::string& descriptor, const std::string& base_name) {
  if (!thread_freetype_library()) return;
  if (!descriptor.empty()) open_program(doc, descriptor);
  if (!face_) open_substitute(base_name);
}

QvFontFace::QvFontFace(QvPdfDocument& doc, const std::string& descriptor) {
  if (!descriptor.empty() && thread_freetype_library()) open_program(doc, descriptor);
}

QvFontFace::~QvFontFace() {
  if (borrowed_) {
    borrowed_->lent = false;
  } else if (face_) {
    FT_Done_Face(face_);
  }
}

void QvFontFace::open_program(QvPdfDocument& doc, const std::string& descriptor) {
  program_ = read_font_program(doc, descriptor);
  if (!program_) return;
  const auto open = [&] { return open_memory_face(*program_); };
  QvFontBuildScope* scope = QvFontBuildScope::current();
  face_ = scope ? lend_or_open(scope->program(font_file_ref(descriptor, kBuilderFontFileKeys)), open, borrowed_)
                : open();
  if (!face_) program_.reset();
}

void QvFontFace::open_substitute(const std::string& base_name) {
  QvFontBuildScope* scope = QvFontBuildScope::current();
  for (const std::string& path : find_substitute_font_files(base_name)) {
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    const auto open = [&path, &bytes] { return open_file_face(path, bytes); };
    face_ = scope ? lend_or_open(scope->substitute(path), open, borrowed_) : open();
    if (!face_) continue;
    // The bytes live as long as the face that opened on them: the scope's or this one's.
    if (!borrowed_) {
      program_ = std::move(bytes);
    } else {
      borrowed_->bytes = std::move(bytes);
    }
    substitute_path_ = path;
    return;
  }
}

double QvFontFace::units_per_em() const { return face_->units_per_EM ? face_->units_per_EM : 1000.0; }

std::vector<std::string> find_substitute_font_files(const std::string& name) {
  const std::string key = font_name_key(name);
  const auto has = [&key](std::initializer_list<const char*> words) {
    return std::any_of(words.begin(), words.end(), [&key](const char* w) { return key.find(w) != std::string::npos; });
  };
  const bool bold = name_has_style_word(key, kSubstituteBoldNameWords);
  const bool italic = name_has_style_word(key, kItalicNameWords);
  const char* style = bold && italic ? "BoldItalic" : bold ? "Bold" : italic ? "Italic" : "Regular";

  std::vector<std::string> candidates;
  std::string urw;
  if (has({"symbol"})) {
    urw = "StandardSymbolsPS.cff";
  } else if (has({"dingbats"})) {
    urw = "Dingbats.cff";
  } else if (has({"courier", "nimbusmono"})) {
    urw = std::string("NimbusMonoPS-") + style + ".cff";
  } else if (has({"times", "nimbusroman"})) {
    urw = std::string("NimbusRoman-") + style + ".cff";
  } else if (has({"helvetica", "arial", "nimbussans"})) {
    urw = std::string("NimbusSans-") + style + ".cff";
  }
  if (!urw.empty()) {
    // The files installed with the module first, wherever the process runs: a folder of that
    // name near the working directory must not change what the module reads.
    const std::filesystem::path installed = module_data_directory();
    if (!installed.empty()) candidates.push_back((installed / kSubstituteFontFolder / urw).string());
    substitute_font_path_candidates(urw, candidates);
  }

  const char* windir = std::getenv("WINDIR");
  const std::string folder = windir ? std::string(windir) + "\\Fonts\\" : "C:\\Windows\\Fonts\\";
  const char* suffix = bold && italic ? "bi" : bold ? "bd" : italic ? "i" : "";
  std::string windows;
  if (has({"helvetica"})) {
    windows = std::string("arial") + suffix;
  } else if (has({"times"})) {
    windows = std::string("times") + suffix;
  } else if (has({"courier"})) {
    windows = std::string("cour") + suffix;
  } else if (has({"symbol"})) {
    windows = "symbol";
  }
  if (!windows.empty()) candidates.push_back(folder + windows + ".ttf");
  candidates.push_back(folder + "arial.ttf");
  candidates.push_back(folder + "times.ttf");
  return candidates;
}

void substitute_font_path_candidates(const std::string& file, std::vector<std::string>& out) {
  std::string prefix;
  for (int level = 0; level <= kMaxSubstituteParentLevels; ++level, prefix += "../") {
    out.push_back(prefix + kSubstituteFontFolder + "/" + file);
  }
}

FT_UInt font_code_to_glyph(bool composite, const QvCidToGidMap& map, FT_Face face, int code) {
  if (code < 0) return 0;
  if (composite) {
    if (!map.present) return 0;
    if (map.identity) return face->num_glyphs < 1 || code < face->num_glyphs ? static_cast<FT_UInt>(code) : 0;
    return static_cast<size_t>(code) < map.glyphs.size() ? map.glyphs[static_cast<size_t>(code)] : 0;
  }
  FT_UInt glyph = FT_Get_Char_Index(face, static_cast<FT_ULong>(code));
  if (glyph != 0) return glyph;
  const FT_CharMap start = face->charmap;
  for (FT_Int i = 0; i < face->num_charmaps && glyph == 0; ++i) {
    if (face->charmaps[i] == start || FT_Set_Charmap(face, face->charmaps[i]) != 0) continue;
    glyph = FT_Get_Char_Index(face, static_cast<FT_ULong>(code));
  }
  if (face->charmap != start && start) FT_Set_Charmap(face, start);
  return glyph;
}

}  // namespace QvExtract
