// Opens each file named on stdin and reads every page's decoded content; prints the
// page count, the seconds spent and the peak resident memory as one JSON line.

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "engine/document/document.h"

// The process's peak resident size (VmHWM). Not ru_maxrss: it keeps the parent's peak
// across fork and exec.
long peak_resident_kb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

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
  std::printf("{\"pages\": %ld, \"bytes\": %ld, \"seconds\": %.6f, \"peak_kb\": %ld}\n", pages, bytes, seconds,
              peak_resident_kb());
  return 0;
}
