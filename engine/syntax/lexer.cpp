#include "engine/syntax/lexer.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace QvExtract {

namespace {

// One byte of input, or NUL at the limit: the scanners then need no separate end test.
struct Cursor {
  const char* p;
  const char* limit;  // null: NUL-terminated only
  unsigned char peek() const { return (limit && p >= limit) ? 0 : static_cast<unsigned char>(*p); }
  void skip_space() {
    while (qx_is_space(peek())) ++p;
  }
};

// Reads a signed decimal integer; false (cursor unmoved) when no digit follows.
bool read_integer(Cursor& c, int base, int64_t& value) {
  Cursor t = c;
  t.skip_space();
  bool negative = false;
  if (t.peek() == '+' || t.peek() == '-') {
    negative = t.peek() == '-';
    ++t.p;
  }
  if (!qx_is_digit(t.peek())) return false;
  uint64_t acc = 0;
  while (qx_is_digit(t.peek())) {
    acc = acc * static_cast<uint64_t>(base) + static_cast<uint64_t>(t.peek() - '0');
    ++t.p;
  }
  value = static_cast<int64_t>(negative ? 0 - acc : acc);
  c = t;
  return true;
}

int low32(int64_t v) { return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// The byte that the escape "#xx" at `at` stands for; -1 when none stands there ("#00"
// included).
int escaped_byte(std::string_view text, size_t at) {
  if (text[at] != '#' || at + 2 >= text.size()) return -1;
  const int high = qx_hex_value(static_cast<unsigned char>(text[at + 1]));
  const int low = qx_hex_value(static_cast<unsigned char>(text[at + 2]));
  return high < 0 || low < 0 || (high | low) == 0 ? -1 : high * 16 + low;
}

// Just past the raw bytes of the name from `at` on that decode to `decoded`; npos when the
// name ends or differs first.
size_t decoded_prefix_end(std::string_view text, size_t at, std::string_view decoded) {
  for (const char want : decoded) {
    if (qx_ends_name(text, at)) return std::string_view::npos;
    const int byte = escaped_byte(text, at);
    if (byte < 0 ? text[at] != want : static_cast<char>(byte) != want) return std::string_view::npos;
    at += byte < 0 ? 1 : 3;
  }
  return at;
}

// Whether a name from `from` on may hold an escape: the text has a "#" there.
bool may_hold_escapes(std::string_view text, size_t from) {
  return from < text.size() && memchr(text.data() + from, '#', text.size() - from) != nullptr;
}

// The first place at or after `from` where a name begins with `key` (a slash and decoded
// bytes). Without escapes in the text, a substring search finds it.
size_t find_name_prefix(std::string_view text, std::string_view key, size_t from, bool escapes) {
  if (!escapes || key.empty() || key[0] != '/') return qx_find(text, key, from);
  for (size_t at = qx_find(text, "/", from); at != std::string_view::npos; at = qx_find(text, "/", at + 1)) {
    if (qx_key_end(text, at, key) != std::string_view::npos) return at;
  }
  return std::string_view::npos;
}

// How often each byte turns up in PDF syntax and text, roughly, from 0 (seldom) to 3.
constexpr std::array<uint8_t, 256> kByteCommonness = [] {
  std::array<uint8_t, 256> commonness{};
  for (unsigned c = 'a'; c <= 'z'; ++c) commonness[c] = 1;
  for (const char c : std::string_view("etaoinsrlcdu")) commonness[static_cast<unsigned char>(c)] = 2;
  for (unsigned c = 0; c < 256; ++c)
    if (qx_is_space(static_cast<unsigned char>(c)) || qx_is_digit(static_cast<unsigned char>(c)) || c == '/')
      commonness[c] = 3;
  return commonness;
}();

// The position of the needle's least common byte, the last of equals.
size_t rarest_byte(std::string_view needle) {
  size_t rarest = 0;
  for (size_t i = 1; i < needle.size(); ++i) {
    if (kByteCommonness[static_cast<unsigned char>(needle[i])] <= kByteCommonness[static_cast<unsigned char>(needle[rarest])])
      rarest = i;
  }
  return rarest;
}

// "N G <word>" at the cursor: the two numbers as read, the cursor moved past the word.
bool read_two_numbers_then(Cursor& c, const char* word, int64_t& n, int64_t& g) {
  Cursor t = c;
  if (!read_integer(t, 10, n) || !read_integer(t, 10, g)) return false;
  t.skip_space();
  for (const char* w = word; *w; ++w, ++t.p) {
    if (t.peek() != static_cast<unsigned char>(*w)) return false;
  }
  c = t;
  return true;
}

// "N G <word>" with N > 0 and G >= 0.
bool parse_two_numbers_then(const char* text, const char* limit, const char* word, int& num, int& gen) {
  Cursor c{text, limit};
  int64_t n = 0, g = 0;
  if (!read_two_numbers_then(c, word, n, g) || n <= 0 || g < 0) return false;
  num = low32(n);
  gen = low32(g);
  return true;
}

}  // namespace

size_t qx_find(std::string_view text, std::string_view needle, size_t from) {
  if (from > text.size() || needle.empty()) return from <= text.size() ? from : std::string_view::npos;
  if (text.size() - from < needle.size()) return std::string_view::npos;  // an empty text may have no data
  // memchr for the needle's rarest byte, then a compare around it. Text where that byte is
  // common after all (false hits more than one in kDenseHitBytes) goes to memmem, whose
  // work stays linear whatever the text.
  constexpr size_t kDenseHitBytes = 32;
  const size_t anchor = rarest_byte(needle);
  const char want = needle[anchor];
  const char* const first = text.data() + from + anchor;
  const char* const last = text.data() + text.size() - (needle.size() - anchor);  // the last place it may stand
  size_t false_hits = 0;
  for (const char* p = first; p <= last; ++p) {
    if (false_hits * kDenseHitBytes > static_cast<size_t>(p - first) + 16 * kDenseHitBytes) {
      const char* start = p - anchor;
      const void* hit = memmem(start, static_cast<size_t>(text.data() + text.size() - start), needle.data(), needle.size());
      return hit ? static_cast<size_t>(static_cast<const char*>(hit) - text.data()) : std::string_view::npos;
    }
    p = static_cast<const char*>(memchr(p, want, static_cast<size_t>(last - p) + 1));
    if (p == nullptr) break;
    const char* start = p - anchor;
    if (std::memcmp(start, needle.data(), needle.size()) == 0) return static_cast<size_t>(start - text.data());
    ++false_hits;
  }
  return std::string_view::npos;
}

std::optional<QxObjRef> qx_read_obj_ref(std::string_view text, size_t pos) {
  if (pos >= text.size()) return std::nullopt;
  const unsigned char first = static_cast<unsigned char>(text[pos]);
  if (!qx_is_digit(first) && first != '+' && first != '-') return std::nullopt;
  Cursor c{text.data() + pos, text.data() + text.size()};
  QxObjRef ref;
  if (!read_two_numbers_then(c, "R", ref.num, ref.gen)) return std::nullopt;
  ref.end = static_cast<size_t>(c.p - text.data());
  return ref;
}

size_t qx_obj_header_start(std::string_view text, size_t from, size_t keyword) {
  constexpr size_t npos = std::string_view::npos;
  if (keyword >= text.size() || !qx_ends_name(text, keyword + 3)) return npos;
  size_t k = keyword;
  const auto skip_back = [&](bool (*accept)(unsigned char)) {
    const size_t end = k;
    while (k > from && accept(static_cast<unsigned char>(text[k - 1]))) --k;
    return k < end;
  };
  const auto space = [](unsigned char c) { return qx_is_space(c); };
  const auto digit = [](unsigned char c) { return qx_is_digit(c); };
  if (!skip_back(space) || !skip_back(digit) || !skip_back(space) || !skip_back(digit)) return npos;
  return k == 0 || qx_is_name_delimiter(static_cast<unsigned char>(text[k - 1])) ? k : npos;
}

std::string qx_decode_name(std::string_view raw) {
  if (!may_hold_escapes(raw, 0)) return std::string(raw);
  // Not reserved at the raw length: decoded, a name such as /&PANTONE#20871#20C fits the
  // string's own buffer, and cs decodes one for every operator.
  std::string name;
  for (size_t i = 0; i < raw.size(); ++i) {
    const int byte = escaped_byte(raw, i);
    if (byte < 0) {
      name.push_back(raw[i]);
    } else {
      name.push_back(static_cast<char>(byte));
      i += 2;
    }
  }
  return name;
}

bool qx_name_equals(std::string_view raw, std::string_view name) {
  if (raw.find('#') == std::string_view::npos) return raw == name;
  const size_t end = decoded_prefix_end(raw, 0, name);
  return end == raw.size();
}

size_t qx_key_end(std::string_view text, size_t at, std::string_view key) {
  if (at >= text.size() || key.empty() || text[at] != key[0]) return std::string_view::npos;
  return decoded_prefix_end(text, at + 1, key.substr(1));
}

size_t qx_find_name_prefix(std::string_view text, std::string_view key, size_t from) {
  return find_name_prefix(text, key, from, may_hold_escapes(text, from));
}

size_t qx_find_whole_name(std::string_view text, std::string_view key) {
  const bool escapes = may_hold_escapes(text, 0);
  for (size_t at = find_name_prefix(text, key, 0, escapes); at != std::string_view::npos;
       at = find_name_prefix(text, key, at + 1, escapes)) {
    if (qx_ends_name(text, qx_key_end(text, at, key))) return at;
  }
  return std::string_view::npos;
}

size_t qx_literal_string_end(std::string_view text, size_t open, size_t max_bytes) {
  size_t i = open + 1;
  int64_t depth = 1;
  while (i < text.size() && depth > 0 && i - open <= max_bytes) {
    const char c = text[i];
    if (c == '\\') {
      i += i + 1 < text.size() ? 2 : 1;
      continue;
    }
    if (c == '(') ++depth;
    if (c == ')') --depth;
    ++i;
  }
  return i;
}

QxToken qx_next_token(std::string_view text, size_t pos, uint16_t space) {
  const size_t p = qx_skip_space_and_comments(text, pos, space);
  if (p >= text.size()) return {QxTokenKind::kEnd, p, p};
  const char c = text[p];
  const bool doubled = p + 1 < text.size() && text[p + 1] == c;
  switch (c) {
    case '<': {
      if (doubled) return {QxTokenKind::kDictOpen, p, p + 2};
      const size_t close = text.find('>', p);
      return {QxTokenKind::kHexString, p, close == std::string_view::npos ? text.size() : close + 1};
    }
    case '>':
      return doubled ? QxToken{QxTokenKind::kDictClose, p, p + 2} : QxToken{QxTokenKind::kStray, p, p + 1};
    case '[':
      return {QxTokenKind::kArrayOpen, p, p + 1};
    case ']':
      return {QxTokenKind::kArrayClose, p, p + 1};
    case '(':
      return {QxTokenKind::kLiteralString, p, qx_literal_string_end(text, p)};
    case ')':
    case '{':
    case '}':
      return {QxTokenKind::kStray, p, p + 1};
    default:
      break;
  }
  size_t end = p + 1;
  while (end < text.size() && !qx_char_is(static_cast<unsigned char>(text[end]), space | kQxDelimiter)) ++end;
  return {c == '/' ? QxTokenKind::kName : QxTokenKind::kRegular, p, end};
}

std::string qx_name_at(std::string_view text, size_t pos) {
  if (pos >= text.size() || text[pos] != '/') return {};
  const size_t start = ++pos;
  while (!qx_ends_name(text, pos)) ++pos;
  return qx_decode_name(text.substr(start, pos - start));
}

int qx_ref_id_at(std::string_view text, size_t pos) {
  if (pos >= text.size()) return -1;
  int num = 0, gen = 0;
  if (!qx_parse_obj_ref(text.data() + pos, text.data() + text.size(), num, gen)) return -1;
  return num > 0 ? num : -1;
}

long qx_strtol(const char* text, char** end, int base) { return qx_strtol(text, nullptr, end, base); }

long qx_strtol(const char* text, const char* limit, char** end, int base) {
  Cursor c{text, limit};
  int64_t value = 0;
  if (!read_integer(c, base, value)) {
    if (end) *end = const_cast<char*>(text);
    return 0;
  }
  if (end) *end = const_cast<char*>(c.p);
  return static_cast<long>(value);
}

bool qx_parse_obj_ref(const char* text, int& num, int& gen) { return qx_parse_obj_ref(text, nullptr, num, gen); }

bool qx_parse_obj_ref(const char* text, const char* limit, int& num, int& gen) {
  return parse_two_numbers_then(text, limit, "R", num, gen);
}

bool qx_parse_obj_header(const char* text, int& num, int& gen) {
  return qx_parse_obj_header(text, nullptr, num, gen);
}

bool qx_parse_obj_header(const char* text, const char* limit, int& num, int& gen) {
  return parse_two_numbers_then(text, limit, "obj", num, gen);
}

bool qx_parse_xref_line(const char* text, long& offset, int& gen, char& type) {
  return qx_parse_xref_line(text, nullptr, offset, gen, type);
}

bool qx_parse_xref_line(const char* text, const char* limit, long& offset, int& gen, char& type) {
  Cursor c{text, limit};
  int64_t off = 0, g = 0;
  if (!read_integer(c, 10, off) || off < 0) return false;
  if (!read_integer(c, 10, g) || g < 0) return false;
  c.skip_space();
  const unsigned char t = c.peek();
  if (t != 'n' && t != 'f') return false;
  offset = static_cast<long>(off);
  gen = low32(g);
  type = static_cast<char>(t);
  return true;
}

bool qx_parse_xref_line_3(const char* text, int& a, int& b, char& type, int& consumed) {
  return qx_parse_xref_line_3(text, nullptr, a, b, type, consumed);
}

bool qx_parse_xref_line_3(const char* text, const char* limit, int& a, int& b, char& type, int& consumed) {
  Cursor c{text, limit};
  int64_t x = 0, y = 0;
  if (!read_integer(c, 10, x) || !read_integer(c, 10, y)) return false;
  c.skip_space();
  const unsigned char t = c.peek();
  if (t == 0) return false;
  a = low32(x);
  b = low32(y);
  type = static_cast<char>(t);
  consumed = static_cast<int>(c.p + 1 - text);
  return true;
}

std::string trim_whitespace(const std::string& text) { return std::string(qx_trim(text)); }

}  // namespace QvExtract
