/*
 * Rejects an empty or NUL-holding path, follows a symbolic link, and requires a regular or absent
 * target. It then replaces that target through a temporary file with the mode the check gave, and
 * succeeds only on kReplaced.
 */
#include "engine/document/writers/atomic_file.h"

#include <optional>

#include "engine/document/limits.h"
#include "engine/document/writers/file_replace.h"

namespace QvExtract {

bool write_file_atomically(const std::string& path, const std::vector<uint8_t>& bytes) {
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  const std::string target = resolve_symlink(path);
  if (target.empty()) return false;
  std::optional<mode_t> mode;
  if (!regular_or_absent(target, mode)) return false;
  return replace_through_temporary(target, bytes, mode, kMaxTempNameAttempts) == QvReplaceResult::kReplaced;
}

}  // namespace QvExtract
