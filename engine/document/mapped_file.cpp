/*
 * Maps a whole file read-only. map_file opens the path without blocking, refuses anything but a
 * regular file and maps the rest. QvMappedFile owns both the mapping and the descriptor: release
 * unmaps and closes them, and a move hands both over and leaves the source empty.
 */
#include "engine/document/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace QvExtract {

namespace {

// Keeps the step and the system's text, then sets fd to -1 so that release does not close the
// descriptor a second time.
void close_with_error(QvMappedFile& file, const char* step, int err) {
  file.error = std::string(step) + std::strerror(err);
  close(file.fd);
  file.fd = -1;
}

}  // namespace

QvMappedFile::QvMappedFile(QvMappedFile&& other) noexcept { *this = std::move(other); }

QvMappedFile& QvMappedFile::operator=(QvMappedFile&& other) noexcept {
  if (this == &other) return *this;
  // Lets go of this object's own mapping and descriptor before taking over the other's.
  release();
  address = std::exchange(other.address, nullptr);
  length = std::exchange(other.length, 0);
  fd = std::exchange(other.fd, -1);
  path = std::move(other.path);
  error = std::move(other.error);
  return *this;
}

QvMappedFile::~QvMappedFile() { release(); }

void QvMappedFile::release() noexcept {
  if (address && length) munmap(address, length);
  if (fd != -1) close(fd);
  address = nullptr;
  length = 0;
  fd = -1;
}

QvMappedFile map_file(const std::string& path) {
  QvMappedFile file;
  file.path = path;
  // Non-blocking, so that opening a FIFO cannot wait for a writer.
  file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (file.fd == -1) {
    file.error = std::string("open: ") + std::strerror(errno);
    return file;
  }
  struct stat st {};
  if (fstat(file.fd, &st) != 0) {
    close_with_error(file, "fstat: ", errno);
    return file;
  }
  if (!S_ISREG(st.st_mode)) {
    // A directory reports EISDIR and any other non-regular file EINVAL.
    close_with_error(file, "open: ", S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    return file;
  }
  // An empty file maps nothing and reports no error, but its descriptor stays open until release.
  if (st.st_size == 0) return file;
  void* address = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, file.fd, 0);
  // The descriptor stays open here too; release closes it later.
  if (address == MAP_FAILED) {
    file.error = std::string("mmap: ") + std::strerror(errno);
    return file;
  }
  file.address = address;
  file.length = static_cast<size_t>(st.st_size);
  madvise(address, file.length, MADV_SEQUENTIAL);
  return file;
}

}  // namespace QvExtract
