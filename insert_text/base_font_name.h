#pragma once
// The BaseFont an embedded font is written under: a six-letter subset tag, "+" and the
// font's PostScript name.

#include <cstdint>
#include <set>
#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace Quorvex {

// The face's PostScript name, else the stem of its bucket ("F_QVXRN", "F_QVXRI",
// "F_QVXBN", "F_QVXBI") with "_" and its index there; every byte that cannot stand in a
// PDF name as it is becomes "-".
std::string EmbeddedFontName(FT_Face face, bool bold, bool italic, size_t index);

// Tag number k of the sequence: for k below 26 the letters at positions k + 7j (mod 26),
// j = 0 to 5; past 26 each letter also moves by one base-26 digit of k / 26, so that the
// sequence does not repeat.
std::string SubsetTag(uint64_t k);

// The tag, "+" and the name for the first tag number from `k` on whose BaseFont is not in
// `taken` (names without their slash).
std::string FreeBaseFont(uint64_t k, const std::string& name, const std::set<std::string>& taken);

}  // namespace Quorvex
