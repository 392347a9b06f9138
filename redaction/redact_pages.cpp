#include "redaction/redact_pages.h"

#include <algorithm>
#include <optional>
#include <set>
#include <system_error>
#include <thread>

#include "engine/document/document.h"
#include "engine/document/page_pool.h"
#include "engine/document/page_space.h"
#include "engine/resources/drawn_streams.h"
#include "engine/resources/glyph_ink.h"
#include "engine/resources/page_resource_cache.h"
#include "redaction/content_rewriter.h"
#include "redaction/redact_page.h"

namespace quorvex {

namespace {

using FormStreams = std::map<int, std::vector<uint8_t>>;

struct PageJob {
  int page = 0;
  const std::vector<QvRedactZone_TopDown>* zones = nullptr;
  std::vector<uint8_t> content;
  FormStreams forms;  // the forms this page alone rewrote
  QvFormLosses losses;
};

std::vector<uint8_t> redact(QvExtract::QvPdfDocument& doc, PageJob& job, FormStreams& forms,
                            QvExtract::QvGlyphInkReaders& inks) {
  const QvExtract::QvPageGeometry geometry = doc.get_page_geometry(job.page);
  const std::array<float, 6> matrix = QvExtract::top_down_page_matrix(geometry);
  const QvExtract::QvPageExtent extent = QvExtract::page_extent(geometry, matrix);
  std::vector<QvRedactZone_TopDown> zones;
  zones.reserve(job.zones->size());
  for (const QvRedactZone_TopDown& zone : *job.zones) zones.push_back(zone_within_reach(zone, extent.width, extent.height));
  return Quorvex_RedactPage(doc, job.page, zones, forms, matrix, inks, job.losses);
}

// The page's forms, through the forms they draw, include one of `forms`, or may do so where
// the walk of its resources stopped short.
bool draws_any(const QvExtract::QvFormXObjectMap* page_forms, const std::set<int>& forms) {
  std::set<const QvExtract::QvFormXObjectMap*> seen;
  std::vector<const QvExtract::QvFormXObjectMap*> todo{page_forms};
  while (!todo.empty()) {
    const QvExtract::QvFormXObjectMap* map = todo.back();
    todo.pop_back();
    if (!map || !seen.insert(map).second) continue;
    for (const auto& [name, form] : *map) {
      if (forms.count(form.object_number) || form.nested_forms_cut) return true;
      todo.push_back(form.nested_forms.get());
    }
  }
  return false;
}

// The forms, by object number, that the page's content draws.
std::set<int> forms_drawn(QvExtract::QvPdfDocument& doc, int page) {
  FormStreams unchanged;
  QvFormDrawingMap drawings;
  Quorvex_StripPageTextKeys(doc, page, {}, unchanged, drawings);
  std::set<int> forms;
  for (const auto& entry : drawings) forms.insert(entry.first);
  return forms;
}

// A form that a page's redaction changes is refused where something else draws it too,
// which would change with it where no zone asked for it: another page, or, on any page, an
// annotation's appearance, a pattern, a soft mask or a glyph procedure (and the forms these
// draw). The page's own content stream, where it is also a form, counts as drawn by the page.
void refuse_shared_forms(QvExtract::QvPdfDocument& doc, const std::vector<PageJob>& jobs) {
  std::map<int, int> changed;  // form to the page whose redaction changed it, the lowest
  std::map<int, const PageJob*> requested;
  for (const PageJob& job : jobs) {
    requested.emplace(job.page, &job);
    for (const auto& entry : job.forms) changed.emplace(entry.first, job.page);
  }
  if (changed.empty()) return;
  std::set<int> changed_forms;
  for (const auto& entry : changed) changed_forms.insert(entry.first);
  const auto refuse = [](int form, int page, const std::string& other) {
    throw QvRedactionError("page_index " + std::to_string(page) + ": form (object " + std::to_string(form) +
                           ") loses text under a redaction zone but is also " + other +
                           ", which would lose it too; redaction changes nothing else a page or annotation draws");
  };
  QvExtract::QvPageResourceCache& cache = QvExtract::page_resource_cache(doc);
  for (int page = 0, count = doc.count_pages(); page < count; ++page) {
    const QvExtract::QvPageStreams streams = QvExtract::page_streams(doc, page);
    if (streams.cut) {
      throw QvRedactionError("page_index " + std::to_string(page) +
                             ": the page draws more streams than redaction can check for the forms it changes");
    }
    for (const QvExtract::QvHiddenStream& hidden : streams.hidden) {
      const auto found = changed.find(hidden.num);
      if (found != changed.end()) refuse(found->first, found->second, "the " + hidden.what);
    }
    const auto job = requested.find(page);
    const std::vector<int> contents = doc.page_content_streams(page);
    std::set<int> drawn(contents.begin(), contents.end());
    if (job != requested.end()) {
      for (const auto& entry : job->second->losses.drawings) drawn.insert(entry.first);
    } else if (draws_any(cache.get_page_form_xobject_map(page).get(), changed_forms)) {
      drawn.merge(forms_drawn(doc, page));
    }
    for (const int form : drawn) {
      const auto found = changed.find(form);
      if (found != changed.end() && found->second != page)
        refuse(form, found->second,
               (std::count(contents.begin(), contents.end(), form) ? "the content stream of page_index "
                                                                    : "drawn by page_index ") +
                   std::to_string(page));
    }
  }
}

// A page whose dictionary cannot be written back as it reads is refused, never written
// partly: the lowest such page's reason.
void refuse_uncopyable_pages(QvExtract::QvPdfDocument& doc, const std::set<int>& pages) {
  for (const int page : pages) {
    const std::string obstacle = doc.page_copy_obstacle(page);
    if (!obstacle.empty()) throw QvRedactionError(obstacle);
  }
}

// Quorvex_RedactPages of a request that passed its checks.
QvRedactedPages redact_checked(QvExtract::QvPdfDocument& doc, const QvRedactRequest& request, unsigned workers) {
  std::vector<PageJob> jobs;
  jobs.reserve(request.size());
  for (const auto& [page, zones] : request) jobs.push_back({page, &zones, {}, {}, {}});
  QvExtract::QvGlyphInkBoxes ink_boxes;
  // Jobs follow the request's ascending pages, so the pool's lowest failure is the lowest page's.
  QvExtract::run_page_workers(jobs.size(), QvExtract::pool_worker_count(workers, jobs.size()),
                              [&](const QvExtract::QvJobTaker& take_jobs) {
                                QvExtract::QvGlyphInkReaders inks(doc, ink_boxes);
                                take_jobs([&](size_t i) {
                                  PageJob& job = jobs[i];
                                  job.content = redact(doc, job, job.forms, inks);
                                  inks.end_page();
                                });
                              });
  refuse_shared_forms(doc, jobs);
  QvRedactedPages result;
  for (PageJob& job : jobs) {
    result.page_contents.emplace(job.page, std::move(job.content));
    result.form_streams.merge(job.forms);
  }
  // A form keeps its glyphs in place only when each removed glyph's made-up advance holds for
  // every drawing.
  QvFormDrawingMap drawings;
  for (const PageJob& job : jobs) merge_form_drawings(drawings, job.losses.drawings);
  check_form_drawings(drawings);
  // A page whose one content stream is also a form shows that form's final version.
  if (result.form_streams.empty()) return result;
  for (auto& [page, content] : result.page_contents) {
    const std::vector<int> streams = doc.page_content_streams(page);
    if (streams.size() != 1) continue;
    const auto form = result.form_streams.find(streams[0]);
    if (form != result.form_streams.end()) content = form->second;
  }
  return result;
}

}  // namespace

QvRedactedPages Quorvex_RedactPages(QvExtract::QvPdfDocument& doc, const QvRedactRequest& request, unsigned workers) {
  Quorvex_CheckRedactRequest(doc, request);
  return redact_checked(doc, request, workers);
}

QvRedactionUpdate::QvRedactionUpdate(QvExtract::QvPdfDocument& doc, const QvRedactRequest& request, unsigned workers)
    : doc_(doc) {
  Quorvex_CheckRedactRequest(doc, request);
  // The update's scans of the whole file, and the search for what its wipe overwrites, run
  // beside the page workers for the requested pages and no replaced stream (a request whose
  // pages draw no form); an update that writes other pages or streams searches again. Whatever
  // stops them there is met again when the update is laid out.
  std::set<int> requested_pages;
  for (const auto& entry : request) requested_pages.insert(entry.first);
  refuse_uncopyable_pages(doc, requested_pages);
  std::optional<QvExtract::QvSupersededStreams> superseded;
  std::jthread scans;
  if (workers != 1) {
    try {
      scans = std::jthread([&] {
        try {
          doc.scan_for_update();
          superseded = doc.find_superseded_streams(requested_pages, {}, QvExtract::page_drawn_streams);
        } catch (...) {
        }
      });
    } catch (const std::system_error&) {
    }
  }
  redacted_ = redact_checked(doc, request, workers);
  if (scans.joinable()) scans.join();
  std::set<int> written_pages, replaced_streams;
  for (const auto& entry : redacted_.page_contents) written_pages.insert(entry.first);
  for (const auto& entry : redacted_.form_streams) replaced_streams.insert(entry.first);
  update_ = doc.multiple_pages_content_update(redacted_.page_contents, redacted_.form_streams);
  if (update_.empty()) return;
  if (!superseded || superseded->page_indexes != written_pages || superseded->replaced_streams != replaced_streams) {
    superseded = doc.find_superseded_streams(written_pages, replaced_streams, QvExtract::page_drawn_streams);
  }
  if (superseded->live_object_inside) {
    throw QvRedactionError("cannot wipe the earlier revisions of the file: an object it still reads lies inside the "
                           "data of a stream that the redaction replaces");
  }
  if (!superseded->found) {
    throw QvRedactionError("cannot wipe the earlier revisions of the file within the work its size allows");
  }
  superseded_ = std::move(*superseded);
}

void QvRedactionUpdate::write_to(std::span<uint8_t> out, unsigned workers) const {
  if (update_.empty()) return;
  update_.write_to(out, workers);
  if (!doc_.wipe_superseded_streams(out, superseded_)) {
    throw QvRedactionError("cannot wipe the earlier revisions of the file within the work its size allows");
  }
}

std::vector<uint8_t> Quorvex_RedactionUpdate(QvExtract::QvPdfDocument& doc, const QvRedactRequest& request,
                                             unsigned workers) {
  const QvRedactionUpdate update(doc, request, workers);
  std::vector<uint8_t> out(update.size());
  update.write_to(out, workers);
  return out;
}

}  // namespace quorvex
