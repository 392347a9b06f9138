#pragma once
// Choosing a font of the cache for a task and a run of code points: by family, style and
// coverage, with fallbacks that always give a font while the cache holds one.

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "insert_text/font_cache.h"
#include "insert_text/insert_tasks.h"

namespace Quorvex {

// What the layout asks for every font run: a slot of the cache for these code points, or
// none.
using FontChooser = std::function<FontSlot*(std::span<const uint32_t>)>;

// The first slot of buckets[bold][italic] that covers every code point and whose family
// matches `family_key`: equal to it, else containing it or of four or more characters and
// contained in it; none for an empty key.
FontSlot* FindFamilySlot(FontCache& cache, std::span<const uint32_t> code_points, bool bold, bool italic,
                         std::string_view family_key);
// The same without the coverage condition.
FontSlot* FindFamilySlotAnyCoverage(FontCache& cache, bool bold, bool italic, std::string_view family_key);

// The task's family in its style order (named whole in any style before a looser match),
// then any covering font, then the best partial coverage, then the family without
// coverage, then the first font of the cache. None only for an empty list or an empty
// cache. The usual name of a standard family (Times, Courier, sans-serif, ...) stands for
// the built-in family of the same metrics unless a font bears that name; Arabic in no
// family asks for a font made for Arabic. The caller holds cache_mutex. Control
// characters (line feeds and tabs among them) are left out of the coverage and script
// tests.
FontSlot* ChooseFontSlot(FontCache& cache, const QvInsertTextTask& task, std::span<const uint32_t> code_points);

// Chooser of the pre-layout pass: also marks the chosen slot used and records the code
// points it was chosen for.
class RecordingFontChooser {
 public:
  RecordingFontChooser(FontCache& cache, const QvInsertTextTask& task) : cache_(cache), task_(task) {}
  FontSlot* operator()(std::span<const uint32_t> code_points) const;

 private:
  FontCache& cache_;
  const QvInsertTextTask& task_;
};

// Chooser of the page workers: changes nothing.
class PageFontChooser {
 public:
  PageFontChooser(FontCache& cache, const QvInsertTextTask& task) : cache_(cache), task_(task) {}
  FontSlot* operator()(std::span<const uint32_t> code_points) const {
    return ChooseFontSlot(cache_, task_, code_points);
  }

 private:
  FontCache& cache_;
  const QvInsertTextTask& task_;
};

}  // namespace Quorvex
