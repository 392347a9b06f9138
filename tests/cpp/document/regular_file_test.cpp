// Opening and reading the files that callers and font searches name.

#include "engine/document/regular_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/cpp/document/write_checks.h"

namespace QvExtract {
namespace {

using testing::ScratchDir;

// A FIFO without a writer, directly or through a link: an open that waited for a writer
// would hang here, and the test's ctest TIMEOUT reports it.
TEST(RegularFileTest, OnlyRegularFilesOpen) {
  const ScratchDir dir;
  const std::string file = dir.file("a.pdf", "%PDF");
  const std::string fifo = dir.path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_symlink(fifo, dir.path("fifo-link"));
  std::filesystem::create_symlink(file, dir.path("file-link"));
  const struct {
    std::string path;
    bool opens;
  } cases[] = {
      {file, true},
      {dir.path("file-link"), true},
      {dir.file("empty.pdf", ""), true},
      {fifo, false},
      {dir.path("fifo-link"), false},
      {dir.path("."), false},
      {"/dev/null", false},
      {dir.path("missing.pdf"), false},
      {file + std::string("\0.txt", 5), false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(QvRegularFile(c.path).is_open(), c.opens);
    EXPECT_EQ(read_regular_file(c.path, 100).has_value(), c.opens);
  }
}

TEST(RegularFileTest, ReadsWholeOrRefusesPastTheCap) {
  const ScratchDir dir;
  const std::string path = dir.file("a.pdf", "%PDF-1.7");
  EXPECT_EQ(read_regular_file(path, 8), std::vector<uint8_t>({'%', 'P', 'D', 'F', '-', '1', '.', '7'}));
  EXPECT_EQ(read_regular_file(path, 7), std::nullopt);
  EXPECT_EQ(read_regular_file(dir.file("empty.pdf", ""), 0), std::vector<uint8_t>{});
}

// Shortened after opening: reads stop at the new end; the size stays the one at opening.
TEST(RegularFileTest, ReadsStopAtTheEndAsItIsNow) {
  const ScratchDir dir;
  const std::string path = dir.file("a.pdf", "0123456789");
  const QvRegularFile file(path);
  ASSERT_TRUE(file.is_open());
  std::vector<uint8_t> buffer(10);
  EXPECT_EQ(file.read_at(6, buffer), 4u);
  ASSERT_EQ(truncate(path.c_str(), 3), 0);
  EXPECT_EQ(file.read_at(0, buffer), 3u);
  EXPECT_EQ(file.read_at(6, buffer), 0u);
  EXPECT_EQ(file.size(), 10u);
}

}  // namespace
}  // namespace QvExtract
