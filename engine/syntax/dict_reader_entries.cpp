// The dictionary reader: whole dictionaries and arrays read into entries and elements, one
// strict value at a time.

#include "engine/syntax/dict_reader.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "engine/syntax/lexer.h"
#include "engine/syntax/pdf_number.h"
#include "engine/syntax/syntax_limits.h"

namespace QvExtract {

namespace {

// substr stops at the text's end, so a prefix reaching past it compares unequal; `pos` may equal
// the size but not exceed it.
bool starts_with_at(std::string_view text, size_t pos, std::string_view prefix) {
  return text.substr(pos, prefix.size()) == prefix;
}

// The value that `token` starts when it is no array or dictionary: `pos` past it (past the R
// of a reference); false when the token starts no value (a delimiter, an empty name, a
// string that never closes). A literal string that runs to the end of the text counts as
// never closed: no value this reader is given ends with a string.
bool skip_scalar(std::string_view text, const QxToken& token, size_t& pos) {
  switch (token.kind) {
    case QxTokenKind::kLiteralString:
      if (token.end >= text.size()) return false;
      break;
    case QxTokenKind::kHexString:
      if (text[token.end - 1] != '>') return false;  // never closed
      break;
    case QxTokenKind::kName:
      // A lone "/" is an empty name and starts no value.
      if (token.end - token.start < 2) return false;
      break;
    case QxTokenKind::kRegular: {
      pos = token.end;
      // Any other regular token, such as "true" or "1.5", is one value; only an integer may begin
      // a reference.
      if (!is_integer_token(text.substr(token.start, token.end - token.start))) return true;
      // "N G R" is one value.
      size_t p = pos;
      std::string_view generation, keyword;
      // "12 0 R" moves `pos` past the R, while "12 0 obj" or "12 5" leaves it after 12, so the
      // next number is a value of its own.
      if (read_regular_token(text, p, generation) && is_integer_token(generation) &&
          read_regular_token(text, p, keyword) && keyword == "R") {
        pos = p;
      }
      return true;
    }
    // Delimiters, closers, stray bytes and the end start no value.
    default:
      return false;
  }
  pos = token.end;
  return true;
}

}  // namespace

bool read_name_token(std::string_view text, size_t& pos, std::string_view& name) {
  // `pos` moves past white space and comments even when no name follows; an empty "/" is passed as
  // well, yet reported false.
  const QxToken token = qx_next_token(text, pos);
  pos = token.start;
  if (token.kind != QxTokenKind::kName) return false;
  pos = token.end;
  // The raw bytes after the slash, escapes not decoded.
  name = text.substr(token.start + 1, token.end - token.start - 1);
  return !name.empty();
}

bool read_regular_token(std::string_view text, size_t& pos, std::string_view& token) {
  const QxToken t = qx_next_token(text, pos);
  if (t.kind != QxTokenKind::kRegular) return false;
  token = text.substr(t.start, t.end - t.start);
  pos = t.end;
  return true;
}

bool is_integer_token(std::string_view token) {
  if (!token.empty() && (token[0] == '+' || token[0] == '-')) token.remove_prefix(1);
  if (token.empty()) return false;
  for (char c : token) {
    if (!qx_is_digit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

bool parse_integer_token(std::string_view token, int32_t& value) {
  if (!is_integer_token(token)) return false;
  // from_chars takes a "-" but not a "+", so the plus is dropped; 2147483648 is then refused as
  // out of range while -2147483648 fits.
  if (token[0] == '+') token.remove_prefix(1);
  int32_t v = 0;
  const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), v);
  if (error != std::errc() || end != token.data() + token.size()) return false;
  value = v;
  return true;
}

// Iterative, with the kind of every open array or dictionary on a small stack.
bool skip_pdf_value(std::string_view text, size_t& pos) {
  std::vector<QxTokenKind> open;
  size_t p = pos;
  while (true) {
    const QxToken token = qx_next_token(text, p);
    // The text ran out before the value ended; `pos` is unmoved, since only `p` advanced.
    if (token.kind == QxTokenKind::kEnd) return false;
    // Only a closer of the innermost opener's kind closes; one of the other kind falls to
    // skip_scalar, which refuses it, so "[1 >>" fails.
    const bool closes =
        !open.empty() &&
        token.kind == (open.back() == QxTokenKind::kArrayOpen ? QxTokenKind::kArrayClose : QxTokenKind::kDictClose);
    if (closes) {
      p = token.end;
      open.pop_back();
      if (open.empty()) break;
      continue;
    }
    if (token.kind == QxTokenKind::kArrayOpen || token.kind == QxTokenKind::kDictOpen) {
      if (open.size() >= static_cast<size_t>(kMaxPdfValueNesting)) return false;
      open.push_back(token.kind);
      p = token.end;
      continue;
    }
    if (!skip_scalar(text, token, p)) return false;
    // Outside any array or dictionary one scalar is the whole value.
    if (open.empty()) break;
  }
  pos = p;
  return true;
}

QvDictEntries parse_dict_entries_last_wins(std::string_view text, size_t max_entries) {
  QvDictEntries entries;
  size_t pos = text.find("<<");
  if (pos == std::string_view::npos) return entries;
  pos += 2;
  // The map's size counts distinct keys, so a repeated key does not bring the limit nearer.
  while (entries.size() < max_entries) {
    pos = qx_skip_space_and_comments(text, pos);
    if (pos >= text.size() || starts_with_at(text, pos, ">>")) break;
    std::string_view key;
    // Something other than a key stands here: it is passed as a value and reading goes on. An
    // empty "/" has already been passed, so the value after it is skipped instead.
    if (!read_name_token(text, pos, key)) {
      if (!skip_pdf_value(text, pos)) break;
      continue;
    }
    pos = qx_skip_space_and_comments(text, pos);
    // The key is the last thing before ">>": its value is empty and the dictionary ends.
    if (starts_with_at(text, pos, ">>")) {
      entries[qx_decode_name(key)].clear();
      break;
    }
    const size_t start = pos;
    // A value that cannot be passed stops reading; entries read before it stay.
    if (!skip_pdf_value(text, pos)) break;
    // Assignment replaces an earlier value of the same key, so the last one wins.
    entries[qx_decode_name(key)] = std::string(qx_trim(text.substr(start, pos - start)));
  }
  return entries;
}

std::vector<std::string> split_array_elements(std::string_view text) {
  std::vector<std::string> elements;
  size_t pos = qx_skip_space_and_comments(text, 0);
  if (pos >= text.size() || text[pos] != '[') return elements;
  ++pos;
  // Nested arrays and dictionaries stay whole: "[1 [2 3] /A]" gives "1", "[2 3]" and "/A".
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
  if (!qx_parse_obj_ref(ref.data(), ref.data() + ref.size(), num, gen)) return false;
  object_number = num;
  return true;
}

bool parse_number(std::string_view text, float& value) {
  text = qx_trim(text);
  size_t pos = 0;
  double v = 0;
  // The whole trimmed text must be one number, so "1.5x" fails.
  if (!read_pdf_number(text, pos, v) || pos != text.size()) return false;
  const float narrowed = static_cast<float>(v);
  // A value finite as a double may not be as a float: 1e39 becomes infinity and is refused.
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
    // Elements that are no number, nested arrays included, are dropped: "[0 /X [1] 2]" gives {0,
    // 2}.
    if (parse_number(element, v)) numbers.push_back(v);
  }
  return numbers;
}

int32_t dict_entry_int(const QvDictEntries& entries, const std::string& key, int32_t default_value) {
  const auto it = entries.find(key);
  int32_t value = 0;
  // A reference "12 0 R" or a real "1.0" is not exactly one integer, so either gives the default.
  return it != entries.end() && parse_integer_token(qx_trim(it->second), value) ? value : default_value;
}

std::vector<float> dict_entry_numbers(const QvDictEntries& entries, const std::string& key) {
  const auto it = entries.find(key);
  return it == entries.end() ? std::vector<float>() : parse_number_array(it->second);
}

}  // namespace QvExtract
