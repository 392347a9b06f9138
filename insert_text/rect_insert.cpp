/*
 * Draws filled rectangles on pages as an incremental update. Each page with tasks gets one new
 * content stream, built from what its old content leaves open plus its rectangles. The page
 * dictionary is then rewritten through ContentsWrapper to reach that stream and the shared q and Q
 * wrapper streams. SaveInsertionUpdate appends the changed and new objects.
 */
#include "insert_text/rect_insert.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <stdexcept>
#include <map>
#include <string>

#include "engine/document/dict_reader_objects.h"
#include "engine/document/document.h"
#include "engine/document/page_space.h"
#include "engine/syntax/dict_reader.h"
#include "insert_text/content_numbers.h"
#include "insert_text/contents_wrap.h"
#include "insert_text/insert_request.h"

namespace Quorvex {
namespace {

using Clock = std::chrono::steady_clock;

double seconds_between(Clock::time_point from, Clock::time_point to) {
  return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count()) / 1e9;
}

// Clamps to 0..255 and scales to the 0..1 range rg takes, so 300 gives the same as 255.
std::string colour_component(int32_t value) { return FormatFixed(std::clamp(value, 0, 255) / 255.0, 3); }

// "r g b rg", the rectangle in user space as "x y w h re", and "f".
std::string rectangle_content(const QvInsertRectTask& task, const QvExtract::QvMatrix& inverse) {
  // Min and absolute difference give the lower-left corner and a positive size whichever order the
  // corners land in: if the inverse maps (x, y) to (x, 792 - y), (110, 20) and (10, 70) become
  // (110, 772) and (10, 722), written 10 722 100 50 re.
  const auto [ax, ay] = QvExtract::transform_point(inverse, task.x1, task.y0);
  const auto [bx, by] = QvExtract::transform_point(inverse, task.x0, task.y1);
  return colour_component(task.r) + " " + colour_component(task.g) + " " + colour_component(task.b) + " rg\n" +
         FormatFixed(std::min(ax, bx), 3) + " " + FormatFixed(std::min(ay, by), 3) + " " +
         FormatFixed(std::fabs(ax - bx), 3) + " " + FormatFixed(std::fabs(ay - by), 3) + " re\nf\n";
}

}  // namespace

std::vector<uint8_t> InsertRectsToMultiplePages(QvExtract::QvPdfDocument* doc,
                                                const QvTaskMap<QvInsertRectTask>& tasks, InsertProgress progress,
                                                int /*thread_count*/) {
  if (!doc) return {};
  CheckInsertionRequest(*doc, tasks);

  const Clock::time_point start = Clock::now();
  std::map<int32_t, std::string> page_streams;
  std::map<int32_t, OldContentState> old_states;
  for (const auto& [index, page_tasks] : tasks) {
    // A page with an empty task list gets no stream, and its dictionary stays unchanged.
    if (page_tasks.empty()) continue;
    const QvExtract::QvMatrix inverse = QvExtract::crop_box_page_inverse(doc->get_page_geometry(index));
    const std::vector<uint8_t> old = doc->get_page_content(index);
    // A reference into std::map stays valid as more pages are added; the state is kept for WrapFor
    // in the second loop.
    const OldContentState& state = old_states[index] =
        ReadOldContentState({reinterpret_cast<const char*>(old.data()), old.size()});
    RefuseUnclosable(state, index);
    std::string stream;
    for (const QvInsertRectTask& task : page_tasks) stream += rectangle_content(task, inverse);
    page_streams[index] = ClosingAndContent(state, std::move(stream));
    // Reports the page index and the size of the whole task map, empty lists included.
    if (progress) progress(index, static_cast<int>(tasks.size()));
  }
  const Clock::time_point streams_done = Clock::now();

  // With a highest number of 40, the q and Q wrappers are 41 and 42, three page streams take 43 to
  // 45, and 46 is handed to WrapFor as free.
  const int n = doc->get_max_obj_id() + 1;
  std::map<int, std::string> changed_objects;
  std::map<int, std::string> new_objects{{n, WrapperStreamObject(n, 'q')}, {n + 1, WrapperStreamObject(n + 1, 'Q')}};
  ContentsWrapper wrapper(*doc, n);
  int m = n + 2;
  int free = m + static_cast<int>(page_streams.size());
  for (const auto& [index, stream] : page_streams) {
    // The stream is stored uncompressed, so /Length is its byte count.
    new_objects[m] = std::to_string(m) + " 0 obj\n<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" +
                     stream + "\nendstream\nendobj\n";
    const QvExtract::QvPdfObject page = doc->read_obj(doc->page_object_number(index));
    const std::string page_text = std::to_string(page.num) + " " + std::to_string(page.gen) + " obj\n" +
                                  QvExtract::object_dict(page, QvExtract::QxDictEnd::kTokens) + "\nendobj\n";
    const OldContentWrap old = WrapFor(old_states.at(index), n, free, new_objects);
    std::string wrapped = wrapper.wrap(page_text, m, old, changed_objects);
    // Keyed by the page's own object number, so the update replaces its dictionary.
    changed_objects[page.num] = std::move(wrapped);
    ++m;
  }
  const Clock::time_point dict_done = Clock::now();

  std::vector<uint8_t> result = SaveInsertionUpdate(*doc, changed_objects, new_objects);
  const Clock::time_point saved = Clock::now();
  std::cerr << "Rect Insert Profiling:\n"
            << "  Streams Gen : " << seconds_between(start, streams_done) << "s\n"
            << "  Dict Update : " << seconds_between(streams_done, dict_done) << "s\n"
            << "  Save Increm : " << seconds_between(dict_done, saved) << "s\n"
            << std::flush;
  return result;
}

}  // namespace Quorvex
