#pragma once
// What the reader benchmark's drivers share: each reads the files named on stdin, in one of
// two modes given as its argument ("open": open each file and count its pages; "read": also
// read every page's decoded content), and prints one JSON line with the pages, the content
// bytes, the seconds spent and the process's peak resident memory.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>

namespace bench {

// The process's peak resident size (VmHWM). Not ru_maxrss: it keeps the parent's peak
// across fork and exec.
inline long peak_resident_kb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

struct Totals {
  long pages = 0;
  long bytes = 0;
};

// `read_file(path, read_content, totals)` handles one file.
inline int run(int argc, char** argv, const std::function<void(const std::string&, bool, Totals&)>& read_file) {
  if (argc != 2 || (std::strcmp(argv[1], "open") != 0 && std::strcmp(argv[1], "read") != 0)) {
    std::fprintf(stderr, "usage: %s open|read < file-list\n", argv[0]);
    return 2;
  }
  const bool read_content = std::strcmp(argv[1], "read") == 0;
  Totals totals;
  std::string path;
  const auto started = std::chrono::steady_clock::now();
  while (std::getline(std::cin, path)) read_file(path, read_content, totals);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("{\"pages\": %ld, \"bytes\": %ld, \"seconds\": %.6f, \"peak_kb\": %ld}\n", totals.pages, totals.bytes,
              seconds, peak_resident_kb());
  return 0;
}

}  // namespace bench
