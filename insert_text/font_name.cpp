#include "insert_text/font_name.h"

#include <array>
#include <cstddef>

namespace Quorvex {
namespace {

// Tested in this order; the first one the name ends with is the only one removed.
constexpr std::array<std::string_view, 11> kStyleSuffixes = {
    "-BoldOblique", "-BoldItalic", "-Bold", "-Oblique", "-Italic", "-BoldMT",
    "-ItalicMT",    "-RomanMT",    "MT",    "PS",       "-Roman"};

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool ends_with_ignoring_case(std::string_view name, std::string_view suffix) {
  if (name.size() < suffix.size()) return false;
  const std::string_view tail = name.substr(name.size() - suffix.size());
  for (size_t i = 0; i < suffix.size(); ++i)
    if (ascii_lower(tail[i]) != ascii_lower(suffix[i])) return false;
  return true;
}

bool is_ascii_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::string NormalizeFontName(std::string_view name) {
  // A subset tag is six letters and "+"; only a "+" within the first eight characters of
  // a name of eight or more counts as one.
  if (name.size() >= 8) {
    const size_t plus = name.find('+');
    if (plus != std::string_view::npos && plus <= 7) name.remove_prefix(plus + 1);
  }
  for (std::string_view suffix : kStyleSuffixes) {
    if (ends_with_ignoring_case(name, suffix)) {
      name.remove_suffix(suffix.size());
      break;
    }
  }
  std::string key;
  for (char c : name)
    if (is_ascii_alnum(c)) key.push_back(ascii_lower(c));
  return key;
}

}  // namespace Quorvex
