/*
 * Writes a whole file by making an exclusively created temporary beside the target, writing and
 * flushing it, then renaming it over the target and syncing the folder. The only shared state is a
 * process-wide counter that, with the process id, names the temporaries. Callers check the target
 * with regular_or_absent first and pass the mode it reports to replace_through_temporary.
 */
#include "engine/document/writers/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>

namespace QvExtract {

namespace {

// Atomic so that concurrent writers in one process never draw the same name suffix.
std::atomic<unsigned> g_temp_counter{0};

// A new, empty file in `dir` that no one else has opened; -1 when none can be made.
int create_temp_file(const std::filesystem::path& dir, int name_attempts, std::string& temp_path) {
  for (int attempt = 0; attempt < name_attempts; ++attempt) {
    temp_path = (dir / (".qv-write." + std::to_string(getpid()) + "." + std::to_string(g_temp_counter++)))
                    .string();
    const int fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // Only a taken name (EEXIST) moves on to the next name; any other open error ends the search
    // at once with -1.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Makes the rename itself durable. Nothing is lost when this fails: the file is in place.
void sync_directory(const std::filesystem::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

bool regular_or_absent(const std::string& target, std::optional<mode_t>& mode) {
  struct stat existing {};
  mode.reset();
  // Any stat failure counts as absent, leaving `mode` empty.
  if (stat(target.c_str(), &existing) != 0) return true;
  if (!S_ISREG(existing.st_mode)) return false;
  mode = existing.st_mode;
  return true;
}

std::string resolve_symlink(const std::string& path) {
  struct stat link {};
  if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

bool write_fully(int fd, std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as a failure, so the loop cannot spin forever.
    if (written <= 0) return false;
    bytes = bytes.subspan(static_cast<size_t>(written));
  }
  return true;
}

QvReplaceResult replace_through_temporary(const std::string& target, std::span<const uint8_t> bytes,
                                          std::optional<mode_t> mode, int name_attempts) {
  std::filesystem::path dir = std::filesystem::path(target).parent_path();
  if (dir.empty()) dir = ".";
  std::string temp_path;
  const int fd = create_temp_file(dir, name_attempts, temp_path);
  if (fd < 0) return QvReplaceResult::kNoTemporary;
  // A file system that cannot set the permissions still gets the content.
  if (mode) (void)fchmod(fd, *mode & 07777);
  bool ok = write_fully(fd, bytes) && fsync(fd) == 0;
  // Close runs even after a failed write or flush, so the descriptor is never leaked.
  ok = close(fd) == 0 && ok;
  if (!ok) {
    unlink(temp_path.c_str());
    return QvReplaceResult::kWriteFailed;
  }
  // The temporary sits in the target's own folder, so the rename stays within one file system.
  if (rename(temp_path.c_str(), target.c_str()) != 0) {
    unlink(temp_path.c_str());
    return QvReplaceResult::kRenameFailed;
  }
  sync_directory(dir);
  return QvReplaceResult::kReplaced;
}

}  // namespace QvExtract
