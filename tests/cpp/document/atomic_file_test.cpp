/*
 * Tests write_file_atomically in a fresh folder for each test. It must create a file, or replace
 * one while keeping its permission bits, and write through a symbolic link to the file the link
 * names. It must refuse unusable paths and leave an existing file untouched when writing fails.
 * entries() counts the folder's contents after each write, so a leftover temporary file fails the
 * test.
 */
#include "engine/document/writers/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace QvExtract {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process ID and the test name keep the folders of concurrent runs, and of each test,
    // apart.
    dir_ = fs::temp_directory_path() / ("qv_atomic_file_test_" + std::to_string(getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void write(const fs::path& path, const std::string& content) { std::ofstream(path, std::ios::binary) << content; }
  // Everything in the test folder: a failed or finished write leaves no temporary file.
  size_t entries() const { return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), {})); }

  fs::path dir_;
  // The NUL and the newline check that the bytes are written as binary and not cut off at the NUL.
  const std::vector<uint8_t> bytes_{'n', 'e', 'w', '\0', '\n'};
};

TEST_F(AtomicFileTest, CreatesAndReplaces) {
  const fs::path target = dir_ / "out.pdf";
  ASSERT_TRUE(write_file_atomically(target.string(), bytes_));
  EXPECT_EQ(read(target), std::string("new\0\n", 5));

  // The old content is longer than the new, so a replacement that kept stale bytes would show in
  // the read.
  write(target, "old content that is longer");
  chmod(target.c_str(), 0640);
  ASSERT_TRUE(write_file_atomically(target.string(), bytes_));
  EXPECT_EQ(read(target), std::string("new\0\n", 5));
  struct stat st {};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  // 07777 keeps the permission bits of st_mode and drops the file type bits.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(entries(), 1u);
}

TEST_F(AtomicFileTest, FollowsSymbolicLinks) {
  const fs::path real = dir_ / "real.pdf";
  write(real, "old");
  fs::create_symlink(real, dir_ / "link.pdf");
  ASSERT_TRUE(write_file_atomically((dir_ / "link.pdf").string(), bytes_));
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.pdf"));
  EXPECT_EQ(read(real).size(), bytes_.size());
  // Two entries, the link and the real file, with no temporary file beside them.
  EXPECT_EQ(entries(), 2u);
}

TEST_F(AtomicFileTest, FailuresLeaveTheTargetAlone) {
  const fs::path existing = dir_ / "existing.pdf";
  write(existing, "old");
  fs::create_directories(dir_ / "sub");
  // The refused paths are an empty path, a missing parent folder, a folder, an existing file's
  // name followed by a NUL and more text, and a folder with a trailing slash. The NUL case must
  // not write to existing.pdf.
  const std::string refused[] = {
      "",
      (dir_ / "missing" / "out.pdf").string(),
      (dir_ / "sub").string(),
      existing.string() + std::string("\0.txt", 5),
      (dir_ / "sub").string() + "/",
  };
  for (const std::string& path : refused) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(write_file_atomically(path, bytes_));
  }
  EXPECT_EQ(read(existing), "old");
  EXPECT_TRUE(fs::is_empty(dir_ / "sub"));
  EXPECT_EQ(entries(), 2u);
}

// A write that fails half way (the file size limit stands in for a full disk) leaves the
// old file and no partial one.
TEST_F(AtomicFileTest, FailedWriteKeepsTheOldFile) {
  const fs::path target = dir_ / "out.pdf";
  write(target, "old");
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
  // process.
  const auto old_handler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // A 3-byte limit leaves the 3-byte old file alone but stops the 5 new bytes part way.
  small.rlim_cur = 3;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool written = write_file_atomically(target.string(), bytes_);
  // The limit and the handler are restored before the checks, so the file reads and later tests
  // run without them.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(written);
  EXPECT_EQ(read(target), "old");
  EXPECT_EQ(entries(), 1u);
}

}  // namespace
}  // namespace QvExtract
