/*
 * Turns a glyph name into a Unicode code point. glyph_name_to_unicode trims the name, then tries
 * the following in order: the f-ligature table, a search of the generated glyph list,
 * tex_math_glyph_code_point, and finally the algorithmic forms. It stops at the first non-zero
 * answer. adobe_code_point searches the sorted list directly through a first-byte index, while
 * get_adobe_glyph_map builds a separate hash map of the same list. Both static tables are built on
 * first use and only read afterwards.
 */
#include "engine/encoding/glyph_names.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>

#include "engine/encoding/data/glyph_list.h"
#include "engine/encoding/glyph_names_internal.h"
#include "engine/encoding/symbolic_fonts.h"
#include "engine/syntax/lexer.h"

namespace QvExtract {
namespace {

// Six digits reach past U+10FFFF; the result is not range-checked here.
constexpr size_t kMaxHexDigits = 6;

// Wraps qx_hex_value in the bool(unsigned char) shape that all_of takes.
bool is_hex_digit(unsigned char c) { return qx_hex_value(c) >= 0; }

// Returns true for an empty tail, so callers first make sure at least one byte follows `from`.
bool all_of(const std::string& text, size_t from, bool (*test)(unsigned char)) {
  for (size_t i = from; i < text.size(); ++i) {
    if (!test(text[i])) return false;
  }
  return true;
}

// Decimal digits from `from` to the end (all digits, checked by the caller); 0 when
// the value does not fit a signed 32-bit integer.
int decimal_value(const std::string& text, size_t from) {
  int64_t value = 0;
  for (size_t i = from; i < text.size(); ++i) {
    value = value * 10 + (text[i] - '0');
    // The value is checked at every step, so the int64_t cannot overflow before the test.
    if (value > INT32_MAX) return 0;
  }
  return static_cast<int>(value);
}

int f_ligature(const std::string& name) {
  struct Ligature {
    const char* short_name;
    const char* underscored;
    int code_point;
  };
  static constexpr Ligature kLigatures[] = {
      {"fi", "f_i", 0xFB01}, {"fl", "f_l", 0xFB02}, {"ffi", "f_f_i", 0xFB03}, {"ffl", "f_f_l", 0xFB04}};
  for (const Ligature& l : kLigatures) {
    if (name == l.short_name || name == l.underscored) return l.code_point;
  }
  return 0;
}

// The algorithmic forms, tried after the glyph list.
int algorithmic_form(const std::string& name) {
  // Reads exactly the four hex digits after "uni" and ignores anything past them, so "uni00410042"
  // gives 0x41. An invalid or zero value falls through to the forms below.
  if (name.size() >= 7 && name.compare(0, 3, "uni") == 0) {
    const unsigned v = parse_hex_code_point(name.substr(3, 4));
    if (v > 0) return static_cast<int>(v);
  }
  // Needs four or more hex digits after "u". More than six make parse_hex_code_point give 0, and
  // the name falls through.
  if (name.size() >= 5 && name[0] == 'u' && all_of(name, 1, is_hex_digit)) {
    const unsigned v = parse_hex_code_point(name.substr(1));
    if (v >= 1) return static_cast<int>(v);
  }
  // The aN form returns its number at once, which is 0 when it overflows; "a65" gives 65.
  if (name.size() >= 2 && name[0] == 'a' && all_of(name, 1, qx_is_digit)) {
    return decimal_value(name, 1);
  }
  // A "g" followed by a digit is skipped, so "g65" and a bare "65" both give 65.
  const size_t start = (name.size() >= 2 && name[0] == 'g' && qx_is_digit(name[1])) ? 1 : 0;
  if (start < name.size() && all_of(name, start, qx_is_digit)) return decimal_value(name, start);
  return 0;
}

}  // namespace

unsigned parse_hex_code_point(const std::string& text) {
  if (text.empty() || text.size() > kMaxHexDigits) return 0;
  unsigned value = 0;
  for (const unsigned char c : text) {
    const int digit = qx_hex_value(c);
    if (digit < 0) return 0;
    value = value * 16 + static_cast<unsigned>(digit);
  }
  return value;
}

namespace {

// The glyph list's code point for the name, found in the list itself (sorted by name): the
// map below costs a third of a megabyte that a lookup by name does not need.
std::optional<int> adobe_code_point(std::string_view name) {
  // Where the names of each first byte begin in the list: a search looks among those alone.
  static const std::array<uint16_t, 257> starts = [] {
    const auto first_byte = [](size_t at) { return static_cast<unsigned char>(glyph_list::kEntries[at].name[0]); };
    std::array<uint16_t, 257> made{};
    size_t at = 0;
    // Names are sorted, so those sharing a first byte sit together. made[b] is where byte b's run
    // begins and made[b + 1] is where it ends; the two are equal when no name starts with b. The
    // indices fit uint16_t only while the list has fewer than 65536 entries.
    for (size_t byte = 0; byte < 256; ++byte) {
      made[byte] = static_cast<uint16_t>(at);
      while (at < std::size(glyph_list::kEntries) && first_byte(at) == byte) ++at;
    }
    made[256] = static_cast<uint16_t>(at);
    return made;
  }();
  // An empty name has no first byte to index by.
  if (name.empty()) return std::nullopt;
  const auto first = static_cast<unsigned char>(name[0]);
  const auto* const begin = std::begin(glyph_list::kEntries) + starts[first];
  const auto* const end = std::begin(glyph_list::kEntries) + starts[first + 1];
  const auto before = [](const glyph_list::GlyphListEntry& e, std::string_view n) {
    return std::string_view(e.name) < n;
  };
  const auto* const entry = std::lower_bound(begin, end, name, before);
  // lower_bound finds the first name not less than the query; only an exact match counts.
  if (entry == end || std::string_view(entry->name) != name) return std::nullopt;
  return entry->code_point;
}

}  // namespace

const std::unordered_map<std::string, int>& get_adobe_glyph_map() {
  static const std::unordered_map<std::string, int> glyph_map = [] {
    std::unordered_map<std::string, int> map;
    map.reserve(std::size(glyph_list::kEntries));
    // emplace keeps the first entry when a name appears more than once.
    for (const auto& entry : glyph_list::kEntries) map.emplace(entry.name, entry.code_point);
    return map;
  }();
  return glyph_map;
}

int glyph_name_to_unicode(std::string name) {
  if (name.empty()) return 0;
  const size_t dot = name.find('.');
  // Everything from the first dot is removed: "a.sc" is looked up as "a", and ".notdef" becomes
  // empty and gives 0.
  if (dot != std::string::npos) name.resize(dot);
  // Tried before the underscore cut, so "f_f_i" gives U+FB03 instead of being cut to "f".
  if (const int ligature = f_ligature(name)) return ligature;
  const size_t underscore = name.find('_');
  // Other names keep only the part before the first underscore, so "T_h" becomes "T". Names
  // starting with "f" keep their underscores.
  if (underscore != std::string::npos && name[0] != 'f') name.resize(underscore);
  // A name that began with "_" is empty at this point.
  if (name.empty()) return 0;
  if (const auto code_point = adobe_code_point(name)) return *code_point;
  if (const int code_point = tex_math_glyph_code_point(name)) return code_point;
  return algorithmic_form(name);
}

}  // namespace QvExtract
