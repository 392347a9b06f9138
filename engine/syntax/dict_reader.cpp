// The dictionary reader: key rules, values after keys, and where dictionaries and values end.

#include "engine/syntax/dict_reader.h"

#include <cstdint>
#include <optional>

#include "engine/syntax/lexer.h"
#include "engine/syntax/pdf_number.h"
#include "engine/syntax/pdf_strings.h"

namespace QvExtract {

namespace {

constexpr size_t npos = std::string_view::npos;

// The first "]" after `open` outside comments; npos when there is none. Nested brackets are
// not balanced.
size_t first_array_close(std::string_view text, size_t open) {
  // Each step moves one byte on and then past white space and comments, so a "]" inside a comment
  // is never seen; one inside a string still ends the search.
  for (size_t pos = qx_skip_space_and_comments(text, open + 1); pos < text.size();
       pos = qx_skip_space_and_comments(text, pos + 1)) {
    if (text[pos] == ']') return pos;
  }
  return npos;
}

// Keeps the low 32 bits as a signed int: 4294967301 (2^32 + 5) gives 5, and 4294967295 gives -1.
int low32(long v) { return static_cast<int>(static_cast<uint32_t>(static_cast<unsigned long>(v))); }

// The first name token at the dictionary's own level that is `key`; with `digit_ends_key`,
// also one that continues with a digit.
size_t find_own_key(std::string_view dict, std::string_view key, bool digit_ends_key) {
  // The text is taken to open with the dictionary's own "<<", so a name counts only at dict depth
  // 1 and array depth 0; strings and comments come as whole tokens, so names inside them are never
  // seen.
  int64_t dict_depth = 0;
  int64_t array_depth = 0;
  for (QxToken token = qx_next_token(dict, 0); token.kind != QxTokenKind::kEnd;
       token = qx_next_token(dict, token.end)) {
    switch (token.kind) {
      case QxTokenKind::kDictOpen:
        ++dict_depth;
        break;
      case QxTokenKind::kDictClose:
        // The ">>" that closes the dictionary itself, or a stray one before any "<<", ends the
        // search.
        if (--dict_depth <= 0) return npos;
        break;
      case QxTokenKind::kArrayOpen:
        ++array_depth;
        break;
      case QxTokenKind::kArrayClose:
        // A "]" with no open array is ignored, so the depth never goes negative.
        if (array_depth > 0) --array_depth;
        break;
      case QxTokenKind::kName: {
        if (dict_depth != 1 || array_depth != 0) break;
        // The text is cut at the token's end so the match cannot run past this name. For key
        // "/Contents", the token "/Contents5" gives an end at the "5": it equals token.end only
        // for an exact name, and a digit there passes only under digit_ends_key.
        const size_t end = qx_key_end(dict.substr(0, token.end), token.start, key);
        if (end == token.end) return token.start;
        if (digit_ends_key && end < token.end && qx_is_digit(static_cast<unsigned char>(dict[end]))) return token.start;
        break;
      }
      default:
        break;
    }
  }
  return npos;
}

// End of "N G R" at `pos` (N >= 1, G >= 0), through the R; npos when there is none.
size_t reference_end(std::string_view text, size_t pos, size_t limit) {
  // Bounded at `limit`, so a reference that would run past it is not taken.
  const std::optional<QxObjRef> ref = qx_read_obj_ref(text.substr(0, limit), pos);
  return ref && ref->num >= 1 && ref->gen >= 0 ? ref->end : npos;
}

// Counts from the "<<" at `open`: each "<<" raises the depth, each ">>" lowers it, and the ">>"
// that brings it to zero ends the dictionary; a lone "<" or ">" moves one byte and counts for
// nothing.
size_t bracket_pairs_end(std::string_view text, size_t open) {
  int64_t depth = 0;
  size_t i = open;
  while (i + 1 < text.size()) {
    if (text[i] == '<' && text[i + 1] == '<') {
      ++depth;
      i += 2;
    } else if (text[i] == '>' && text[i + 1] == '>') {
      if (--depth == 0) return i + 2;
      i += 2;
    } else {
      ++i;
    }
  }
  return npos;
}

// Walks tokens, so a ">>" inside a string, hexadecimal string or comment closes nothing; array
// tokens leave the depth alone.
size_t tokens_end(std::string_view text, size_t open) {
  int64_t depth = 0;
  for (QxToken token = qx_next_token(text, open); token.kind != QxTokenKind::kEnd;
       token = qx_next_token(text, token.end)) {
    if (token.kind == QxTokenKind::kDictOpen) {
      ++depth;
    } else if (token.kind == QxTokenKind::kDictClose && --depth == 0) {
      return token.end;
    }
  }
  return npos;
}

}  // namespace

size_t find_key(std::string_view dict, std::string_view key, QxKeyRule rule) {
  switch (rule) {
    case QxKeyRule::kFirstOccurrence:
      return qx_find_name_prefix(dict, key);
    case QxKeyRule::kWholeName:
      return qx_find_whole_name(dict, key);
    case QxKeyRule::kOwnLevel:
      return find_own_key(dict, key, false);
  }
  // Reached only for a value outside the enumeration.
  return npos;
}

size_t find_key_value(std::string_view dict, std::string_view key, QxKeyRule rule) {
  const size_t at = find_key(dict, key, rule);
  if (at == npos) return npos;
  // qx_key_end gives npos for an empty key, so the value is then looked for from the key's own
  // position.
  return qx_skip_space(dict, key.empty() ? at : qx_key_end(dict, at, key));
}

size_t find_own_contents_key(std::string_view page_dict) { return find_own_key(page_dict, kContentsKey, true); }

std::string_view contents_lookup_text(std::string_view page_dict) {
  const size_t own = find_own_contents_key(page_dict);
  // The view starts at the key's slash, so a first-occurrence lookup in it finds this /Contents
  // before anything else.
  return own == npos ? page_dict : page_dict.substr(own);
}

std::string parse_name_after_key(std::string_view text, std::string_view key, QxKeyRule rule) {
  // An absent key gives npos, which qx_name_at answers with an empty name.
  return qx_name_at(text, find_key_value(text, key, rule));
}

int parse_ref_id_after_key(std::string_view text, std::string_view key, QxKeyRule rule) {
  return qx_ref_id_at(text, find_key_value(text, key, rule));
}

int parse_low32_int_after_key(std::string_view text, std::string_view key, QxKeyRule rule, int default_value) {
  const size_t pos = find_key_value(text, key, rule);
  if (pos >= text.size()) return default_value;
  const char* start = text.data() + pos;
  char* end = nullptr;
  // qx_strtol skips leading white space, takes a sign and decimal digits, and never reads past the
  // text's end; `end` stays at `start` when no digit follows.
  const long value = qx_strtol(start, text.data() + text.size(), &end, 10);
  return end == start ? default_value : low32(value);
}

int parse_saturated_int_after_key(std::string_view text, std::string_view key, QxKeyRule rule) {
  const size_t pos = find_key_value(text, key, rule);
  if (pos >= text.size()) return -1;
  return read_pdf_int(text.substr(pos));
}

std::vector<int> parse_int_array_after_key(std::string_view text, std::string_view key, QxKeyRule rule) {
  std::vector<int> values;
  const size_t pos = find_key_value(text, key, rule);
  // The value must be "[" and at least one more byte; anything else gives an empty list.
  if (pos >= text.size() || text[pos] != '[' || pos + 1 >= text.size()) return values;
  const char* p = text.data() + pos + 1;
  const char* limit = text.data() + text.size();
  while (true) {
    while (p < limit && qx_is_space(static_cast<unsigned char>(*p))) ++p;
    if (p >= limit || *p == ']') break;
    char* end = nullptr;
    const long value = qx_strtol(p, limit, &end, 10);
    if (end == p) {
      ++p;
    } else {
      values.push_back(low32(value));
      p = end;
    }
  }
  return values;
}

double parse_number_after_key(std::string_view text, std::string_view key, QxKeyRule rule, double default_value) {
  size_t pos = find_key_value(text, key, rule);
  if (pos >= text.size()) return default_value;
  double value = 0;
  return read_pdf_number(text, pos, value) ? value : default_value;
}

std::string read_name_or_string_after_key(std::string_view text, std::string_view key, QxKeyRule rule) {
  size_t pos = find_key_value(text, key, rule);
  if (pos >= text.size()) return {};
  std::vector<uint8_t> bytes;
  switch (text[pos]) {
    case '/':
      return qx_name_at(text, pos);
    case '(':
      bytes = read_literal_string(text, pos);
      break;
    case '<':
      // "<<" opens a dictionary, not a hexadecimal string, so it gives empty.
      if (pos + 1 < text.size() && text[pos + 1] == '<') return {};
      bytes = read_hex_string(text, pos);
      break;
    default:
      return {};
  }
  return std::string(bytes.begin(), bytes.end());
}

void extract_inline_dict_after_key(std::string_view text, std::string_view key, QxKeyRule rule, std::string& out) {
  const size_t pos = find_key_value(text, key, rule);
  // An absent key leaves `out` alone, as does dict_end's npos when no "<<" stands at the value.
  if (pos == npos) return;
  const size_t end = dict_end(text, pos, QxDictEnd::kBracketPairs);
  if (end != npos) out.assign(text.substr(pos, end - pos));
}

size_t dict_end(std::string_view text, size_t open, QxDictEnd rule) {
  // The size test keeps compare from a start past the end, where it throws.
  if (open >= text.size() || text.compare(open, 2, "<<") != 0) return npos;
  return rule == QxDictEnd::kBracketPairs ? bracket_pairs_end(text, open) : tokens_end(text, open);
}

std::string_view first_dict(std::string_view text, QxDictEnd rule) {
  // The first "<<" bytes anywhere, inside a string or comment included.
  const size_t open = text.find("<<");
  if (open == npos) return {};
  const size_t end = dict_end(text, open, rule);
  return end == npos ? std::string_view() : text.substr(open, end - open);
}

bool extract_array_text(std::string_view text, size_t pos, std::string& out) {
  if (pos >= text.size() || text[pos] != '[') return false;
  // Bytes are counted, not tokens: "[1 [2] 3]" goes 1, 2, 1, 0 and ends at the last "]".
  int64_t depth = 0;
  for (size_t i = pos; i < text.size(); ++i) {
    if (text[i] == '[') {
      ++depth;
    } else if (text[i] == ']' && --depth == 0) {
      out.assign(text.substr(pos, i + 1 - pos));
      return true;
    }
  }
  return false;
}

size_t value_end(std::string_view text, size_t pos, size_t limit) {
  // A value at or past the limit ends where it starts.
  if (pos >= limit) return pos;
  // A reference is tried first, since the token walk below would end after its first number.
  const size_t ref = reference_end(text, pos, limit);
  if (ref != npos) return ref;
  const std::string_view bounded = text.substr(0, limit);
  int64_t depth = 0;
  for (QxToken token = qx_next_token(bounded, pos); token.kind != QxTokenKind::kEnd;
       token = qx_next_token(bounded, token.end)) {
    if (token.kind == QxTokenKind::kDictOpen || token.kind == QxTokenKind::kArrayOpen) {
      ++depth;
    } else if (token.kind == QxTokenKind::kDictClose || token.kind == QxTokenKind::kArrayClose) {
      if (depth == 0) return token.start;  // a closing bracket where the value should be
      --depth;
    }
    // A token at depth zero ends the value: a scalar alone, or the closer that balances the first
    // opener. Closers of either kind lower the depth alike, so "[1 >>" ends after ">>".
    if (depth == 0) return token.end;
  }
  return limit;
}

// Comments stand between references as white space does, and a "]" inside one ends nothing.
std::vector<int> parse_first_ref_array(std::string_view text) {
  std::vector<int> refs;
  const size_t open = text.find('[');
  if (open == npos) return refs;
  const size_t close = first_array_close(text, open);
  // No closing bracket, or an empty "[]", gives no references.
  if (close == npos || close == open + 1) return refs;
  const std::string_view items = text.substr(open + 1, close - open - 1);
  const char* limit = items.data() + items.size();
  // Each item is read as two integers and one more non-space byte, `consumed` running through that
  // byte, and the limit keeps the reader inside the brackets. "[5 0 R 7 0 R /X]" gives 5 and 7;
  // "/X" starts no integer pair and stops reading.
  for (size_t pos = qx_skip_space_and_comments(items, 0); pos < items.size();
       pos = qx_skip_space_and_comments(items, pos)) {
    int a = 0, b = 0, consumed = 0;
    char type = 0;
    if (!qx_parse_xref_line_3(items.data() + pos, limit, a, b, type, consumed) || consumed <= 0) break;
    // A triple ending in another byte ("3 0 n") is passed but not kept, as is one whose object
    // number is not positive.
    if (type == 'R' && a > 0) refs.push_back(a);
    pos += static_cast<size_t>(consumed);
  }
  return refs;
}

}  // namespace QvExtract
