#pragma once
// How a file's byte offsets are counted. Readers count them from the file's "%PDF-" header,
// which may follow other bytes (mail headers, a NUL run) within the first kilobyte; files
// written with such bytes in front sometimes count from the first byte instead. Each offset
// is therefore taken where what it names stands: counted from the header, else as written.
// The header comes first where both would do: an update counted from the header may, taken
// as written, name an older revision's section or object. The reader and every writer find
// the header with the one function below, so that what a writer counts from the header a
// reader counts from the same place.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace QvExtract {

// How far into the file the header may begin: "%PDF-" must lie wholly within it.
inline constexpr size_t kHeaderWindow = 1024;

// Where the file's "%PDF-" header begins; 0 when it does not lie within kHeaderWindow.
uint64_t header_offset(std::string_view bytes);

// Where what the file names by `offset` stands: the offset plus `header` (the header_offset
// of the bytes) when `stands_at` finds it there, else the offset as written when it finds it
// there; nullopt when neither.
template <typename StandsAt>
std::optional<uint64_t> locate_offset(uint64_t offset, uint64_t header, StandsAt&& stands_at) {
  if (header > 0 && offset <= UINT64_MAX - header && stands_at(offset + header)) return offset + header;
  if (stands_at(offset)) return offset;
  return std::nullopt;
}

// Whether a cross-reference section begins at `offset`, after white space: the keyword
// "xref" of a table, or the header "N G obj" of an object (a cross-reference stream).
bool section_stands_at(std::string_view bytes, uint64_t offset);

// Whether the header of object `num` ("num G obj") begins at `offset`, after white space;
// with `num` 0, the header of any object.
bool object_stands_at(std::string_view bytes, uint64_t offset, int num);

// Where the cross-reference section that the file names by `offset` begins (see
// locate_offset); the offset as written when it stands at neither place.
uint64_t section_offset(std::string_view bytes, uint64_t offset);

}  // namespace QvExtract
