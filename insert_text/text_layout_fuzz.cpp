// Fuzz target for text layout: UTF-8 text in, laid out in one font of the built-in fonts
// folder. The first byte picks the line width, from a glyph or two to a whole line.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string_view>

#include "insert_text/font_cache.h"
#include "insert_text/font_choice.h"
#include "insert_text/text_layout.h"

namespace {

constexpr size_t kMaxInputBytes = 1 << 12;

Quorvex::FontCache& one_font_cache() {
  static Quorvex::FontCache cache;
  static std::once_flag loaded;
  std::call_once(loaded, [] {
    // The first built-in folder that has it: beside the module, or in the source tree.
    std::filesystem::path path;
    for (const std::filesystem::path& folder : Quorvex::BuiltInFontFolders()) {
      path = folder / "DejaVuSans.ttf";
      std::error_code error;
      if (std::filesystem::is_regular_file(path, error)) break;
    }
    std::ifstream file(path, std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    FT_Init_FreeType(&cache.ft_library);
    auto slots = Quorvex::LoadFontSlots(cache.ft_library, std::move(bytes), path.filename().string(), 1);
    if (slots.empty()) {
      std::fprintf(stderr, "text_layout_fuzz: cannot load %s (run scripts/bootstrap.sh)\n", path.c_str());
      std::abort();
    }
    cache.buckets[0][0].push_back(std::move(slots.front()));
    cache.rebuild_coverage_copies();
  });
  return cache;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > kMaxInputBytes) return 0;
  Quorvex::FontCache& cache = one_font_cache();
  const float max_width = 2.0f + data[0] * 2.0f;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  Quorvex::QvInsertTextTask task;
  std::scoped_lock lock(cache.shaping_mutex);
  // As a call does: a pass that records the glyph texts, then one that reads them.
  Quorvex::LayoutTextLines(text, Quorvex::RecordingFontChooser(cache, task), 12.0f, max_width,
                           Quorvex::GlyphTextUse::kRecord);
  Quorvex::LayoutTextLines(text, Quorvex::PageFontChooser(cache, task), 12.0f, max_width,
                           Quorvex::GlyphTextUse::kRead);
  cache.reset_call_state();
  return 0;
}
