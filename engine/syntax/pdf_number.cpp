/*
 * Reads decimal numbers out of PDF text. read_pdf_number finds where a number ends by hand and
 * lets std::from_chars convert it, and read_array_numbers repeats it across an array's brackets.
 * read_pdf_int and saturate_to_int clamp to int32_t instead of wrapping.
 */
#include "engine/syntax/pdf_number.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "engine/syntax/lexer.h"

namespace QvExtract {

namespace {

size_t skip_digits(std::string_view text, size_t pos) {
  while (pos < text.size() && qx_is_digit(static_cast<unsigned char>(text[pos]))) ++pos;
  return pos;
}

}  // namespace

bool read_pdf_number(std::string_view text, size_t& pos, double& value) {
  size_t p = qx_skip_space(text, pos);
  const size_t start = p;
  if (p < text.size() && (text[p] == '+' || text[p] == '-')) ++p;
  const size_t int_start = p;
  p = skip_digits(text, p);
  // Digits on both sides of the point count together, so "5." and ".5" are numbers but "." or "-"
  // alone is not.
  size_t digits = p - int_start;
  if (p < text.size() && text[p] == '.') {
    const size_t frac_start = p + 1;
    p = skip_digits(text, frac_start);
    digits += p - frac_start;
  }
  if (digits == 0) return false;
  if (p < text.size() && (text[p] == 'e' || text[p] == 'E')) {
    size_t e = p + 1;
    if (e < text.size() && (text[e] == '+' || text[e] == '-')) ++e;
    const size_t exp_end = skip_digits(text, e);
    // An exponent is taken only with at least one digit: in "1e]" the number is "1" and `pos`
    // stops at the "e".
    if (exp_end > e) p = exp_end;
  }
  // from_chars takes no "+" and reads no locale.
  const size_t number_start = text[start] == '+' ? start + 1 : start;
  double parsed = 0;
  const auto [end, error] = std::from_chars(text.data() + number_start, text.data() + p, parsed);
  // A value too large for a double, such as "1e400", comes back from from_chars as an error and is
  // refused, with `pos` and `value` left untouched.
  if (error != std::errc() || end != text.data() + p || !std::isfinite(parsed)) return false;
  value = parsed;
  pos = p;
  return true;
}

std::vector<double> read_array_numbers(std::string_view array, size_t max_count) {
  std::vector<double> numbers;
  const size_t open = array.find('[');
  const size_t close = array.rfind(']');
  if (open == std::string_view::npos || close == std::string_view::npos || open > close) return numbers;
  // Cutting at the last "]" keeps the reads inside the brackets. "[1 2 /x 3]" gives 1 and 2,
  // because the name stops the loop.
  const std::string_view inside = array.substr(0, close);
  size_t pos = open + 1;
  double value = 0;
  while (numbers.size() < max_count && read_pdf_number(inside, pos, value)) numbers.push_back(value);
  return numbers;
}

int32_t read_pdf_int(std::string_view text) {
  size_t p = qx_skip_space(text, 0);
  bool negative = false;
  if (p < text.size() && (text[p] == '+' || text[p] == '-')) negative = text[p++] == '-';
  int64_t acc = 0;
  // The accumulator is clamped at 2^31, which still holds the magnitude of INT32_MIN and keeps acc
  // * 10 far inside int64_t: "-99999999999" gives INT32_MIN and "99999999999" gives INT32_MAX.
  constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  for (; p < text.size() && qx_is_digit(static_cast<unsigned char>(text[p])); ++p) {
    acc = std::min(acc * 10 + (text[p] - '0'), kLimit);
  }
  if (negative) return static_cast<int32_t>(-acc);
  return static_cast<int32_t>(std::min<int64_t>(acc, std::numeric_limits<int32_t>::max()));
}

int32_t saturate_to_int(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

}  // namespace QvExtract
