#pragma once
// The steps every writer of a whole file shares: a new temporary file beside the target,
// the bytes written in full, flushed to disk and closed, the old file's permissions kept,
// then a rename over the target. A reader of the target sees the old file or the new one,
// never a part of either. What a caller does for paths it refuses, and what it reports, is
// its own.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace QvExtract {

enum class QvReplaceResult {
  kReplaced,
  kNoTemporary,   // no temporary file could be made beside the target
  kWriteFailed,   // writing, flushing or closing the temporary file failed
  kRenameFailed,  // the temporary file could not take the target's place
};

// The file a symbolic link names (the link itself stays); `path` itself when it is no link;
// empty when the link cannot be resolved.
std::string resolve_symlink(const std::string& path);

// False when something other than a regular file stands at `target`: a FIFO (opening it to
// write waits for a reader), a device or a folder, which every writer refuses. Otherwise
// `mode` is the permissions of the file there, none when there is none.
bool regular_or_absent(const std::string& target, std::optional<mode_t>& mode);

// Writes all of `bytes` to `fd`, again after an interruption; false when a write fails.
bool write_fully(int fd, std::span<const uint8_t> bytes);

// Replaces `target` through a temporary file in its folder, trying at most `name_attempts`
// names that are taken already. `mode` is given the new file (the permissions of the file it
// replaces); without one it keeps 0666 less the umask. On any failure the temporary file is
// removed and the target is as it was.
QvReplaceResult replace_through_temporary(const std::string& target, std::span<const uint8_t> bytes,
                                          std::optional<mode_t> mode, int name_attempts);

}  // namespace QvExtract
