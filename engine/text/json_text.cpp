/*
 * Writes doubles and strings as JSON text. Doubles take their shortest round-trip digits from
 * std::to_chars in scientific form, then are laid out plainly or with an exponent depending on
 * their decimal exponent. Strings are copied byte by byte, with escapes.
 */
#include "engine/text/json_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace QvExtract {

namespace {

// The library prints digit strings of a value up to 10^15 in place, and from 10^-4 on with
// leading zeros; anything else with an exponent.
constexpr int kMinPlainExponent = -4;
constexpr int kMaxPlainExponent = 15;

}  // namespace

void append_json_double(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  // The sign bit also catches −0.0, which is written as -0.0.
  if (std::signbit(value)) {
    out.push_back('-');
    value = -value;
  }
  if (value == 0) {
    out += "0.0";
    return;
  }
  // The shortest digits, nearest first, as d.ddde±x: the value is digits × 10^(n − k).
  char scientific[32];
  const char* end = std::to_chars(scientific, scientific + sizeof scientific, value, std::chars_format::scientific).ptr;
  const std::string_view text(scientific, static_cast<size_t>(end - scientific));
  const size_t e = text.find('e');
  std::string digits(1, text[0]);
  // to_chars writes no point for a single digit, as in 1e-04.
  if (e > 1) digits.append(text.substr(2, e - 2));
  const int k = static_cast<int>(digits.size());
  const bool negative_exponent = text[e + 1] == '-';
  int exponent_digits = 0;
  std::from_chars(text.data() + e + 2, end, exponent_digits);
  // n counts the digits before the point. 612 gives 6.12e+02: digits 612, k 3, n 3, written as
  // 612.0. 0.0001 gives n −3 and is written 0.0001. 1e-05 gives n −4 and keeps its exponent.
  const int n = (negative_exponent ? -exponent_digits : exponent_digits) + 1;
  if (k <= n && n <= kMaxPlainExponent) {
    out += digits;
    out.append(static_cast<size_t>(n - k), '0');
    out += ".0";
  } else if (0 < n && n <= kMaxPlainExponent) {
    out.append(digits, 0, static_cast<size_t>(n));
    out.push_back('.');
    out.append(digits, static_cast<size_t>(n));
  } else if (kMinPlainExponent < n && n <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-n), '0');
    out += digits;
  } else {
    out.push_back(digits[0]);
    if (k > 1) {
      out.push_back('.');
      out.append(digits, 1);
    }
    const int exponent = n - 1;
    out.push_back('e');
    out.push_back(exponent < 0 ? '-' : '+');
    // The exponent gets at least two digits, as in 1e+16 and 1e-05.
    if (std::abs(exponent) < 10) out.push_back('0');
    out += std::to_string(std::abs(exponent));
  }
}

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (const char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 15]);
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
}

}  // namespace QvExtract
