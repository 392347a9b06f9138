/*
 * Runs one text-insertion call from start to save, holding the process font cache's lock
 * throughout. It resolves the fonts, then lays out every task once to pick each task's font and
 * mark the glyphs and code points used. It embeds each used slot as five new objects and runs the
 * page workers over the pages in parallel. Finally it wraps the new page contents and saves
 * everything as an incremental update. The per-call state in the cache's slots links these stages
 * and is cleared once the pages are done. Each stage's time goes to standard error.
 */
#include "insert_text/insert_pipeline.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>

#include "engine/document/document.h"
#include "engine/document/page_pool.h"
#include "insert_text/base_font_name.h"
#include "insert_text/code_points.h"
#include "insert_text/contents_wrap.h"
#include "insert_text/font_choice.h"
#include "insert_text/font_embedding.h"
#include "insert_text/font_merge.h"
#include "insert_text/font_program.h"
#include "insert_text/insert_pipeline_internal.h"
#include "insert_text/insert_request.h"
#include "insert_text/text_layout.h"

namespace Quorvex {
namespace {

using Clock = std::chrono::steady_clock;
using PageFonts = std::map<int32_t, std::vector<FontSlot*>>;


// The nanosecond count divided by 1e9 gives seconds, e.g. 1,500,000,000 ns gives 1.5.
double seconds_between(Clock::time_point from, Clock::time_point to) {
  return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count()) / 1e9;
}

// Every task's primary font, and the fonts and code points the call will draw with
// (marked in the slots with the glyph texts shaping gives).
PageFonts pre_layout(FontCache& cache, const QvTaskMap<QvInsertTextTask>& tasks) {
  // page_fonts[index] holds one primary font per task, in the order of the page's tasks.
  PageFonts page_fonts;
  for (const auto& [index, page_tasks] : tasks) {
    std::vector<FontSlot*>& fonts = page_fonts[index];
    for (const QvInsertTextTask& task : page_tasks) {
      fonts.push_back(ChooseFontSlot(cache, task, NormalizePunctuation(DecodeUtf8(task.text))));
      // A multiline task wraps at its box width (rect [20, 20, 200, 60] gives 180); a single line
      // is laid out at kSingleLineWidth, and fitting it to the box is left to the page workers.
      const float width = task.multiline ? task.rect[2] - task.rect[0] : kSingleLineWidth;
      std::scoped_lock lock(cache.shaping_mutex);
      // kRecord makes the layout write the glyph texts, used glyphs and code points into the slots
      // it shapes with, which later decides which slots are embedded and what their subsets hold.
      LayoutTextLines(PrepareTaskText(task.text), RecordingFontChooser(cache, task), task.size, width,
                      GlyphTextUse::kRecord);
    }
  }
  return page_fonts;
}

// Names the target /Font dictionaries of the pages already hold.
std::set<std::string> taken_font_names(QvExtract::QvPdfDocument& doc, const QvTaskMap<QvInsertTextTask>& tasks) {
  std::set<std::string> taken;
  SharedFontTargets targets;
  // targets is shared across all task pages, so a font dictionary several pages share is looked at
  // with what earlier pages found.
  const ObjectReader read = [&doc](int num) { return doc.read_obj(num); };
  for (const auto& entry : tasks)
    taken.merge(PageFontNames(doc.read_obj(doc.page_object_number(entry.first)), read, targets));
  return taken;
}

// Embeds every used font as objects n, n + 1, ...; returns the next free number and
// fills the page font entries.
int embed_used_fonts(FontCache& cache, int n, std::set<std::string> taken, std::map<int, std::string>& new_objects,
                     std::string& font_entries) {
  // Buckets are walked in a fixed order, regular, italic, bold, then bold italic, so object
  // numbers follow from the cache's contents. Each used slot takes five numbers, n to n + 4, with
  // its Type0 font at n + 4. For example, n = 100 gives objects 100 to 104 and Type0 104, and the
  // next slot starts at 105.
  for (int bold = 0; bold < 2; ++bold) {
    for (int italic = 0; italic < 2; ++italic) {
      std::vector<FontSlot>& bucket = cache.buckets[bold][italic];
      for (size_t index = 0; index < bucket.size(); ++index) {
        FontSlot& slot = bucket[index];
        if (!slot.used) continue;
        // Must come before the name and objects: it sets embedded_face and re-keys gid_to_text and
        // used_glyphs to the ids of the program that is written.
        PrepareEmbeddedProgram(slot, cache.ft_library);
        const FT_Face face = slot.embedded_face ? slot.embedded_face.get() : slot.face.get();
        const std::string name = EmbeddedFontName(face, bold, italic, index);
        // taken is this function's own copy; adding each chosen name keeps later slots from
        // reusing it.
        const std::string base_font = FreeBaseFont(index + bold + italic, name, taken);
        taken.insert(base_font);
        EmbeddedFontObjects objects =
            WriteEmbeddedFontObjects(slot.embedded_bytes, n, face, base_font, slot.gid_to_text, slot.used_glyphs);
        slot.resource_name = objects.resource_name;
        slot.type0_object = n + 4;
        slot.glyph_widths = std::move(objects.widths);
        new_objects.merge(objects.objects);
        // Accumulates "/Name N 0 R " pairs that the page workers put into the pages' font
        // dictionaries.
        font_entries += slot.resource_name + " " + std::to_string(n + 4) + " 0 R ";
        n += 5;
      }
    }
  }
  return n;
}

}  // namespace

