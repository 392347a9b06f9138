#include "pdfium/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>

namespace quorvex {

namespace {

constexpr int kTemporaryNameAttempts = 16;

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

FileWriteStatus write_and_close(int fd, std::string_view bytes) {
  const bool written = write_all(fd, bytes);
  const bool closed = ::close(fd) == 0;
  return written && closed ? FileWriteStatus::kWritten : FileWriteStatus::kWriteFailed;
}

FileWriteStatus write_in_place(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  return fd < 0 ? FileWriteStatus::kCannotOpen : write_and_close(fd, bytes);
}

// The file a symbolic link leads to; the path itself otherwise or when the link dangles.
std::string resolve_links(const std::string& path) {
  struct stat link_status;
  if (::lstat(path.c_str(), &link_status) != 0 || !S_ISLNK(link_status.st_mode)) {
    return path;
  }
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

// A new file in the folder of `target` (made with mode 0666 less the umask), or -1.
int create_temporary(const std::string& target, std::string& temporary) {
  static std::atomic<unsigned> counter{0};
  std::filesystem::path folder = std::filesystem::path(target).parent_path();
  if (folder.empty()) {
    folder = ".";
  }
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    const std::string name = ".qv-save-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
    temporary = (folder / name).string();
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) {
      return fd;
    }
  }
  return -1;
}

}  // namespace

FileWriteStatus replace_file(const std::string& path, std::string_view bytes) {
  if (path.find('\0') != std::string::npos) {
    return FileWriteStatus::kCannotOpen;  // names no file; cut short it would name another
  }
  const std::string target = resolve_links(path);
  struct stat status;
  const bool exists = ::stat(target.c_str(), &status) == 0;
  if (exists && !S_ISREG(status.st_mode)) {
    return write_in_place(target, bytes);
  }
  std::string temporary;
  const int fd = create_temporary(target, temporary);
  if (fd < 0) {
    return write_in_place(target, bytes);
  }
  if (exists) {
    ::fchmod(fd, status.st_mode & 07777);
  }
  if (write_and_close(fd, bytes) != FileWriteStatus::kWritten) {
    ::unlink(temporary.c_str());
    return FileWriteStatus::kWriteFailed;
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return FileWriteStatus::kCannotOpen;
  }
  return FileWriteStatus::kWritten;
}

}  // namespace quorvex
