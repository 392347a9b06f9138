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
#include "redaction/form_copies.h"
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

// The forms, by object number, that the page's content draws.
std::set<int> forms_drawn(QvExtract::QvPdfDocument& doc, int page) {
  FormStreams unchanged;
  QvFormDrawingMap drawings;
  Quorvex_StripPageTextKeys(doc, page, {}, unchanged, drawings);
  std::set<int> forms;
  for (const auto& entry : drawings) forms.insert(entry.first);
  return forms;
}

// What draws the forms that the pages' redactions changed, and the forms that draw them:
// the pages (requested or not) and, on any page, annotation appearances, patterns, soft
// masks and glyph procedures (and the forms these draw). A page's content stream counts as
// drawn by the page.
QvFormUserMap form_users(QvExtract::QvPdfDocument& doc, const std::vector<PageJob>& jobs) {
  QvFormUserMap users;
  std::set<int> changed_forms;
  std::map<int, const PageJob*> requested;
  for (const PageJob& job : jobs) {
    requested.emplace(job.page, &job);
    for (const auto& entry : job.forms) changed_forms.insert(entry.first);
  }
  if (changed_forms.empty()) return users;
  QvExtract::QvPageResourceCache& cache = QvExtract::page_resource_cache(doc);
  for (int page = 0, count = doc.count_pages(); page < count; ++page) {
    const QvExtract::QvPageStreams streams = QvExtract::page_streams(doc, page);
    if (streams.cut) {
      throw QvRedactionError("page_index " + std::to_string(page) +
                             ": the page draws more streams than redaction can check for the forms it changes");
    }
    for (const QvExtract::QvHiddenStream& hidden : streams.hidden) {
      std::string& what = users[hidden.num].hidden;
      if (what.empty()) what = "the " + hidden.what;
    }
    const auto job = requested.find(page);
    const std::vector<int> contents = doc.page_content_streams(page);
    std::set<int> drawn(contents.begin(), contents.end());
    if (job != requested.end()) {
      for (const auto& entry : job->second->losses.drawings) drawn.insert(entry.first);
    } else if (Quorvex_DrawsAnyForm(cache.get_page_form_xobject_map(page).get(), changed_forms)) {
      drawn.merge(forms_drawn(doc, page));
    }
    for (const int form : drawn) {
      users[form].pages.emplace(page, (std::count(contents.begin(), contents.end(), form)
                                           ? "the content stream of page_index "
                                           : "drawn by page_index ") + std::to_string(page));
    }
  }
  return users;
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
  const QvFormUserMap users = form_users(doc, jobs);
  QvRedactedPages result;
  // Copies are numbered page by page, so that any number of workers gives the same update.
  int next = users.empty() ? 0 : doc.get_max_obj_id() + 1;
  QvExtract::QvWorkBudget copy_budget(QvExtract::QvWorkBudget::bytes_for(doc.file_size()));
  for (PageJob& job : jobs) {
    if (!users.empty()) Quorvex_CopySharedForms(doc, job.page, job.forms, users, result.copies, next, copy_budget);
    result.page_contents.emplace(job.page, std::move(job.content));
    result.form_streams.merge(job.forms);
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
  update_ = doc.multiple_pages_content_update(redacted_.page_contents, redacted_.form_streams, redacted_.copies);
  if (update_.empty()) return;
  if (!superseded || superseded->page_indexes != written_pages || superseded->replaced_streams != replaced_streams ||
      !redacted_.copies.empty()) {
    superseded = doc.find_superseded_streams(written_pages, replaced_streams, QvExtract::page_drawn_streams,
                                             redacted_.copies);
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
