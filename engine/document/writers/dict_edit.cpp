#include "engine/document/writers/dict_edit.h"

#include <algorithm>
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

// The object's dictionary closed by its tokens, before any stream data; empty when the
// body has none that closes there.
std::string_view written_dict_view(const QvPdfObject& obj) {
  std::string_view body = obj.body;
  if (obj.has_stream) body = body.substr(0, body.find("stream"));
  return dict_text_in(body);
}

// A dictionary with /Contents set to a reference, where that reference begins (npos when
// the text has no ">>" to insert the key before), and the old value it replaced.
struct ContentsEdit {
  std::string text;
  size_t value = std::string::npos;
  std::string old_value;
};

ContentsEdit insert_contents(const std::string& dict, const std::string& ref) {
  const size_t close = dict.rfind(">>");
  if (close == std::string::npos) return {dict, std::string::npos, {}};
  const std::string key = " /Contents ";
  std::string out = dict;
  out.insert(close, key + ref + " ");
  return {std::move(out), close + key.size(), {}};
}

// A value of references alone, or of an array of them, ends where every reader ends it;
// anything else (a string that never closes, above all) may end elsewhere for some.
bool plain_references(std::string_view value) {
  if (value.size() >= 2 && value.front() == '[' && value.back() == ']') value = value.substr(1, value.size() - 2);
  return std::all_of(value.begin(), value.end(), [](char c) {
    return c == 'R' || qx_is_digit(static_cast<unsigned char>(c)) || qx_is_space(static_cast<unsigned char>(c));
  });
}

ContentsEdit replace_contents(const std::string& dict, const std::string& ref) {
  const size_t key = find_own_key(dict, kContentsKey, true);
  if (key == std::string::npos) return insert_contents(dict, ref);
  const size_t after = qx_key_end(dict, key, kContentsKey);
  const size_t v = qx_skip_space(dict, after);
  // A name is no content reference; the new key goes at the end and this one stays.
  if (v < dict.size() && dict[v] == '/') return insert_contents(dict, ref);
  const size_t end = value_end(dict, v, value_limit(dict));
  std::string out = dict;
  out.replace(v, end - v, v == after ? " " + ref : ref);
  return {std::move(out), v == after ? v + 1 : v, dict.substr(v, end - v)};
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
  const std::string_view dict = written_dict_view(obj);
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

std::string set_contents_ref(const std::string& dict, const std::string& ref) { return replace_contents(dict, ref).text; }

std::string insert_contents_ref(const std::string& dict, const std::string& ref) { return insert_contents(dict, ref).text; }

std::string_view contents_lookup_text(std::string_view page_dict) {
  const size_t own = find_own_key(page_dict, kContentsKey, true);
  return own == std::string_view::npos ? page_dict : page_dict.substr(own);
}

const char* page_dict_fault_text(QvPageDictFault fault) {
  switch (fault) {
    case QvPageDictFault::kNone:
      break;
    case QvPageDictFault::kReadersDisagree:
      return "readers take it to end at different places (a \"<<\" or \">>\" inside a string or comment)";
    case QvPageDictFault::kContentsValue:
      return "its /Contents value is not references alone, so readers may end it at different places";
    case QvPageDictFault::kContentsElsewhere:
      return "readers of the copy would take another /Contents entry than the new one (one after a string that "
             "never closes, or a second one)";
  }
  return "";
}

QvPageDictCopy copy_page_dict(const QvPdfObject& page, const std::string& ref) {
  // A dictionary whose tokens never close is copied as readers that count brackets take it.
  // Those end one that closes right after a hexadecimal string a byte early, at its ">".
  const std::string_view dict = written_dict_view(page);
  const bool hex_before_close = dict.size() == page.dict.size() + 1 && dict.starts_with(page.dict);
  if (!dict.empty() && dict != page.dict && !hex_before_close) return {{}, QvPageDictFault::kReadersDisagree};
  ContentsEdit edit = replace_contents(object_dict_text(page), ref);
  // The keys after the old value stay only where it ends as the writer takes it to.
  if (!plain_references(edit.old_value)) return {{}, QvPageDictFault::kContentsValue};
  // Where readers of the copy look for the value: the new reference, or the copy would show
  // the old content (or none).
  const std::string_view lookup = contents_lookup_text(edit.text);
  const size_t found = find_value_after_key(lookup, kContentsKey);
  if (found == std::string_view::npos || found + (edit.text.size() - lookup.size()) != edit.value) {
    return {{}, QvPageDictFault::kContentsElsewhere};
  }
  return {std::move(edit.text)};
}

void remove_key_from_dict(std::string& dict, const std::string& key) {
  const size_t at = find_own_key(dict, key);
  if (at == std::string::npos) return;
  const size_t v = qx_skip_space(dict, qx_key_end(dict, at, key));
  dict.erase(at, value_end(dict, v, value_limit(dict)) - at);
}

}  // namespace QvExtract
