#pragma once

#include <cstdint>
#include <vector>

#include "engine/encoding/code_to_unicode_map.h"

namespace QvExtract {

// The code-to-Unicode map of a CMap stream (a font's /ToUnicode). Tolerant: malformed
// entries cost only themselves or the rest of their section; binary data gives an empty
// map. "usecmap" copies a built-in CMap first, so the stream's own entries win.
QvCodeToUnicodeMap parse_tounicode_cmap(const std::vector<uint8_t>& data);

}  // namespace QvExtract
