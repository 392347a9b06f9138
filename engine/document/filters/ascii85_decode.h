#pragma once
// ASCII85Decode: groups of five characters "!" to "u" give four bytes, "z" four zero
// bytes, "~" ends the data; a leading "<~" is skipped.

#include <cstddef>
#include <vector>

#include "engine/document/filters/filter_step.h"

namespace QvExtract {

// Fails on nothing after "<~", "z" inside a group, a final group of one character, or an
// output past `limit` bytes.
QvFilterStep ascii85_decode(const std::vector<uint8_t>& in, size_t limit);

}  // namespace QvExtract
