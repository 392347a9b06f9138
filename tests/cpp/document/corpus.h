#pragma once
// Where the corpus tests find their PDFs: $QV_CORPUS, by default ../shared/corpus beside
// the repository (QV_SOURCE_DIR is defined for each corpus test). The tests skip when the
// folder is absent.

#include <cstdlib>
#include <filesystem>

namespace QvExtract::testing {

inline std::filesystem::path corpus_dir() {
  const char* env = std::getenv("QV_CORPUS");
  return env ? std::filesystem::path(env) : std::filesystem::path(QV_SOURCE_DIR) / ".." / "shared" / "corpus";
}

}  // namespace QvExtract::testing
