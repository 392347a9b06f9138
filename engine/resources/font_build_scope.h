#pragma once
// What the builders of one font's values share while they run on one thread: each font
// program is read and opened once, each substitute file opened once, and each simple font's
// encoding built once. Outside a scope every builder reads what it needs itself; inside one
// they get the same values.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/resources/font_encoding.h"

namespace QvExtract {

// An open face kept by a scope, lent to one user at a time.
struct QvScopedFace {
  bool tried = false;                                  // opening was attempted
  std::shared_ptr<const std::vector<uint8_t>> bytes;  // the bytes the face reads (none for a mapped file)
  FT_Face face = nullptr;                              // null when it does not open
  FT_CharMap opened_charmap = nullptr;                 // the charmap the face opened with
  bool lent = false;
};

class QvFontBuildScope {
 public:
  // Becomes the calling thread's scope, unless the thread has one already (which then
  // serves both).
  QvFontBuildScope();
  ~QvFontBuildScope();
  QvFontBuildScope(const QvFontBuildScope&) = delete;
  QvFontBuildScope& operator=(const QvFontBuildScope&) = delete;

  // The calling thread's scope; null outside one.
  static QvFontBuildScope* current();

  // The face of the program stream object `ref`, of the substitute file at `path`.
  QvScopedFace& program(int ref) { return programs_[ref]; }
  QvScopedFace& substitute(const std::string& path) { return substitutes_[path]; }
  // The encoding of the font object `font`, once built; null before.
  std::shared_ptr<const QvSimpleFontEncoding> encoding(int font) const;
  const std::shared_ptr<const QvSimpleFontEncoding>& keep_encoding(int font,
                                                                   std::shared_ptr<const QvSimpleFontEncoding> encoding);

 private:
  bool installed_ = false;
  std::map<int, QvScopedFace> programs_;
  std::map<std::string, QvScopedFace> substitutes_;
  std::map<int, std::shared_ptr<const QvSimpleFontEncoding>> encodings_;
};

}  // namespace QvExtract
