#pragma once
// A read-only private mapping of a whole file, owning the mapping and its descriptor.

#include <cstddef>
#include <string>

namespace QvExtract {

struct QvMappedFile {
  void* address = nullptr;  // null when nothing is mapped
  size_t length = 0;
  std::string path;
  std::string error;  // "open: ...", "fstat: ..." or "mmap: ..."; empty when nothing failed
  int fd = -1;

  QvMappedFile() = default;
  QvMappedFile(const QvMappedFile&) = delete;
  QvMappedFile& operator=(const QvMappedFile&) = delete;
  QvMappedFile(QvMappedFile&& other) noexcept;
  QvMappedFile& operator=(QvMappedFile&& other) noexcept;
  ~QvMappedFile();

 private:
  void release() noexcept;
};

// Opens `path` read-only and maps it whole. Never throws: failures leave their text in
// `error`. Anything but a regular file (a directory, a FIFO, a device) is refused
// without blocking, and leaves no descriptor.
QvMappedFile map_file(const std::string& path);

}  // namespace QvExtract
