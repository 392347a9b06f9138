/*
 * Reads PDF dictionary and array text without building objects. Token readers for names, regular
 * tokens and integers sit under a skipper that steps over one whole value, including nested
 * arrays, dictionaries and "N G R" references. On top of these, a dictionary is split into decoded
 * keys with trimmed value texts, and an array into element texts; numbers and references are read
 * from those texts as callers need. Nesting depth, entry count and element count are capped.
 */
#include "engine/resources/dict_value_reader.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "engine/document/lexer.h"
#include "engine/document/limits.h"
#include "engine/resources/pdf_number.h"

namespace QvExtract {

namespace {

// Bytes are read unsigned so that bytes above 0x7F are classified as themselves, not as negative
// chars.
unsigned char byte_at(std::string_view text, size_t pos) { return static_cast<unsigned char>(text[pos]); }

bool ends_token(std::string_view text, size_t pos) { return qx_ends_regular_token(byte_at(text, pos)); }

bool starts_with_at(std::string_view text, size_t pos, std::string_view prefix) {
  return text.substr(pos, prefix.size()) == prefix;
}

// A literal string from its "(" to after the ")" that closes it. One that runs to the end of
// the text counts as never closed: no value this reader is given ends with a string.
bool skip_literal_string(std::string_view text, size_t& pos) {
  const size_t end = qx_literal_string_end(text, pos);
  if (end >= text.size()) return false;
  pos = end;
  return true;
}

// One value that is not an array or dictionary; false when none starts at `pos`.
bool skip_scalar(std::string_view text, size_t& pos) {
  // Precondition: pos < text.size() and white space already skipped, so text[pos] is the value's
  // first byte.
  if (text[pos] == '(') return skip_literal_string(text, pos);
  std::string_view token;
  if (text[pos] == '/') return read_name_token(text, pos, token);
  // A hex string ends at its first '>'; "<<" never reaches here because skip_pdf_value opens it as
  // a dictionary.
  if (text[pos] == '<') {
    const size_t close = text.find('>', pos + 1);
    if (close == std::string_view::npos) return false;
    pos = close + 1;
    return true;
  }
  // A delimiter that opens nothing, such as a stray ')' or '>', fails here and fails the whole
  // value.
  if (!read_regular_token(text, pos, token)) return false;
  if (!is_integer_token(token)) return true;
  // "N G R" is one value.
  size_t p = pos;
  std::string_view generation, keyword;
  if (read_regular_token(text, p, generation) && is_integer_token(generation) &&
      read_regular_token(text, p, keyword) && keyword == "R") {
    pos = p;
  }
  return true;
}

}  // namespace

bool read_name_token(std::string_view text, size_t& pos, std::string_view& name) {
  // pos moves past white space even when no name follows, and past the slash when the name is
  // empty.
  pos = qx_skip_space_and_comments(text, pos);
  if (pos >= text.size() || text[pos] != '/') return false;
  const size_t start = ++pos;
  while (pos < text.size() && !ends_token(text, pos)) ++pos;
  name = text.substr(start, pos - start);
  return !name.empty();
}

bool read_regular_token(std::string_view text, size_t& pos, std::string_view& token) {
  // Works on a copy, so pos is unchanged on failure.
  size_t p = qx_skip_space_and_comments(text, pos);
  // Delimiters are left to the other readers: '/', '[', '(', '<' and closers give false.
  if (p >= text.size() || is_pdf_delimiter(byte_at(text, p))) return false;
  const size_t start = p;
  while (p < text.size() && !ends_token(text, p)) ++p;
  token = text.substr(start, p - start);
  pos = p;
  return true;
}

bool is_integer_token(std::string_view token) {
  // One leading sign is allowed; a sign alone is no integer.
  if (!token.empty() && (token[0] == '+' || token[0] == '-')) token.remove_prefix(1);
  if (token.empty()) return false;
  for (char c : token) {
    if (!qx_is_digit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

bool parse_integer_token(std::string_view token, int32_t& value) {
  if (!is_integer_token(token)) return false;
  // std::from_chars takes '-' but not '+', hence the strip.
  if (token[0] == '+') token.remove_prefix(1);
  int32_t v = 0;
  // Text beyond int32_t, such as 3000000000, fails with result_out_of_range instead of wrapping.
  const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), v);
  if (error != std::errc() || end != token.data() + token.size()) return false;
  value = v;
  return true;
}

// Iterative, with the closer of every open array or dictionary on a small stack.
bool skip_pdf_value(std::string_view text, size_t& pos) {
  // Each entry is the closer expected: ']' for an array, '>' standing for a dictionary's ">>".
  std::vector<char> open;
  size_t p = pos;
  while (true) {
    p = qx_skip_space_and_comments(text, p);
    if (p >= text.size()) return false;
    if (!open.empty()) {
      // Only the innermost opener's closer counts: in "[ >> ]" the ">>" falls to skip_scalar and
      // the value fails.
      const bool closes = open.back() == ']' ? text[p] == ']' : starts_with_at(text, p, ">>");
      if (closes) {
        p += open.back() == ']' ? 1 : 2;
        open.pop_back();
        // Only the outermost closer ends the value; inner closers just pop.
        if (open.empty()) break;
        continue;
      }
    }
    if (text[p] == '[' || starts_with_at(text, p, "<<")) {
      // Nesting deeper than kMaxPdfValueNesting fails instead of growing the stack.
      if (open.size() >= static_cast<size_t>(kMaxPdfValueNesting)) return false;
      open.push_back(text[p] == '[' ? ']' : '>');
      p += text[p] == '[' ? 1 : 2;
      continue;
    }
    if (!skip_scalar(text, p)) return false;
    // Outside any container one scalar is the whole value; inside, dictionary keys and values
    // alike are scalars or nested values.
    if (open.empty()) break;
  }
  pos = p;
  return true;
}

QvDictEntries parse_dict_entries(std::string_view text, size_t max_entries) {
  QvDictEntries entries;
  // The dictionary starts at the first "<<" anywhere in the text; anything before it is ignored.
  size_t pos = text.find("<<");
  if (pos == std::string_view::npos) return entries;
  pos += 2;
  // Stops at max_entries keys; a repeated key replaces the earlier value.
  while (entries.size() < max_entries) {
    pos = qx_skip_space_and_comments(text, pos);
    if (pos >= text.size() || starts_with_at(text, pos, ">>")) break;
    std::string_view key;
    // A non-name where a key belongs is skipped as a value, so reading resumes at the next key.
    if (!read_name_token(text, pos, key)) {
      if (!skip_pdf_value(text, pos)) break;
      continue;
    }
    pos = qx_skip_space_and_comments(text, pos);
    // A key with no value before ">>" is stored with empty text.
    if (starts_with_at(text, pos, ">>")) {
      entries[qx_decode_name(key)].clear();
      break;
    }
    const size_t start = pos;
    // A value that cannot be skipped ends reading, keeping the entries read so far.
    if (!skip_pdf_value(text, pos)) break;
    entries[qx_decode_name(key)] = std::string(qx_trim(text.substr(start, pos - start)));
  }
  return entries;
}

std::vector<std::string> split_array_elements(std::string_view text) {
  std::vector<std::string> elements;
  size_t pos = qx_skip_space_and_comments(text, 0);
  // Only text whose first non-space byte is '[' is an array; any other text gives no elements.
  if (pos >= text.size() || text[pos] != '[') return elements;
  ++pos;
  // At most kMaxArrayElements are returned; an unclosed array or unreadable element ends the list
  // with what was read.
  while (elements.size() < kMaxArrayElements) {
    pos = qx_skip_space_and_comments(text, pos);
    if (pos >= text.size() || text[pos] == ']') break;
    const size_t start = pos;
    if (!skip_pdf_value(text, pos)) break;
    elements.emplace_back(qx_trim(text.substr(start, pos - start)));
  }
  return elements;
}

std::string element_name(std::string_view element) {
  size_t pos = 0;
  std::string_view name;
  return read_name_token(element, pos, name) ? qx_decode_name(name) : std::string();
}

bool element_object_ref(std::string_view element, int& object_number) {
  const std::string_view ref = qx_trim(element);
  int num = 0, gen = 0;
  // The generation is parsed but not returned.
  if (!qx_parse_obj_ref(ref.data(), ref.data() + ref.size(), num, gen)) return false;
  object_number = num;
  return true;
}

bool parse_number(std::string_view text, float& value) {
  text = qx_trim(text);
  size_t pos = 0;
  double v = 0;
  // The whole trimmed text must be one number: "1 2" or "3x" fails.
  if (!read_pdf_number(text, pos, v) || pos != text.size()) return false;
  const float narrowed = static_cast<float>(v);
  // Doubles beyond float range become infinite on narrowing and are rejected, so every stored
  // value is finite.
  if (!std::isfinite(narrowed)) return false;
  value = narrowed;
  return true;
}

std::vector<float> parse_number_array(std::string_view text) {
  std::vector<float> numbers;
  text = qx_trim(text);
  if (text.empty() || text[0] != '[') return numbers;
  for (const std::string& element : split_array_elements(text)) {
    float v = 0;
    // Elements that are not numbers are dropped and later ones shift down: [0 /x 1] gives {0, 1}.
    if (parse_number(element, v)) numbers.push_back(v);
  }
  return numbers;
}

int32_t dict_entry_int(const QvDictEntries& entries, const std::string& key, int32_t default_value) {
  const auto it = entries.find(key);
  int32_t value = 0;
  // A missing key, non-integer text or an out-of-range integer gives default_value.
  return it != entries.end() && parse_integer_token(qx_trim(it->second), value) ? value : default_value;
}

std::vector<float> dict_entry_numbers(const QvDictEntries& entries, const std::string& key) {
  const auto it = entries.find(key);
  return it == entries.end() ? std::vector<float>() : parse_number_array(it->second);
}

}  // namespace QvExtract
