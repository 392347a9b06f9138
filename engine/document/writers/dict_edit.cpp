#include "engine/document/writers/dict_edit.h"

#include <cstdint>
#include <optional>

#include "engine/document/lexer.h"

namespace QvExtract {

namespace {

constexpr std::string_view kContentsKey = "/Contents";

enum class TokenKind { kEnd, kDictOpen, kDictClose, kArrayOpen, kArrayClose, kName, kOther };

struct Token {
  TokenKind kind = TokenKind::kEnd;
  size_t start = 0;
  size_t end = 0;
};

// The token at or after `p`, whitespace and comments skipped. Strings (literal and
// hexadecimal) are one token of kind kOther.
Token next_token(std::string_view text, size_t p) {
  p = qx_skip_space_and_comments(text, p);
  if (p >= text.size()) return {TokenKind::kEnd, p, p};
  const char c = text[p];
  const bool doubled = p + 1 < text.size() && text[p + 1] == c;
  switch (c) {
    case '<': {
      if (doubled) return {TokenKind::kDictOpen, p, p + 2};
      const size_t close = text.find('>', p);
      return {TokenKind::kOther, p, close == std::string_view::npos ? text.size() : close + 1};
    }
    case '>':
      return doubled ? Token{TokenKind::kDictClose, p, p + 2} : Token{TokenKind::kOther, p, p + 1};
    case '[':
      return {TokenKind::kArrayOpen, p, p + 1};
    case ']':
      return {TokenKind::kArrayClose, p, p + 1};
    case '(':
      return {TokenKind::kOther, p, qx_literal_string_end(text, p)};
    case ')':
    case '{':
    case '}':
      return {TokenKind::kOther, p, p + 1};
    default:
      break;
  }
  size_t end = p + 1;
  while (end < text.size() && !qx_ends_regular_token(static_cast<unsigned char>(text[end]))) ++end;
  return {c == '/' ? TokenKind::kName : TokenKind::kOther, p, end};
}

bool opens(TokenKind kind) { return kind == TokenKind::kDictOpen || kind == TokenKind::kArrayOpen; }
bool closes(TokenKind kind) { return kind == TokenKind::kDictClose || kind == TokenKind::kArrayClose; }

// End of "N G R" at `pos` (N >= 1, G >= 0), through the R; npos when there is none.
size_t reference_end(std::string_view text, size_t pos, size_t limit) {
  const std::optional<QxObjRef> ref = qx_read_obj_ref(text.substr(0, limit), pos);
  return ref && ref->num >= 1 && ref->gen >= 0 ? ref->end : std::string_view::npos;
}

// Where the values of a dictionary text must end: its final ">>", or its end.
size_t value_limit(std::string_view dict) {
  const size_t close = dict.rfind(">>");
  return close == std::string_view::npos ? dict.size() : close;
}

}  // namespace

size_t dict_text_end(std::string_view text, size_t open) {
  if (text.compare(open, 2, "<<") != 0) return std::string_view::npos;
  int64_t depth = 0;
  for (Token token = next_token(text, open); token.kind != TokenKind::kEnd; token = next_token(text, token.end)) {
    if (token.kind == TokenKind::kDictOpen) {
      ++depth;
    } else if (token.kind == TokenKind::kDictClose && --depth == 0) {
      return token.end;
    }
  }
  return std::string_view::npos;
}

std::string_view dict_text_in(std::string_view text) {
  const size_t open = text.find("<<");
  if (open == std::string_view::npos) return {};
  const size_t end = dict_text_end(text, open);
  return end == std::string_view::npos ? std::string_view() : text.substr(open, end - open);
}

std::string object_dict_text(const QvPdfObject& obj) {
  std::string_view body = obj.body;
  if (obj.has_stream) body = body.substr(0, body.find("stream"));
  const std::string_view dict = dict_text_in(body);
  return dict.empty() ? obj.dict : std::string(dict);
}

size_t find_own_key(std::string_view dict, std::string_view key, bool digit_ends_key) {
  int64_t dict_depth = 0;
  int64_t array_depth = 0;
  for (Token token = next_token(dict, 0); token.kind != TokenKind::kEnd; token = next_token(dict, token.end)) {
    switch (token.kind) {
      case TokenKind::kDictOpen:
        ++dict_depth;
        break;
      case TokenKind::kDictClose:
        if (--dict_depth <= 0) return std::string_view::npos;
        break;
      case TokenKind::kArrayOpen:
        ++array_depth;
        break;
      case TokenKind::kArrayClose:
        if (array_depth > 0) --array_depth;
        break;
      case TokenKind::kName: {
        if (dict_depth != 1 || array_depth != 0) break;
        const size_t end = qx_key_end(dict.substr(0, token.end), token.start, key);
        if (end == token.end) return token.start;
        if (digit_ends_key && end < token.end && qx_is_digit(static_cast<unsigned char>(dict[end]))) return token.start;
        break;
      }
      default:
        break;
    }
  }
  return std::string_view::npos;
}

size_t value_end(std::string_view text, size_t pos, size_t limit) {
  if (pos >= limit) return pos;
  const size_t ref = reference_end(text, pos, limit);
  if (ref != std::string_view::npos) return ref;
  const std::string_view bounded = text.substr(0, limit);
  int64_t depth = 0;
  for (Token token = next_token(bounded, pos); token.kind != TokenKind::kEnd;
       token = next_token(bounded, token.end)) {
    if (opens(token.kind)) {
      ++depth;
    } else if (closes(token.kind)) {
      if (depth == 0) return token.start;  // a closing bracket where the value should be
      --depth;
    }
    if (depth == 0) return token.end;
  }
  return limit;
}

std::string set_contents_ref(const std::string& dict, const std::string& ref) {
  const size_t key = find_own_key(dict, kContentsKey, true);
  if (key == std::string::npos) return insert_contents_ref(dict, ref);
  const size_t after = qx_key_end(dict, key, kContentsKey);
  const size_t v = qx_skip_space(dict, after);
  // A name is no content reference; the new key goes at the end and this one stays.
  if (v < dict.size() && dict[v] == '/') return insert_contents_ref(dict, ref);
  const size_t end = value_end(dict, v, value_limit(dict));
  std::string out = dict;
  out.replace(v, end - v, v == after ? " " + ref : ref);
  return out;
}

std::string insert_contents_ref(const std::string& dict, const std::string& ref) {
  const size_t close = dict.rfind(">>");
  if (close == std::string::npos) return dict;
  std::string out = dict;
  out.insert(close, " /Contents " + ref + " ");
  return out;
}

void remove_key_from_dict(std::string& dict, const std::string& key) {
  const size_t at = find_own_key(dict, key);
  if (at == std::string::npos) return;
  const size_t v = qx_skip_space(dict, qx_key_end(dict, at, key));
  dict.erase(at, value_end(dict, v, value_limit(dict)) - at);
}

}  // namespace QvExtract