std::vector<uint8_t> InsertTextToMultiplePagesInternal(QvExtract::QvPdfDocument* doc,
                                                       const QvTaskMap<QvInsertTextTask>& tasks,
                                                       const std::string& fonts_dir, const InsertProgress& progress,
                                                       int thread_count, bool fit_spacing,
                                                       std::span<const std::filesystem::path> fallback_folders) {
  // A null document or empty task map returns empty before any check or lock.
  if (!doc || tasks.empty()) return {};
  // Refused requests throw here, before the font cache is locked or touched.
  CheckInsertionRequest(*doc, tasks);

  const Clock::time_point start = Clock::now();
  FontCache& cache = font_cache();
  // Held until return: the slots' call state belongs to this call, so concurrent calls run one
  // after another.
  std::scoped_lock cache_lock(cache.cache_mutex);
  // With no FreeType library the call returns empty; with a library but no font found it throws.
  if (!ResolveFontCache(cache, fonts_dir, fallback_folders)) {
    if (!cache.ft_library) return {};
    throw std::runtime_error(NoFontsFoundMessage(fonts_dir));
  }
  const PageFonts page_fonts = pre_layout(cache, tasks);
  const Clock::time_point resolved = Clock::now();

  std::map<int, std::string> new_objects;
  std::map<int, std::string> changed_objects;
  std::string font_entries;
  // New objects start one past the document's highest object id.
  const int n = embed_used_fonts(cache, doc->get_max_obj_id() + 1, taken_font_names(*doc, tasks), new_objects,
                                 font_entries);
  const Clock::time_point embedded = Clock::now();

  TextPageList page_list(tasks.begin(), tasks.end());
  std::map<int32_t, std::vector<uint8_t>> page_contents;
  std::map<int32_t, OldContentState> old_states;
  TextWorkerShared shared{.page_list = page_list,
                          .document_mutex = {},
                          .document = *doc,
                          .font_entries = font_entries,
                          .font_targets = {},
                          .results_mutex = {},
                          .changed_objects = changed_objects,
                          .page_fonts = page_fonts,
                          .fit_spacing = fit_spacing,
                          .page_contents = page_contents,
                          .old_states = old_states,
                          .progress = progress,
                          .total_pages = static_cast<int32_t>(tasks.size()),
                          .font_cache = cache};
  // Each entry of page_list is handed to InsertTextPage exactly once; the workers write their
  // results through the references in shared.
  QvExtract::run_page_pool(page_list.size(), PageWorkerCount(thread_count, page_list.size()),
                           [&shared](size_t entry) { InsertTextPage(shared, entry); });
  const Clock::time_point pages_done = Clock::now();

  // The workers were the last readers of the slots' glyph widths and embedded fonts; wrapping and
  // saving work only on the collected objects.
  cache.reset_call_state();
  // n is the first number after the font objects, so any objects the wrapping adds do not collide
  // with them.
  WrapPageContents(n, page_contents, old_states, changed_objects, new_objects, *doc);
  const Clock::time_point wrapped = Clock::now();

  // Throws instead of returning an empty update when the file cannot take one.
  std::vector<uint8_t> result = SaveInsertionUpdate(*doc, changed_objects, new_objects);
  const Clock::time_point saved = Clock::now();
  std::cerr << "Text Insert Profiling:\n"
            << "  Font Resolve: " << seconds_between(start, resolved) << "s\n"
            << "  Font Subset : " << seconds_between(resolved, embedded) << "s\n"
            << "  Pages Loop  : " << seconds_between(embedded, pages_done) << "s\n"
            << "  Dict Update : " << seconds_between(pages_done, wrapped) << "s\n"
            << "  Save Increm : " << seconds_between(wrapped, saved) << "s\n"
            << std::flush;
  return result;
}

std::vector<uint8_t> InsertTextToMultiplePages(QvExtract::QvPdfDocument* doc,
                                               const QvTaskMap<QvInsertTextTask>& tasks,
                                               const std::string& fonts_dir, InsertProgress progress,
                                               int thread_count) {
  // Lines too wide for their box are drawn smaller, and the built-in folders are the fallback.
  return InsertTextToMultiplePagesInternal(doc, tasks, fonts_dir, progress, thread_count, false, BuiltInFontFolders());
}

std::vector<uint8_t> InsertTextToMultiplePagesFitSpacing(QvExtract::QvPdfDocument* doc,
                                                         const QvTaskMap<QvInsertTextTask>& tasks,
                                                         const std::string& fonts_dir, InsertProgress progress,
                                                         int thread_count) {
  // Same as above, but fit_spacing squeezes an over-wide line horizontally.
  return InsertTextToMultiplePagesInternal(doc, tasks, fonts_dir, progress, thread_count, true, BuiltInFontFolders());
}

size_t PageWorkerCount(int thread_count, size_t pages) {
  // A non-positive request is passed as 0, which leaves the count to the pool.
  return QvExtract::pool_worker_count(thread_count > 0 ? static_cast<size_t>(thread_count) : 0, pages);
}

std::string create_hex_string_single(uint32_t glyph_id) {
  char text[16];
  // For example, glyph 0x1A gives "<001A>" and 0x12345 gives "<12345>"; 16 bytes hold the eight
  // hex digits of any uint32_t with brackets and terminator.
  std::snprintf(text, sizeof text, "<%04X>", glyph_id);
  return text;
}

}  // namespace Quorvex
