#pragma once
// What a substitute font file gives glyphs, kept for the process: documents that name a
// standard font without embedding it measure the same few files over and over, and what a
// file gives a glyph depends on that file alone.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace QvExtract {

class QvSubstituteGlyphs {
 public:
  // The record of the file at `path` as it is now; null when the file cannot be identified
  // or the process keeps the records of too many files already.
  static QvSubstituteGlyphs* of(const std::string& path);

  // The file's bytes, shared by the faces open on them and read anew once none is; null when
  // they cannot be read or the file is too large to read whole. A face opened on them maps
  // and unmaps nothing, which on many threads at once would stall them all.
  std::shared_ptr<const std::vector<uint8_t>> bytes(const std::string& path);
  // The bytes of the substitute file at `path`, through its record when it has one; null when
  // the path names no regular file or one too large. Faces always open on bytes read here:
  // FreeType opening the path itself would wait on a FIFO, and fault on a mapped file that
  // another writer shortens.
  static std::shared_ptr<const std::vector<uint8_t>> file_bytes(const std::string& path);
  // FT_Get_Name_Index of `face`, a face opened on the file.
  FT_UInt name_index(FT_Face face, const std::string& name);
  // `measure(glyph)` for a glyph of the file, measured once.
  template <class Measure>
  std::optional<float> advance(FT_UInt glyph, Measure measure) {
    if (const auto known = find_advance(glyph)) return *known;
    const std::optional<float> value = measure(glyph);
    keep_advance(glyph, value);
    return value;
  }

 private:
  std::optional<std::optional<float>> find_advance(FT_UInt glyph);
  void keep_advance(FT_UInt glyph, std::optional<float> value);

  std::mutex bytes_mutex_;  // guards bytes_
  std::weak_ptr<const std::vector<uint8_t>> bytes_;
  std::mutex mutex_;
  std::unordered_map<std::string, FT_UInt> glyphs_by_name_;
  std::unordered_map<FT_UInt, std::optional<float>> advances_;
};

}  // namespace QvExtract
