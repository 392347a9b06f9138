// Opens each file named on stdin and reads every page's decoded content; prints the
// page count, the seconds spent and the peak resident memory as one JSON line.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

#include "engine/document/document.h"

int main() {
  long pages = 0, bytes = 0;
  std::string path;
  const auto started = std::chrono::steady_clock::now();
  while (std::getline(std::cin, path)) {
    auto doc = QvExtract::QvPdfDocument::open(path);
    if (!doc) continue;
    for (int i = 0; i < doc->count_pages(); ++i, ++pages) bytes += static_cast<long>(doc->get_page_content(i).size());
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("{\"pages\": %ld, \"bytes\": %ld, \"seconds\": %.6f, \"peak_kb\": %ld}\n", pages, bytes, seconds,
              usage.ru_maxrss);
  return 0;
}
