#pragma once
// Arithmetic shared by colour evaluation and PDF functions.

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace QvExtract {

// x clipped into [lo, hi] (lo <= hi); not-a-number counts as 0, so every conversion is
// defined for it.
template <typename T>
T clip_value(T x, std::type_identity_t<T> lo, std::type_identity_t<T> hi) {
  return std::clamp(std::isnan(x) ? T(0) : x, lo, hi);
}

}  // namespace QvExtract
