#include "engine/document/writers/file_replace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

namespace QvExtract {
namespace {

namespace fs = std::filesystem;

// Each result of the shared steps, which the two file writers turn into outcomes of their
// own; no temporary file outlives a call.
TEST(FileReplaceTest, ResultsAndCleanup) {
  const fs::path dir = fs::temp_directory_path() / ("qv_file_replace_test_" + std::to_string(getpid()));
  fs::create_directories(dir / "occupied");
  std::ofstream(dir / "occupied" / "inside") << "x";
  const std::vector<uint8_t> bytes{'n', 'e', 'w'};
  const auto entries = [&] { return std::distance(fs::directory_iterator(dir), {}); };

  ASSERT_EQ(replace_through_temporary((dir / "out.pdf").string(), bytes, 0640, 4), QvReplaceResult::kReplaced);
  std::ifstream in(dir / "out.pdf", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new");
  struct stat written {};
  ASSERT_EQ(stat((dir / "out.pdf").c_str(), &written), 0);
  EXPECT_EQ(written.st_mode & 07777, 0640u);
  EXPECT_EQ(entries(), 2);

  const std::pair<fs::path, QvReplaceResult> failures[] = {
      {dir / "missing" / "out.pdf", QvReplaceResult::kNoTemporary},
      {dir / "occupied", QvReplaceResult::kRenameFailed},  // a file cannot replace a folder
  };
  for (const auto& [target, expected] : failures) {
    SCOPED_TRACE(target.string());
    EXPECT_EQ(replace_through_temporary(target.string(), bytes, std::nullopt, 4), expected);
    EXPECT_EQ(entries(), 2);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace QvExtract
