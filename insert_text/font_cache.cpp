#include "insert_text/font_cache.h"

#include <algorithm>
#include <iostream>
#include <system_error>

#include "engine/document/limits.h"
#include "engine/document/module_location.h"
#include "engine/document/regular_file.h"
#include "insert_text/font_program.h"
#include "insert_text/insert_limits.h"

namespace Quorvex {
namespace {

namespace fs = std::filesystem;

FontCache process_font_cache;

// Regular files directly inside `dir`, sorted by name so that the same contents always
// give the same bucket order (font choice breaks ties by it).
std::vector<fs::path> regular_files(const fs::path& dir) {
  std::vector<fs::path> files;
  std::error_code error;
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    std::error_code status_error;
    if (it->is_regular_file(status_error)) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
  return files;
}

// The whole file when its first bytes are those of a font file insertion can use; else
// nothing, without reading on. The entry may have become a FIFO since the listing: it is
// opened only if it is still a regular file.
std::vector<uint8_t> read_font_file(const fs::path& path) {
  const QvExtract::QvRegularFile file(path.string());
  std::vector<uint8_t> head(4);
  if (!file.is_open() || file.size() > QvExtract::kMaxFontFileBytes || file.read_at(0, head) != head.size() ||
      !HasEmbeddableFontTag(head))
    return {};
  return file.read_whole();
}

size_t slot_count(const FontBuckets& buckets) {
  size_t count = 0;
  for (const auto& row : buckets)
    for (const auto& bucket : row) count += bucket.size();
  return count;
}

}  // namespace

FontCache::~FontCache() {
  clear_fonts();
  if (ft_library) FT_Done_FreeType(ft_library);
}

bool FontCache::has_fonts() const { return slot_count(buckets) > 0; }

void FontCache::clear_fonts() {
  for (auto& row : coverage_copies)
    for (auto& copies : row) copies.clear();
  for (int bold = 1; bold >= 0; --bold) {
    for (int italic = 1; italic >= 0; --italic) {
      auto& bucket = buckets[bold][italic];
      while (!bucket.empty()) bucket.pop_back();
    }
  }
}

void FontCache::rebuild_coverage_copies() {
  for (int bold = 0; bold < 2; ++bold) {
    for (int italic = 0; italic < 2; ++italic) {
      auto& copies = coverage_copies[bold][italic];
      copies.clear();
      for (const FontSlot& slot : buckets[bold][italic]) copies.push_back(slot.coverage);
    }
  }
}

void FontCache::reset_call_state() {
  for (auto& row : buckets)
    for (auto& bucket : row)
      for (FontSlot& slot : bucket) slot.reset_call_state();
}

FontCache& font_cache() { return process_font_cache; }

void ScanFontsDirectory(const fs::path& dir, FT_Library library, FontBuckets& buckets) {
  std::error_code error;
  if (!fs::is_directory(dir, error)) return;
  size_t loaded = slot_count(buckets);
  for (const fs::path& path : regular_files(dir)) {
    if (loaded >= QvExtract::kMaxScannedFonts) return;
    for (FontSlot& slot :
         LoadFontSlots(library, read_font_file(path), path.filename().string(), QvExtract::kMaxScannedFonts - loaded)) {
      if (!SubsetterAccepts(slot, library)) continue;  // skipped like a file that is not there
      buckets[slot.bold][slot.italic].push_back(std::move(slot));
      ++loaded;
    }
  }
}

std::vector<fs::path> BuiltInFontFolders() {
  // The fonts installed with the module first, wherever the source tree and the process are:
  // a "fonts" folder in the working directory must not change what insertion draws with.
  std::vector<fs::path> folders;
  if (const fs::path installed = QvExtract::module_data_directory(); !installed.empty()) {
    folders.push_back(installed / "fonts");
  }
  const fs::path source_root(QV_SOURCE_DIR);
  for (const fs::path& folder : {source_root / "fonts", source_root / "quorvex" / "fonts", fs::path("fonts"),
                                 fs::path("quorvex") / "fonts"}) {
    folders.push_back(folder);
  }
  return folders;
}

bool ResolveFontCache(FontCache& cache, const std::string& fonts_dir, std::span<const fs::path> fallback_folders) {
  if (cache.has_fonts() && fonts_dir == cache.fonts_dir) {
    cache.reset_call_state();
    return true;
  }
  if (!cache.ft_library && FT_Init_FreeType(&cache.ft_library)) {
    cache.ft_library = nullptr;
    return false;
  }
  cache.clear_fonts();
  if (!fonts_dir.empty()) ScanFontsDirectory(fonts_dir, cache.ft_library, cache.buckets);
  for (const fs::path& folder : fallback_folders) {
    if (cache.has_fonts()) break;
    std::error_code error;
    if (fs::is_directory(folder, error)) ScanFontsDirectory(folder, cache.ft_library, cache.buckets);
  }
  if (!cache.has_fonts()) {
    std::cerr << NoFontsFoundMessage(fonts_dir) << std::endl;
    return false;
  }
  cache.rebuild_coverage_copies();
  cache.fonts_dir = fonts_dir;
  return true;
}

}  // namespace Quorvex
