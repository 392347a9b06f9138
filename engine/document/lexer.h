#pragma once
// Lexical scanners and dictionary-text helpers. PDF dictionaries are kept as text:
// a value is read by finding the first occurrence of its key and scanning the one
// token after it.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace QvExtract {

// The six ASCII whitespace characters. NUL and bytes of 0x80 and above never are.
constexpr bool qx_is_space(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }
constexpr bool qx_is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
// Whitespace and ( ) / < > [ ] end a name; nothing else does (# escapes stay undecoded).
constexpr bool qx_is_name_delimiter(unsigned char c) {
  return qx_is_space(c) || c == '(' || c == ')' || c == '/' || c == '<' || c == '>' ||
         c == '[' || c == ']';
}

// The first position at or after `pos` that is not whitespace (the end of the text at most).
inline size_t qx_skip_space(std::string_view text, size_t pos) {
  while (pos < text.size() && qx_is_space(static_cast<unsigned char>(text[pos]))) ++pos;
  return pos;
}

// Decimal integer after optional whitespace and sign, accumulated in wrapping 64-bit
// arithmetic. `end` is set past the digits, or to `text` when no digit was read. The
// scan stops at NUL, and at `limit` when one is given.
long qx_strtol(const char* text, char** end, int base);
long qx_strtol(const char* text, const char* limit, char** end, int base);

// Each scanner below also has a bounded form that treats `limit` as the end of the text,
// for scans over file bytes that carry no NUL terminator.

// "N G R" with N > 0 and G >= 0; outputs are written only on success.
bool qx_parse_obj_ref(const char* text, int& num, int& gen);
bool qx_parse_obj_ref(const char* text, const char* limit, int& num, int& gen);
// "N G obj" with N > 0 and G >= 0.
bool qx_parse_obj_header(const char* text, int& num, int& gen);
bool qx_parse_obj_header(const char* text, const char* limit, int& num, int& gen);
// A classic cross-reference entry: offset >= 0, generation >= 0, then n or f.
bool qx_parse_xref_line(const char* text, long& offset, int& gen, char& type);
bool qx_parse_xref_line(const char* text, const char* limit, long& offset, int& gen, char& type);
// Two integers and one more non-whitespace character; `consumed` counts up to and
// including that character, so a caller can walk a list of triples.
bool qx_parse_xref_line_3(const char* text, int& a, int& b, char& type, int& consumed);
bool qx_parse_xref_line_3(const char* text, const char* limit, int& a, int& b, char& type, int& consumed);

// Position of the first occurrence of `needle` at or after `from`; npos when none.
size_t qx_find(std::string_view text, std::string_view needle, size_t from);

// Position of the value after the first occurrence of the key (whitespace skipped);
// npos when the key is absent. The common first step of every helper below.
size_t find_value_after_key(std::string_view text, std::string_view key);

// Name after the key, without its slash; empty when the value is not a name.
std::string parse_name_after_key(const std::string& text, const std::string& key);
// Integer after the key (low 32 bits); `default_value` when there is none.
int parse_int_after_key(const std::string& text, const std::string& key, int default_value);
// Integers of the array after the key; tokens that are not integers are skipped.
std::vector<int> parse_int_array_after_key(const std::string& text, const std::string& key);
// The first balanced << ... >>, delimiters included; empty when it never closes.
std::string extract_dict_text(const std::string& text);
std::string_view extract_dict_view(std::string_view text);
// The balanced [ ... ] starting at `pos` into `out`; false (out untouched) otherwise.
bool extract_array_text(const std::string& text, size_t pos, std::string& out);
std::string trim_whitespace(const std::string& text);

}  // namespace QvExtract
