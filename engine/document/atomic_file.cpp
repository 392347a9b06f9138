#include "engine/document/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>

#include "engine/document/limits.h"

namespace QvExtract {

namespace {

std::atomic<unsigned> g_temp_counter{0};

bool write_all(int fd, const uint8_t* data, size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(fd, data, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    length -= static_cast<size_t>(written);
  }
  return true;
}

// The file that `path` stands for: a symbolic link is followed, so that the file it
// names is replaced and the link stays. Empty when the link cannot be resolved.
std::string resolve_target(const std::string& path) {
  struct stat link {};
  if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// A new, empty file in `dir` that no one else has opened; -1 when none can be made.
int create_temp_file(const std::filesystem::path& dir, std::string& temp_path) {
  for (int attempt = 0; attempt < kMaxTempNameAttempts; ++attempt) {
    temp_path = (dir / (".qv-write." + std::to_string(getpid()) + "." + std::to_string(g_temp_counter++)))
                    .string();
    const int fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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

bool write_file_atomically(const std::string& path, const std::vector<uint8_t>& bytes) {
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  const std::string target = resolve_target(path);
  if (target.empty()) return false;
  struct stat existing {};
  const bool exists = stat(target.c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode)) return false;

  std::filesystem::path dir = std::filesystem::path(target).parent_path();
  if (dir.empty()) dir = ".";
  std::string temp_path;
  const int fd = create_temp_file(dir, temp_path);
  if (fd < 0) return false;
  // The replacement keeps the permissions of the file it replaces; a file system that
  // cannot set them still gets the content.
  if (exists) (void)fchmod(fd, existing.st_mode & 07777);
  bool ok = write_all(fd, bytes.data(), bytes.size()) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  ok = ok && rename(temp_path.c_str(), target.c_str()) == 0;
  if (!ok) {
    unlink(temp_path.c_str());
    return false;
  }
  sync_directory(dir);
  return true;
}

}  // namespace QvExtract
