/*
 * Keeps what the process learns of each substitute font file across documents: its bytes while any
 * caller holds them, glyph indices by name, and glyph advances. A process-wide registry keyed by
 * resolved path, size and write time gives one record per identity, so a rewritten file gets a
 * fresh record. Records are never removed. Each record's maps are guarded by its own lock and stop
 * growing at their caps.
 */
#include "engine/resources/substitute_glyphs.h"

#include <filesystem>
#include <map>
#include <memory>
#include <tuple>

#include "engine/document/limits.h"
#include "engine/document/regular_file.h"
#include "engine/resources/resource_limits.h"

namespace QvExtract {

namespace {

// A file as it is now: where it resolves to, its size and when it was last written.
using FileIdentity = std::tuple<std::string, uintmax_t, std::filesystem::file_time_type>;

struct Registry {
  std::mutex mutex;
  // Records are held by unique_ptr, so the pointers that of() returns stay valid as the map grows.
  std::map<FileIdentity, std::unique_ptr<QvSubstituteGlyphs>> files;
};

Registry& registry() {
  // Never released: a worker may still measure while the process exits.
  static Registry* const made = new Registry;
  return *made;
}

std::shared_ptr<const std::vector<uint8_t>> read_font_file(const std::string& path) {
  std::optional<std::vector<uint8_t>> read = read_regular_file(path, kMaxFontFileBytes);
  return read ? std::make_shared<const std::vector<uint8_t>>(std::move(*read)) : nullptr;
}

}  // namespace

QvSubstituteGlyphs* QvSubstituteGlyphs::of(const std::string& path) {
  std::error_code error;
  std::filesystem::path resolved = std::filesystem::canonical(path, error);
  if (error) return nullptr;
  const uintmax_t size = std::filesystem::file_size(resolved, error);
  if (error) return nullptr;
  const std::filesystem::file_time_type written = std::filesystem::last_write_time(resolved, error);
  if (error) return nullptr;
  Registry& known = registry();
  std::scoped_lock lock(known.mutex);
  FileIdentity identity{resolved.string(), size, written};
  if (const auto it = known.files.find(identity); it != known.files.end()) return it->second.get();
  // Past the cap, a new identity gets no record, and file_bytes reads the file on every call.
  if (known.files.size() >= kMaxSubstituteFiles) return nullptr;
  return known.files.emplace(std::move(identity), std::make_unique<QvSubstituteGlyphs>()).first->second.get();
}

std::shared_ptr<const std::vector<uint8_t>> QvSubstituteGlyphs::bytes(const std::string& path) {
  std::scoped_lock lock(bytes_mutex_);
  // bytes_ is a weak reference, so the bytes are shared while any caller keeps them and are read
  // again once all callers have let go.
  if (auto shared = bytes_.lock()) return shared;
  auto shared = read_font_file(path);
  bytes_ = shared;
  return shared;
}

std::shared_ptr<const std::vector<uint8_t>> QvSubstituteGlyphs::file_bytes(const std::string& path) {
  QvSubstituteGlyphs* const file = of(path);
  return file ? file->bytes(path) : read_font_file(path);
}

FT_UInt QvSubstituteGlyphs::name_index(FT_Face face, const std::string& name) {
  {
    std::scoped_lock lock(mutex_);
    if (const auto it = glyphs_by_name_.find(name); it != glyphs_by_name_.end()) return it->second;
  }
  // The lock is not held during the FreeType lookup, so two threads may look up the same name;
  // emplace keeps the first result.
  const FT_UInt glyph = FT_Get_Name_Index(face, name.c_str());
  std::scoped_lock lock(mutex_);
  if (name.size() <= kMaxSubstituteNameBytes && glyphs_by_name_.size() < kMaxSubstituteNames) {
    glyphs_by_name_.emplace(name, glyph);
  }
  return glyph;
}

// An empty outer optional means the glyph is unrecorded; an empty inner value records a glyph with
// no advance.
std::optional<std::optional<float>> QvSubstituteGlyphs::find_advance(FT_UInt glyph) {
  std::scoped_lock lock(mutex_);
  const auto it = advances_.find(glyph);
  if (it == advances_.end()) return std::nullopt;
  return it->second;
}

void QvSubstituteGlyphs::keep_advance(FT_UInt glyph, std::optional<float> value) {
  std::scoped_lock lock(mutex_);
  if (advances_.size() < kMaxSubstituteAdvances) advances_.emplace(glyph, value);
}

}  // namespace QvExtract
