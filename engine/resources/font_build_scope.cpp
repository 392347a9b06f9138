/*
 * Keeps, for the thread that installs it, one FreeType face per program object, one per substitute
 * path, and one encoding per font object, reached through the thread-local pointer that current()
 * returns.
 */
#include "engine/resources/font_build_scope.h"

namespace QvExtract {

namespace {

thread_local QvFontBuildScope* thread_scope = nullptr;

}  // namespace

// A nested scope leaves the outer one installed, so builders keep using the outer scope's maps
// while it lives.
QvFontBuildScope::QvFontBuildScope() : installed_(thread_scope == nullptr) {
  if (installed_) thread_scope = this;
}

QvFontBuildScope::~QvFontBuildScope() {
  // Each scope closes the faces in its own maps, whether or not it was installed.
  for (auto& [ref, scoped] : programs_) {
    if (scoped.face) FT_Done_Face(scoped.face);
  }
  for (auto& [path, scoped] : substitutes_) {
    if (scoped.face) FT_Done_Face(scoped.face);
  }
  if (installed_) thread_scope = nullptr;
}

QvFontBuildScope* QvFontBuildScope::current() { return thread_scope; }

std::shared_ptr<const QvSimpleFontEncoding> QvFontBuildScope::encoding(int font) const {
  const auto known = encodings_.find(font);
  return known == encodings_.end() ? nullptr : known->second;
}

const std::shared_ptr<const QvSimpleFontEncoding>& QvFontBuildScope::keep_encoding(
    int font, std::shared_ptr<const QvSimpleFontEncoding> encoding) {
  // The returned reference points into encodings_ and stays valid only while this scope holds that
  // entry.
  return encodings_.insert_or_assign(font, std::move(encoding)).first->second;
}

}  // namespace QvExtract
