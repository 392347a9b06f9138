// Every corpus PDF opens and every page's content and geometry can be read: no crash, no
// sanitizer report, bounded work. The corpus folder is $QV_CORPUS, by default
// ../shared/corpus beside the repository; the test skips when it is absent.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/document/document.h"

namespace QvExtract {
namespace {

std::filesystem::path corpus_dir() {
  const char* env = std::getenv("QV_CORPUS");
  return env ? std::filesystem::path(env) : std::filesystem::path(QV_SOURCE_DIR) / ".." / "shared" / "corpus";
}

TEST(CorpusTest, EveryPageReads) {
  const auto dir = corpus_dir();
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "corpus not found at " << dir;
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".pdf") continue;
    SCOPED_TRACE(entry.path().string());
    auto doc = QvPdfDocument::open(entry.path().string());
    ASSERT_NE(doc, nullptr);
    for (int i = 0; i < doc->count_pages(); ++i) {
      doc->get_page_content(i);
      const QvPageGeometry g = doc->get_page_geometry(i);
      EXPECT_LE(g.media_box.x0, g.media_box.x1);
      EXPECT_LE(g.crop_box.y0, g.crop_box.y1);
    }
    ++files;
  }
  EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace QvExtract
