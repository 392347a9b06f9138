#pragma once
// The lexical layer of PDF syntax: character classes, scanners of numbers, references and
// names, and the value tokenizer that the dictionary reader (dict_reader.h) walks.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace QvExtract {

// Character classes. The layers that read PDF syntax do not agree on white space or on
// what ends a token, so each class is a column of one 256-entry table and each reader
// asks for its own. Bytes of 0x80 and above belong to no class.
enum QxCharClass : uint16_t {
  kQxSpace = 1 << 0,          // HT LF VT FF CR SP: dictionary text, files, CMaps (NUL is no space)
  kQxContentSpace = 1 << 1,   // NUL HT LF FF CR SP: content streams, the repair scan (VT is no space)
  kQxPlainSpace = 1 << 2,     // SP HT LF CR: after /DecodeParms and /Contents
  kQxNameDelimiter = 1 << 3,  // ( ) / < > [ ]: these and white space end a name
  kQxDelimiter = 1 << 4,      // % ( ) / < > [ ] { }: the PDF delimiters
  kQxCMapWordEnd = 1 << 5,    // % ( ) < > [ ]: these and white space end a CMap word
  kQxDigit = 1 << 6,
  kQxOctalDigit = 1 << 7,
  kQxHexDigit = 1 << 8,
};

struct QxCharInfo {
  uint16_t classes = 0;
  int8_t hex_value = -1;  // 0-15 for 0-9, A-F and a-f
};

