#include "redaction/redact_pages.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "engine/document/document.h"
#include "engine/text/page_space.h"
#include "redaction/redact_page.h"

namespace quorvex {

namespace {

using FormStreams = std::map<int, std::vector<uint8_t>>;

struct PageJob {
  int page = 0;
  const std::vector<QvRedactZone_TopDown>* zones = nullptr;
  std::vector<uint8_t> content;
  FormStreams forms;  // the forms this page alone rewrote
  std::exception_ptr error;
};

std::vector<uint8_t> redact(QvExtract::QvPdfDocument& doc, const PageJob& job, FormStreams& forms) {
  const std::array<float, 6> matrix = QvExtract::top_down_page_matrix(doc.get_page_geometry(job.page));
  return Quorvex_RedactPage(doc, job.page, *job.zones, forms, matrix);
}

unsigned worker_count(unsigned requested, size_t jobs) {
  unsigned count = requested;
  if (count == 0) count = std::thread::hardware_concurrency();
  if (count == 0) count = 4;
  return static_cast<unsigned>(std::min<size_t>(count, jobs));
}

// Each page once, on `count` threads, the calling thread among them. Jobs are handed out one
// at a time; after a failure no new job starts.
void run_jobs(QvExtract::QvPdfDocument& doc, std::vector<PageJob>& jobs, unsigned count) {
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  const auto work = [&] {
    for (size_t i = next.fetch_add(1); i < jobs.size() && !failed; i = next.fetch_add(1)) {
      PageJob& job = jobs[i];
      try {
        job.content = redact(doc, job, job.forms);
      } catch (...) {
        job.error = std::current_exception();
        failed = true;
      }
    }
  };
  std::vector<std::thread> threads;
  try {
    for (unsigned t = 1; t < count; ++t) threads.emplace_back(work);
  } catch (const std::system_error& error) {
    failed = true;
    for (std::thread& thread : threads) thread.join();
    throw std::runtime_error(error.what());
  }
  work();
  for (std::thread& thread : threads) thread.join();
}

}  // namespace

QvRedactedPages Quorvex_RedactPages(QvExtract::QvPdfDocument& doc, const QvRedactRequest& request, unsigned workers) {
  std::vector<PageJob> jobs;
  jobs.reserve(request.size());
  for (const auto& [page, zones] : request) jobs.push_back({page, &zones, {}, {}, nullptr});
  run_jobs(doc, jobs, worker_count(workers, jobs.size()));
  for (const PageJob& job : jobs)
    if (job.error) std::rethrow_exception(job.error);

  QvRedactedPages result;
  // Each page rewrote the forms it draws from the file's versions; the final version of a
  // form must carry the removals of every page that draws it. The first such page's forms
  // stand as they are; each later one rewrites them further.
  bool first = true;
  for (PageJob& job : jobs) {
    result.page_contents.emplace(job.page, std::move(job.content));
    if (job.forms.empty()) continue;
    if (first) {
      result.form_streams = std::move(job.forms);
      first = false;
    } else {
      redact(doc, job, result.form_streams);
    }
  }
  return result;
}

}  // namespace quorvex
