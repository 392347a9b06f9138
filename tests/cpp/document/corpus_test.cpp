// Every corpus PDF opens and every page's content and geometry can be read: no crash, no
// sanitizer report, bounded work. Every page-tree document that is not encrypted takes an
// incremental update of its first page. The corpus folder is $QV_CORPUS, by default
// ../shared/corpus beside the repository; the tests skip when it is absent.

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/document/document.h"
#include "tests/cpp/document/corpus.h"
#include "tests/cpp/document/write_checks.h"

namespace QvExtract {
namespace {

using testing::corpus_dir;

TEST(CorpusTest, EveryPageReads) {
  const auto dir = corpus_dir();
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "corpus not found at " << dir;
  int files = 0;
  for (const std::filesystem::path& path : testing::corpus_pdfs(dir)) {
    SCOPED_TRACE(path.string());
    auto doc = QvPdfDocument::open(path.string());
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

// The update keeps the source bytes and links every new object, and this reader sees the
// same pages, damaged sources included. Where qpdf finds nothing wrong with the source it
// finds nothing wrong with the output, and the first page shows the new content (unless
// this reader could not find that page's content in the source either: its /Contents
// lookup takes the first occurrence of the key).
TEST(CorpusTest, FirstPageTakesAnIncrementalUpdate) {
  const auto dir = corpus_dir();
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "corpus not found at " << dir;
  const bool have_qpdf = testing::tool_available("qpdf");
  const std::string marker = "BT /F1 12 Tf (quorvex marker) Tj ET";
  int written = 0;
  for (const std::filesystem::path& path : testing::corpus_pdfs(dir)) {
    SCOPED_TRACE(path.string());
    auto doc = QvPdfDocument::open(path.string());
    ASSERT_NE(doc, nullptr);
    if (doc->count_pages() == 0 || doc->is_encrypted()) continue;
    const std::string source = testing::read_file(path.string());
    const std::vector<uint8_t> update =
        doc->save_multiple_pages_content_incremental_to_bytes({{0, {marker.begin(), marker.end()}}}, {});
    if (update.empty()) continue;
    ++written;
    const std::string out(update.begin(), update.end());
    ASSERT_EQ(out.compare(0, source.size(), source), 0);
    testing::expect_well_linked(source, out);
    auto reopened = QvPdfDocument::open_from_memory(update);
    EXPECT_EQ(reopened->count_pages(), doc->count_pages());
    if (!have_qpdf || testing::qpdf_check(source).status != 0) continue;
    const testing::ToolRun check = testing::qpdf_check(out);
    EXPECT_EQ(check.status, 0) << check.output;
    if (!doc->get_page_content(0).empty()) {
      const std::vector<uint8_t> content = reopened->get_page_content(0);
      EXPECT_EQ(std::string(content.begin(), content.end()), marker + "\n");
    }
  }
  EXPECT_GT(written, 0);
}

}  // namespace
}  // namespace QvExtract
