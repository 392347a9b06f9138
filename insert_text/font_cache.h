#pragma once
// The process-wide cache of the fonts that text insertion draws with: the fonts of the
// last scanned fonts directory, in four style buckets, and the directory scan.

#include <array>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "insert_text/font_slot.h"

namespace Quorvex {

// Indexed [bold][italic]; slots in scan order.
using FontBuckets = std::array<std::array<std::vector<FontSlot>, 2>, 2>;

struct FontCache {
  FontCache() = default;
  ~FontCache();
  FontCache(const FontCache&) = delete;
  FontCache& operator=(const FontCache&) = delete;

  // Taken around every layout and shaping step, by MeasureTextWidth too: HarfBuzz
  // shaping over the cache's faces runs on one thread at a time. Taken after cache_mutex.
  std::mutex shaping_mutex;

  // Held for the whole of a text-insertion call: guards everything below.
  std::mutex cache_mutex;
  FT_Library ft_library = nullptr;  // made on first need, released with the cache
  std::string fonts_dir;            // the directory argument whose scan the buckets hold
  FontBuckets buckets;
  // Per bucket one copy of each slot's coverage, index-aligned with the slots: what
  // font choice reads.
  std::array<std::array<std::vector<std::vector<uint8_t>>, 2>, 2> coverage_copies;

  bool has_fonts() const;
  // Destroys the copies, then the slots (bold italic bucket first, last slot first).
  void clear_fonts();
  void rebuild_coverage_copies();
  void reset_call_state();
};

// The process's cache, made at load.
FontCache& font_cache();

// Appends a slot to buckets[bold][italic] for every face insertion can embed (TrueType or
// CFF outlines in an sfnt; each face of a collection) of the files directly inside `dir`
// (links followed, regular files only, told by their content whatever their names), in
// file-name order, up to kMaxScannedFonts slots in all. Never fails: what cannot be read
// is skipped.
void ScanFontsDirectory(const std::filesystem::path& dir, FT_Library library, FontBuckets& buckets);

// The folders searched when the fonts directory gives no font, in order: the "fonts" folder
// installed with the module, then "fonts" and "quorvex/fonts" in the source tree the module
// was built from, then the same relative to the working directory.
std::vector<std::filesystem::path> BuiltInFontFolders();

// What a caller is told when no font can be found for text insertion.
inline std::string NoFontsFoundMessage(const std::string& fonts_dir) {
  return "No fonts found in user dir '" + fonts_dir + "' and no built-in fonts available.";
}

// Makes the cache hold the fonts for `fonts_dir`: keeps the cached scan (its per-call
// state cleared) when it holds fonts of that same argument, else scans it, then each of
// `fallback_folders` until one gives fonts. False when no font was found (said on
// standard error) or FreeType cannot start; the caller holds cache_mutex.
bool ResolveFontCache(FontCache& cache, const std::string& fonts_dir,
                      std::span<const std::filesystem::path> fallback_folders);

}  // namespace Quorvex