namespace lexer_detail {

constexpr bool in(std::string_view set, int c) { return set.find(static_cast<char>(c)) != std::string_view::npos; }

constexpr std::array<QxCharInfo, 256> make_char_table() {
  std::array<QxCharInfo, 256> table{};
  for (int c = 0; c < 128; ++c) {
    uint16_t k = 0;
    if (in(std::string_view("\t\n\v\f\r ", 6), c)) k |= kQxSpace;
    if (in(std::string_view("\0\t\n\f\r ", 6), c)) k |= kQxContentSpace;
    if (in(" \t\n\r", c)) k |= kQxPlainSpace;
    if (in("()/<>[]", c)) k |= kQxNameDelimiter;
    if (in("%()/<>[]{}", c)) k |= kQxDelimiter;
    if (in("%()<>[]", c)) k |= kQxCMapWordEnd;
    if (c >= '0' && c <= '9') k |= kQxDigit | kQxHexDigit;
    if (c >= '0' && c <= '7') k |= kQxOctalDigit;
    if ((c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')) k |= kQxHexDigit;
    table[c].classes = k;
    if (c >= '0' && c <= '9') table[c].hex_value = static_cast<int8_t>(c - '0');
    if (c >= 'A' && c <= 'F') table[c].hex_value = static_cast<int8_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') table[c].hex_value = static_cast<int8_t>(c - 'a' + 10);
  }
  return table;
}

}  // namespace lexer_detail

inline constexpr std::array<QxCharInfo, 256> kQxCharTable = lexer_detail::make_char_table();

constexpr bool qx_char_is(unsigned char c, uint16_t classes) { return (kQxCharTable[c].classes & classes) != 0; }

constexpr bool qx_is_space(unsigned char c) { return qx_char_is(c, kQxSpace); }
constexpr bool qx_is_content_space(unsigned char c) { return qx_char_is(c, kQxContentSpace); }
constexpr bool qx_is_plain_space(unsigned char c) { return qx_char_is(c, kQxPlainSpace); }
constexpr bool qx_is_digit(unsigned char c) { return qx_char_is(c, kQxDigit); }
constexpr bool qx_is_octal_digit(unsigned char c) { return qx_char_is(c, kQxOctalDigit); }
// 0-15 for a hexadecimal digit (either case); -1 for any other byte.
constexpr int qx_hex_value(unsigned char c) { return kQxCharTable[c].hex_value; }
// White space and ( ) / < > [ ] end a name; nothing else does.
constexpr bool qx_is_name_delimiter(unsigned char c) { return qx_char_is(c, kQxSpace | kQxNameDelimiter); }
// Exactly the ten PDF delimiters % ( ) / < > [ ] { }; never white space.
constexpr bool is_pdf_delimiter(unsigned char c) { return qx_char_is(c, kQxDelimiter); }
// White space or a PDF delimiter: where a number, keyword or other regular token ends.
constexpr bool qx_ends_regular_token(unsigned char c) { return qx_char_is(c, kQxSpace | kQxDelimiter); }
// White space or one of % ( ) < > [ ]: where a word of CMap text ends ("/", "{" and "}"
// are word bytes there).
constexpr bool qx_ends_cmap_word(unsigned char c) { return qx_char_is(c, kQxSpace | kQxCMapWordEnd); }

// True at the end of the text or at a byte that ends a name (qx_is_name_delimiter).
constexpr bool qx_ends_name(std::string_view text, size_t pos) {
  return pos >= text.size() || qx_is_name_delimiter(static_cast<unsigned char>(text[pos]));
}

// The first position at or after `pos` that is not whitespace (the end of the text at most).
inline size_t qx_skip_space(std::string_view text, size_t pos) {
  while (pos < text.size() && qx_is_space(static_cast<unsigned char>(text[pos]))) ++pos;
  return pos;
}

// The first position at or after `pos` that is neither white space of the class `space`
// (kQxSpace, kQxContentSpace or kQxPlainSpace) nor in a comment: "%" up to the end of its
// line.
inline size_t qx_skip_space_and_comments(std::string_view text, size_t pos, uint16_t space = kQxSpace) {
  while (true) {
    while (pos < text.size() && qx_char_is(static_cast<unsigned char>(text[pos]), space)) ++pos;
    if (pos >= text.size() || text[pos] != '%') return pos;
    while (pos < text.size() && text[pos] != '\r' && text[pos] != '\n') ++pos;
  }
}

// The text without its leading and trailing white space (kQxSpace).
inline std::string_view qx_trim(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && qx_is_space(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && qx_is_space(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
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

// An indirect reference as written: both numbers as read (wrapping 64-bit values, any
// sign) and the position just past its R.
struct QxObjRef {
  int64_t num = 0;
  int64_t gen = 0;
  size_t end = 0;
};
// The reference "N G R" that starts at `pos` with a sign or digit: each number an optional
// sign and digits, white space between the parts optional. Nothing after the R is looked
// at. Which numbers are usable is the caller's rule; nullopt only when the syntax is not
// there.
std::optional<QxObjRef> qx_read_obj_ref(std::string_view text, size_t pos);

// Names are compared as readers compare them, with their "#xx" escapes decoded: "/F#31"
// is the key "/F1", "/Sub#74ype" the key "/Subtype". A "#" without two hexadecimal digits,
// and "#00" (no name holds NUL), stand for themselves. Names are written back as they
// were read; only comparisons decode.

// The name's bytes (without its slash) with its escapes decoded.
std::string qx_decode_name(std::string_view raw);
// Whether the name written `raw` (without its slash) decodes to `name`.
bool qx_name_equals(std::string_view raw, std::string_view name);
// Where the text from `at` on, decoded as a name, begins with `key` (a slash and decoded
// bytes): just past the raw bytes that matched; npos when it does not begin with it.
size_t qx_key_end(std::string_view text, size_t at, std::string_view key);

// Position of the first occurrence of `key` (its slash included) that is a whole name:
// followed by white space, one of ( ) / < > [ ] or the end of the text, so that "/Length"
// is not found in "/Length1". npos when there is none. qx_key_end gives where it ends.
size_t qx_find_whole_name(std::string_view text, std::string_view key);

// Just past the ")" that closes the literal string whose "(" stands at `open`: nested
// parentheses balance and a backslash steps over the byte after it. The end of the text
// when the string never closes, or the position where more than `max_bytes` bytes from
// `open` on have been consumed.
size_t qx_literal_string_end(std::string_view text, size_t open, size_t max_bytes = std::string_view::npos);

// The tokens of PDF values, as every reader of dictionary and array text walks them (the
// content-stream reader keeps its own loop for operands and operators, over the same string
// rules).
enum class QxTokenKind : uint8_t {
  kEnd,            // nothing but white space and comments to the end of the text
  kDictOpen,       // <<
  kDictClose,      // >>
  kArrayOpen,      // [
  kArrayClose,     // ]
  kName,           // "/" and the bytes up to white space or a delimiter ("/" alone when none)
  kLiteralString,  // "(" to just past the ")" that closes it (qx_literal_string_end)
  kHexString,      // "<" through the next ">"; to the end of the text when none follows
  kStray,          // ")", "{", "}" or a ">" that is not doubled, alone
  kRegular,        // a number, keyword or other run of bytes up to white space or a delimiter
};
struct QxToken {
  QxTokenKind kind = QxTokenKind::kEnd;
  size_t start = 0;
  size_t end = 0;
};
// The token at or after `pos`, white space of the class `space` and comments skipped; a
// regular token or name also ends at that white space.
QxToken qx_next_token(std::string_view text, size_t pos, uint16_t space = kQxSpace);

// Position of the first occurrence of `needle` at or after `from`; npos when none.
size_t qx_find(std::string_view text, std::string_view needle, size_t from);

// Position of the first occurrence of `key`, a slash and a name, at or after `from`: the
// first name that begins with it, decoded (a plain substring search where the text holds
// no escape); npos when there is none.
size_t qx_find_name_prefix(std::string_view text, std::string_view key, size_t from = 0);

// The name that starts with its slash at `pos`, without the slash, its escapes decoded;
// empty when no name starts there.
std::string qx_name_at(std::string_view text, size_t pos);
// Object number of the reference "N G R" at `pos` (qx_parse_obj_ref) when it is positive;
// -1 otherwise.
int qx_ref_id_at(std::string_view text, size_t pos);
// qx_trim, as a string.
std::string trim_whitespace(const std::string& text);

// Start of the object header "N G obj" whose keyword stands at `keyword`, at or after
// `from`; npos when the text there is no header. The header may follow other tokens on
// its line ("endobj 4 0 obj").
size_t qx_obj_header_start(std::string_view text, size_t from, size_t keyword);

// Every reference "N G R" that begins a token of the text, in order of position, as read.
// Each byte is looked at a bounded number of times.
template <typename F>
void qx_for_each_obj_ref(std::string_view text, F&& visit) {
  size_t pos = 0;
  while (pos < text.size()) {
    if (!qx_is_digit(static_cast<unsigned char>(text[pos])) ||
        (pos > 0 && !qx_ends_regular_token(static_cast<unsigned char>(text[pos - 1])))) {
      ++pos;
      continue;
    }
    if (const std::optional<QxObjRef> ref = qx_read_obj_ref(text, pos)) {
      visit(*ref);
      pos = ref->end;
      continue;
    }
    while (pos < text.size() && qx_is_digit(static_cast<unsigned char>(text[pos]))) ++pos;
  }
}

// The parts of file text outside stream data, in order: a stream's data runs from the line
// end after a "stream" keyword to the next "endstream" (to the end of the text when none
// follows), as readers that find its /Length wrong take it.
template <typename F>
void qx_for_each_text_outside_streams(std::string_view text, F&& visit) {
  size_t from = 0;
  for (size_t at = qx_find(text, "stream", 0); at != std::string_view::npos; at = qx_find(text, "stream", at + 6)) {
    const size_t data = at + 6;
    if ((at > 0 && !qx_ends_regular_token(static_cast<unsigned char>(text[at - 1]))) || data >= text.size() ||
        (text[data] != '\r' && text[data] != '\n')) {
      continue;  // "endstream", a longer word, or no line end
    }
    visit(text.substr(from, at - from));
    const size_t end = qx_find(text, "endstream", data);
    if (end == std::string_view::npos) return;
    from = at = end;
  }
  visit(text.substr(from));
}

}  // namespace QvExtract
