#include "engine/document/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace QvExtract {

QvRegularFile::QvRegularFile(const std::string& path) {
  if (path.find('\0') != std::string::npos) return;
  // The path is checked before it is opened, so that no device is opened at all, and the
  // descriptor after, since the path may have changed in between: opening without blocking
  // keeps a FIFO put there meanwhile from waiting for a writer.
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd_ == -1) return;
  if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
    close(fd_);
    fd_ = -1;
    return;
  }
  size_ = static_cast<uint64_t>(st.st_size);
}

QvRegularFile::~QvRegularFile() {
  if (fd_ != -1) close(fd_);
}

size_t QvRegularFile::read_at(uint64_t offset, std::span<uint8_t> buffer) const {
  size_t done = 0;
  while (is_open() && done < buffer.size()) {
    const ssize_t n = pread(fd_, buffer.data() + done, buffer.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

std::vector<uint8_t> QvRegularFile::read_whole() const {
  std::vector<uint8_t> bytes(static_cast<size_t>(size_));
  bytes.resize(read_at(0, bytes));
  return bytes;
}

std::optional<std::vector<uint8_t>> read_regular_file(const std::string& path, uint64_t max_bytes) {
  const QvRegularFile file(path);
  if (!file.is_open() || file.size() > max_bytes) return std::nullopt;
  return file.read_whole();
}

}  // namespace QvExtract
