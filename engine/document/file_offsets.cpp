/*
 * Tests whether a cross-reference section or an object header begins at a byte offset, and picks
 * which reading of a written offset to trust. header_offset finds "%PDF-". section_stands_at and
 * object_stands_at each test one position. section_offset hands the section test to locate_offset,
 * which tries the offset plus the header's position before the offset as written.
 */
#include "engine/document/file_offsets.h"

#include <algorithm>

#include "engine/document/limits.h"
#include "engine/syntax/lexer.h"

namespace QvExtract {

namespace {

// The header "N G obj" at `offset`, after white space, read no further than the object
// reader looks for its keyword.
bool object_header_at(std::string_view bytes, size_t offset, int& num, int& gen) {
  // Clamped to the end of the bytes, so the header parse never runs past the input.
  const size_t limit = std::min(bytes.size(), offset + kMaxObjectHeaderDistance + 3);
  return qx_parse_obj_header(bytes.data() + offset, bytes.data() + limit, num, gen);
}

}  // namespace

uint64_t header_offset(std::string_view bytes) {
  const size_t at = bytes.substr(0, kHeaderWindow).find("%PDF-");
  return at == std::string_view::npos ? 0 : at;
}

bool section_stands_at(std::string_view bytes, uint64_t offset) {
  // An offset at or past the end of the bytes names nothing.
  if (offset >= bytes.size()) return false;
  const size_t i = qx_skip_space(bytes, static_cast<size_t>(offset));
  // "xref" must be followed by white space or the end of input, so a longer word such as "xrefs"
  // is not taken for the keyword.
  if (bytes.compare(i, 4, "xref") == 0 && (i + 4 == bytes.size() || qx_is_space(static_cast<unsigned char>(bytes[i + 4])))) {
    return true;
  }
  int num = 0, gen = 0;
  return object_header_at(bytes, static_cast<size_t>(offset), num, gen);
}

bool object_stands_at(std::string_view bytes, uint64_t offset, int num) {
  int header_num = 0, gen = 0;
  return offset < bytes.size() && object_header_at(bytes, static_cast<size_t>(offset), header_num, gen) &&
         (num == 0 || header_num == num);
}

uint64_t section_offset(std::string_view bytes, uint64_t offset) {
  const auto stands = [bytes](uint64_t at) { return section_stands_at(bytes, at); };
  return locate_offset(offset, header_offset(bytes), stands).value_or(offset);
}

}  // namespace QvExtract
