#pragma once
// RGB matrix/tone-curve ICC profiles: the three colorant tags and three tone-curve tags are
// all an ICC-based RGB space needs for evaluation. Other profiles (LUT-based, CMYK, gray)
// are left to the component-count rules of colour evaluation.

#include <cstdint>
#include <span>

#include "engine/resources/color_space_def.h"

namespace QvExtract {

// When the bytes are an RGB profile with rXYZ, gXYZ, bXYZ, rTRC, gTRC and bTRC tags that
// all read, `def` becomes ICC-based with 3 components, the colorant matrix and the three
// curves; otherwise it is left as it was. Every offset, size and count is checked against
// the profile in 64-bit arithmetic.
void read_icc_rgb_profile(std::span<const uint8_t> profile, QvColorSpaceDef& def);

}  // namespace QvExtract
