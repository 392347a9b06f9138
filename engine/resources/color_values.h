#pragma once
// Colour components and the outputs of PDF functions, held in place: every cs, sc and scn of
// a Separation or DeviceN space evaluates its tint transform, and an allocation each time
// would cost more than the evaluation.

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>

#include "engine/resources/resource_limits.h"

namespace QvExtract {

// At most kMaxColorComponents values; values past that are dropped.
class QvColorValues {
 public:
  QvColorValues() = default;
  // `count` values of `value`.
  QvColorValues(size_t count, float value) : count_(std::min(count, kCapacity)) {
    std::fill_n(values_.begin(), count_, value);
  }

  void push_back(float value) {
    if (count_ < kCapacity) values_[count_++] = value;
  }
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  float& operator[](size_t i) { return values_[i]; }
  float operator[](size_t i) const { return values_[i]; }
  operator std::span<const float>() const { return {values_.data(), count_}; }

 private:
  static constexpr size_t kCapacity = static_cast<size_t>(kMaxColorComponents);
  std::array<float, kCapacity> values_{};
  size_t count_ = 0;
};

}  // namespace QvExtract
