#pragma once
// Writing a whole file or nothing.

#include <cstdint>
#include <string>
#include <vector>

namespace QvExtract {

// Writes `bytes` to a new file in the target's directory, flushes it to disk, closes it
// and renames it over `path` (over the file a symbolic link names). Until the rename the
// target keeps its old content, and a mapping of the old file stays valid after it.
// False, with the target untouched and no temporary file left, when any step fails, when
// the path is empty or holds a NUL byte, or when it names something other than a regular
// file.
bool write_file_atomically(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace QvExtract
