#pragma once
// Measuring a font with FreeType: its embedded program, else a substitute font file found
// by its base-font name. Each thread has its own FreeType library, made on its first use
// and released when the thread ends; a face is opened, used and closed within one step.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/resources/font_records.h"
#include "engine/document/pdf_object.h"

namespace QvExtract {

class QvPdfDocument;

// The calling thread's library; null for good in a thread whose first attempt failed.
FT_Library thread_freetype_library();

// A composite font's CID-to-glyph map: entry n is the glyph of CID n.
struct QvCidToGidMap {
  bool present = false;
  bool identity = false;
  std::vector<uint16_t> glyphs;  // empty when identity
};

// The glyph map of a descendant font's dictionary: identity when it names Identity or
// none; not present when its stream cannot be read.
QvCidToGidMap read_cid_glyph_map(QvPdfDocument& doc, const std::string& descendant);

struct QvScopedFace;

// An open face and the program bytes it reads in place, closed in that order. Inside a font
// build scope the face is the scope's, lent to this one user, with the charmap it opened with.
class QvFontFace {
 public:
  // The first of /FontFile2, /FontFile and /FontFile3 the descriptor refers to, else the
  // substitute files of `base_name` in order. No face when neither opens (or the thread
  // has no library).
  QvFontFace(QvPdfDocument& doc, const std::string& descriptor, const std::string& base_name);
  // The program alone, without substitutes.
  QvFontFace(QvPdfDocument& doc, const std::string& descriptor);
  QvFontFace(const QvFontFace&) = delete;
  QvFontFace& operator=(const QvFontFace&) = delete;
  ~QvFontFace();

  FT_Face face() const { return face_; }
  explicit operator bool() const { return face_ != nullptr; }
  // units_per_EM, or 1000 when the face gives 0.
  double units_per_em() const;
  // The substitute file the face reads; empty for a program's face.
  const std::string& substitute_path() const { return substitute_path_; }

 private:
  void open_program(QvPdfDocument& doc, const std::string& descriptor);
  void open_substitute(const std::string& base_name);

  std::shared_ptr<const std::vector<uint8_t>> program_;  // the bytes its own face reads
  FT_Face face_ = nullptr;
  QvScopedFace* borrowed_ = nullptr;
  std::string substitute_path_;
};

// Fills codes 0-255 of a simple font's `widths` that have none yet with the advances of its
// program's glyphs: by the names its encoding gives them (`glyph_names`), then through their
// code points in `unicode`, then by code.
void load_widths_from_font_program(QvPdfDocument& doc, const QvPdfObject& font, const QvCodeToUnicodeMap& unicode,
                                   const std::map<int, std::string>& glyph_names, QvCodeWidthMap& widths);
// The advances of a composite font's glyphs for its CIDs, each measured when first asked for
// (the program is read now, and decoded and opened when a CID first needs it; the face stays
// open and is used by one thread at a time); through its glyph map, else its code points in
// `unicode` (may be null).
std::shared_ptr<const QvMeasuredWidths> measure_widths_from_font_program(
    QvPdfDocument& doc, const QvPdfObject& font, std::shared_ptr<const QvCodeToUnicodeMap> unicode);

// Substitute font files for a base-font name, in the order they are tried: one file of the
// URW families under "resources/fonts/urw/" (the module's data folder, then the working
// directory and up to five parents), one file of the Windows font folder ("WINDIR", else
// C:\Windows), then that folder's arial.ttf and times.ttf.
std::vector<std::string> find_substitute_font_files(const std::string& name);
// Appends the six places of `file` under "resources/fonts/urw/": here and up to five
// directories up.
void substitute_font_path_candidates(const std::string& file, std::vector<std::string>& out);

// The glyph of a code (simple font: through the face's charmaps) or CID (composite font:
// through the glyph map); 0 for none.
FT_UInt font_code_to_glyph(bool composite, const QvCidToGidMap& map, FT_Face face, int code);

}  // namespace QvExtract
