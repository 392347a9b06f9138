#pragma once
// Writing a whole file so that a failed write is seen and leaves the old file whole.

#include <string>
#include <string_view>

namespace quorvex {

enum class FileWriteStatus { kWritten, kCannotOpen, kWriteFailed };

// Writes `bytes` to a new file beside `path`, flushed to disk, and renames it over `path`,
// keeping the mode of a file it replaces and writing through a symbolic link to its target
// (a link that cannot be resolved is replaced itself). A file whose folder refuses a new
// file is written in place; a path that names something other than a regular file (a
// device, a pipe, a folder) or holds a NUL byte is refused. kCannotOpen when the file
// cannot be created or replaced, kWriteFailed when writing, flushing or closing it failed.
FileWriteStatus replace_file(const std::string& path, std::string_view bytes);

}  // namespace quorvex
