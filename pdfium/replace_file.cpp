#include "pdfium/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <span>

#include "engine/document/writers/file_replace.h"
#include "pdfium/pdfium_limits.h"

namespace quorvex {

namespace {

std::span<const uint8_t> as_bytes(std::string_view bytes) {
  return {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
}

// The file overwritten where it stands. Opened without waiting, in case a FIFO took its
// place since it was looked at, and written only while it is a regular file.
FileWriteStatus write_in_place(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  struct stat status {};
  if (fd >= 0 && (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || ::ftruncate(fd, 0) != 0)) {
    ::close(fd);
    return FileWriteStatus::kCannotOpen;
  }
  if (fd < 0) {
    return FileWriteStatus::kCannotOpen;
  }
  const bool written = QvExtract::write_fully(fd, as_bytes(bytes));
  const bool closed = ::close(fd) == 0;
  return written && closed ? FileWriteStatus::kWritten : FileWriteStatus::kWriteFailed;
}

}  // namespace

FileWriteStatus replace_file(const std::string& path, std::string_view bytes) {
  if (path.find('\0') != std::string::npos) {
    return FileWriteStatus::kCannotOpen;  // names no file; cut short it would name another
  }
  // A link that cannot be resolved is replaced itself.
  std::string target = QvExtract::resolve_symlink(path);
  if (target.empty()) {
    target = path;
  }
  std::optional<mode_t> mode;
  if (!QvExtract::regular_or_absent(target, mode)) {
    return FileWriteStatus::kCannotOpen;
  }
  switch (QvExtract::replace_through_temporary(target, as_bytes(bytes), mode, QvExtract::kMaxSaveTempNameAttempts)) {
    case QvExtract::QvReplaceResult::kReplaced:
      return FileWriteStatus::kWritten;
    case QvExtract::QvReplaceResult::kNoTemporary:
      return write_in_place(target, bytes);
    case QvExtract::QvReplaceResult::kWriteFailed:
      return FileWriteStatus::kWriteFailed;
    case QvExtract::QvReplaceResult::kRenameFailed:
      return FileWriteStatus::kCannotOpen;
  }
  return FileWriteStatus::kCannotOpen;
}

}  // namespace quorvex
