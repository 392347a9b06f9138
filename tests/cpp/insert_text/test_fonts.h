#pragma once
// Fonts for the insertion tests: the small generated fonts (tests/fontgen), the built-in
// fonts that set-up copies into fonts/, temporary font folders and caches made of files.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "insert_text/font_cache.h"

namespace Quorvex::test {

namespace fs = std::filesystem;

// Thrown for a font file the set-up did not make: the test stops there, with a failure that
// says how to set the fonts up, instead of going on without the font (or crashing on it).
class MissingTestFont : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline fs::path existing_font(const fs::path& path, const std::string& set_up) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) throw MissingTestFont("font file " + path.string() + " is missing: " + set_up);
  return path;
}

// A font the test build makes with tests/fontgen/make_test_fonts.py.
inline fs::path test_font(const std::string& name) {
  return existing_font(fs::path(QV_TEST_FONTS_DIR) / name,
                       "the build makes it with tests/fontgen/make_test_fonts.py, which needs Debian's "
                       "python3-fonttools (scripts/bootstrap.sh installs it)");
}
// A built-in font, which set-up copies into fonts/ of the source tree.
inline fs::path builtin_font(const std::string& name) {
  return existing_font(fs::path(QV_SOURCE_DIR) / "fonts" / name,
                       "run scripts/module_fonts.sh (scripts/bootstrap.sh runs it) to set up the fonts");
}

inline std::vector<uint8_t> read_bytes(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A temporary folder, removed with the object.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "qv_fonts_XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code error;
    fs::remove_all(path_, error);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const fs::path& path() const { return path_; }
  void copy(const fs::path& from, const std::string& name) const { fs::copy_file(from, path_ / name); }
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path_ / name, std::ios::binary) << bytes;
  }

 private:
  fs::path path_;
};

// A cache holding the faces of the font files in this order, each in the bucket of its
// style, with its coverage copies made.
inline std::unique_ptr<FontCache> cache_of(const std::vector<fs::path>& files) {
  auto cache = std::make_unique<FontCache>();
  EXPECT_EQ(FT_Init_FreeType(&cache->ft_library), 0);
  for (const fs::path& file : files) {
    std::vector<FontSlot> slots = LoadFontSlots(cache->ft_library, read_bytes(file), file.filename().string(), 256);
    if (slots.empty()) throw MissingTestFont("font file " + file.string() + " holds no face the cache can load");
    for (FontSlot& slot : slots) cache->buckets[slot.bold][slot.italic].push_back(std::move(slot));
  }
  cache->rebuild_coverage_copies();
  return cache;
}

// Bucket and index of a slot of the cache, as "b i k".
inline std::string where(const FontCache& cache, const FontSlot* slot) {
  for (int b = 0; b < 2; ++b)
    for (int i = 0; i < 2; ++i)
      for (size_t k = 0; k < cache.buckets[b][i].size(); ++k)
        if (&cache.buckets[b][i][k] == slot) return std::to_string(b) + " " + std::to_string(i) + " " + std::to_string(k);
  return "none";
}

}  // namespace Quorvex::test
