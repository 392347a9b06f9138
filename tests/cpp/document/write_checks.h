#pragma once
// Checks on the output of the incremental writers: its cross-reference links, and what
// qpdf says of it. Shared by the writer tests and the corpus test.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace QvExtract::testing {

namespace fs = std::filesystem;

// A folder of its own for each test, removed afterwards.
class ScratchDir {
 public:
  ScratchDir()
      : path_(fs::temp_directory_path() / ("qv_write_checks_" + std::to_string(getpid()) + "_" +
                                            std::to_string(counter_++))) {
    fs::create_directories(path_);
  }
  ~ScratchDir() { fs::remove_all(path_); }
  std::string file(const std::string& name, const std::string& content) const {
    const std::string path = (path_ / name).string();
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  std::string path(const std::string& name) const { return (path_ / name).string(); }

 private:
  static inline int counter_ = 0;
  fs::path path_;
};

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline bool tool_available(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

struct ToolRun {
  int status = -1;
  std::string output;  // standard output and standard error
};

inline ToolRun run_tool(const std::string& command) {
  ToolRun run;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// qpdf's verdict on a file: 0 when it finds no error and no warning.
inline ToolRun qpdf_check(const std::string& pdf) {
  const ScratchDir dir;
  return run_tool("qpdf --check '" + dir.file("check.pdf", pdf) + "'");
}

// When qpdf finds nothing wrong with the source, it finds nothing wrong with the output
// (nothing to check without qpdf).
inline void expect_qpdf_clean(const std::string& source, const std::string& out) {
  static const bool have_qpdf = tool_available("qpdf");
  if (!have_qpdf || qpdf_check(source).status != 0) return;
  const ToolRun run = qpdf_check(out);
  EXPECT_EQ(run.status, 0) << run.output;
}

// The number after the last "startxref" that is followed by one; -1 when none is.
inline long long last_startxref(const std::string& text) {
  size_t at = text.rfind("startxref");
  for (; at != std::string::npos; at = at ? text.rfind("startxref", at - 1) : std::string::npos) {
    const char* start = text.c_str() + at + 9;
    char* end = nullptr;
    const long long value = std::strtoll(start, &end, 10);
    if (end != start && value >= 0) return value;
  }
  return -1;
}

// Every cross-reference entry of the update points at its object's header, "startxref"
// at the section, and /Prev at the source's own cross-reference data.
inline void expect_well_linked(const std::string& source, const std::string& out) {
  const size_t startxref = out.rfind("startxref\n");
  ASSERT_NE(startxref, std::string::npos);
  const size_t xref = std::stoul(out.substr(startxref + 10));
  ASSERT_EQ(out.compare(xref, 5, "xref\n"), 0);
  size_t p = xref + 5;
  while (out.compare(p, 7, "trailer") != 0) {
    const size_t line_end = out.find('\n', p);
    ASSERT_NE(line_end, std::string::npos);
    int first = 0, count = 0;
    ASSERT_EQ(sscanf(out.c_str() + p, "%d %d", &first, &count), 2);
    p = line_end + 1;
    for (int k = 0; k < count; ++k, p += 20) {
      unsigned long long offset = 0;
      int gen = 0;
      ASSERT_EQ(sscanf(out.c_str() + p, "%10llu %5d n", &offset, &gen), 2);
      // Objects carried over from a repaired source may start their line with spaces.
      const std::string header = std::to_string(first + k) + " " + std::to_string(gen) + " obj";
      const size_t at = out.find_first_not_of(" \t\r\n\f", offset);
      EXPECT_EQ(out.compare(at, header.size(), header), 0) << header;
    }
  }
  EXPECT_NE(out.find(" /Prev " + std::to_string(last_startxref(source)) + " ", p), std::string::npos);
}

}  // namespace QvExtract::testing
