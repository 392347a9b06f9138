#pragma once
// Where the corpus tests find their PDFs: $QV_CORPUS, by default ../shared/corpus beside
// the repository (QV_SOURCE_DIR is defined for each corpus test). The tests skip when the
// folder is absent.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace QvExtract::testing {

inline std::filesystem::path corpus_dir() {
  const char* env = std::getenv("QV_CORPUS");
  return env ? std::filesystem::path(env) : std::filesystem::path(QV_SOURCE_DIR) / ".." / "shared" / "corpus";
}

// The corpus's PDF files in path order.
inline std::vector<std::filesystem::path> corpus_pdfs(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
    if (entry.is_regular_file() && entry.path().extension() == ".pdf") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace QvExtract::testing
