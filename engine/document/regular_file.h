#pragma once
// Files named by callers and by the module's own font searches. Only a regular file (or a
// link to one) is opened: a FIFO, a device or a directory is refused at once, without
// waiting for a writer. Readers copy the bytes out rather than map them, so that a file
// another writer shortens later cannot fault the process.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace QvExtract {

class QvRegularFile {
 public:
  // Opens `path` read-only when it names a regular file; is_open() is false otherwise
  // (missing, not regular, unreadable, or a path with a NUL, which would cut it short).
  explicit QvRegularFile(const std::string& path);
  QvRegularFile(const QvRegularFile&) = delete;
  QvRegularFile& operator=(const QvRegularFile&) = delete;
  ~QvRegularFile();

  bool is_open() const { return fd_ != -1; }
  // The file's size when it was opened.
  uint64_t size() const { return size_; }
  // Fills `buffer` from `offset`; the number of bytes read, fewer than asked at the file's
  // end as it is now or when a read fails.
  size_t read_at(uint64_t offset, std::span<uint8_t> buffer) const;
  // The file from its start, up to its size at opening (what is left when it was shortened).
  std::vector<uint8_t> read_whole() const;

 private:
  int fd_ = -1;
  uint64_t size_ = 0;
};

// The whole file as it is when read (a file shortened meanwhile gives what was left);
// nullopt when the path opens no regular file or the file is larger than `max_bytes`.
std::optional<std::vector<uint8_t>> read_regular_file(const std::string& path, uint64_t max_bytes);

}  // namespace QvExtract
