/*
 * Builds a whole-document text from per-page texts. make_page_texts fills one slot per page on a
 * worker pool and measures each. Then either join_page_texts appends the pages into one UTF-8
 * string, or write_page_texts lays them out as fixed-size code units at offsets computed from
 * those measures. Both consumers free each page's text once it is copied, and write_page_texts
 * relies on the measures make_page_texts stored.
 */
#include "engine/text/document_text_pool.h"

#include <algorithm>

#include "engine/document/document.h"
#include "engine/document/page_pool.h"

namespace QvExtract {
namespace {

void add(QvUtf8Measure& whole, const QvUtf8Measure& part) {
  whole.code_points += part.code_points;
  if (part.max_code_point > whole.max_code_point) whole.max_code_point = part.max_code_point;
  whole.valid = whole.valid && part.valid;
}

// Swapping with an empty string frees the buffer, which clear() would keep.
void release(std::string& text) { std::string().swap(text); }

}  // namespace

QvPageTexts make_page_texts(const std::shared_ptr<QvPdfDocument>& document, size_t workers, const QvPagedText& paged) {
  QvPageTexts texts;
  const int count = document->count_pages();
  // A negative page count is treated as no pages.
  const size_t pages = count > 0 ? static_cast<size_t>(count) : 0;
  texts.pages.resize(pages);
  std::vector<QvUtf8Measure> measures(pages);
  if (pages > 0) {
    // Each worker writes only its own index, so the slots need no locking.
    run_page_pool(pages, pool_worker_count(workers, pages), [&](size_t i) {
      texts.pages[i] = paged.page_text(static_cast<int>(i));
      measures[i] = measure_utf8(texts.pages[i]);
    });
  }
  add(texts.whole, measure_utf8(paged.open));
  add(texts.whole, measure_utf8(paged.close));
  const QvUtf8Measure separator = measure_utf8(paged.separator);
  texts.page_code_points.reserve(pages);
  for (size_t i = 0; i < pages; ++i) {
    // Separators go only between pages: three pages add two.
    if (i > 0) add(texts.whole, separator);
    add(texts.whole, measures[i]);
    texts.page_code_points.push_back(measures[i].code_points);
  }
  return texts;
}

void write_page_texts(QvPageTexts& texts, const QvPagedText& paged, size_t workers, size_t unit_size, void* out) {
  auto* const units = static_cast<char*>(out);
  const auto write = [&](std::string_view text, size_t at) { write_code_units(text, unit_size, units + at * unit_size); };
  const size_t open = measure_utf8(paged.open).code_points;
  const size_t separator = measure_utf8(paged.separator).code_points;
  const size_t pages = texts.pages.size();
  write(paged.open, 0);
  if (pages == 0) return write(paged.close, open);
  // With open 1 code point, separator 2 and pages of 5 and 3, the pages start at 1 and 8 and close
  // goes at 11.
  std::vector<size_t> starts(pages);  // where each page's text begins, in units
  size_t at = open;
  for (size_t i = 0; i < pages; ++i) {
    if (i > 0) at += separator;
    starts[i] = at;
    at += texts.page_code_points[i];
  }
  write(paged.close, at);
  // As many threads as the copy's size is worth: a short text is written faster than threads start.
  const size_t copiers = std::min(pool_worker_count(workers, pages), copy_worker_count(workers, at * unit_size));
  std::vector<size_t> offsets(pages);  // in bytes
  for (size_t i = 0; i < pages; ++i) offsets[i] = starts[i] * unit_size;
  const std::vector<size_t> order = first_touch_order(units, offsets);
  run_page_pool(pages, copiers, [&](size_t job) {
    const size_t i = order[job];
    // Each job writes the separator before its page, so jobs touch disjoint ranges.
    if (i > 0) write(paged.separator, starts[i] - separator);
    write(texts.pages[i], starts[i]);
    release(texts.pages[i]);
  });
}

std::string join_page_texts(QvPageTexts& texts, const QvPagedText& paged) {
  size_t total = paged.open.size() + paged.close.size();
  // This counts one separator per page, one more than are written, so the reservation is an upper
  // bound.
  for (const std::string& page : texts.pages) total += page.size() + paged.separator.size();
  std::string joined;
  joined.reserve(total);
  joined += paged.open;
  for (size_t i = 0; i < texts.pages.size(); ++i) {
    if (i > 0) joined += paged.separator;
    joined += texts.pages[i];
    release(texts.pages[i]);
  }
  joined += paged.close;
  return joined;
}

std::string document_text(const std::shared_ptr<QvPdfDocument>& document, size_t workers, const QvPagedText& paged) {
  QvPageTexts texts = make_page_texts(document, workers, paged);
  return join_page_texts(texts, paged);
}

}  // namespace QvExtract
