#include "redaction/disputed_number.h"

#include "engine/syntax/lexer.h"

namespace quorvex {
namespace {

bool starts_like_number(char c) { return c == '+' || c == '-' || c == '.' || QvExtract::qx_is_digit(c); }

bool plain_number(std::string_view token) {
  size_t at = token[0] == '+' || token[0] == '-' ? 1 : 0;
  bool point = false;
  bool digit = false;
  for (; at < token.size(); ++at) {
    if (QvExtract::qx_is_digit(token[at])) {
      digit = true;
    } else if (token[at] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digit;
}

}  // namespace

std::optional<std::string_view> disputed_number(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    const QvExtract::QxToken token = QvExtract::qx_next_token(text, pos, QvExtract::kQxContentSpace);
    if (token.kind == QvExtract::QxTokenKind::kEnd) break;
    const std::string_view word = text.substr(token.start, token.end - token.start);
    if (token.kind == QvExtract::QxTokenKind::kRegular && !word.empty() && starts_like_number(word[0]) &&
        !plain_number(word))
      return word;
    pos = token.end > pos ? token.end : pos + 1;
  }
  return std::nullopt;
}

}  // namespace quorvex
