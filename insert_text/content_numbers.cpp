#include "insert_text/content_numbers.h"

#include <array>
#include <charconv>
#include <cmath>

namespace Quorvex {

std::string FormatFixed(double value, int decimals) {
  if (!std::isfinite(value)) value = 0;
  // 309 integer digits at most for a finite double, plus sign, point and decimals.
  std::array<char, 400> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed,
                                    decimals);
  std::string text(buffer.data(), result.ptr);
  if (text.starts_with('-') && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
  return text;
}

}  // namespace Quorvex
