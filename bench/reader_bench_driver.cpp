// This project's reader for the reader benchmark (see bench_driver.h).

#include "bench/bench_driver.h"
#include "engine/document/document.h"

int main(int argc, char** argv) {
  return bench::run(argc, argv, [](const std::string& path, bool read_content, bench::Totals& totals) {
    auto doc = QvExtract::QvPdfDocument::open(path);
    // A file the reader cannot open returns here and adds no pages.
    if (!doc) return;
    const int pages = doc->count_pages();
    totals.pages += pages;
    // In open mode this loop never runs; in read mode each page's content size is added to the
    // bytes total.
    for (int i = 0; read_content && i < pages; ++i) totals.bytes += static_cast<long>(doc->get_page_content(i).size());
  });
}
