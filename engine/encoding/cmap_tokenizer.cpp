/*
 * Cuts CMap text into string views over the caller's bytes, then decodes single tokens into bytes
 * or integers. tokenize_cmap does the cutting, and the caller chooses whether parentheses open
 * literal strings. The other functions work on the tokens it returns: the is_ functions sort them,
 * and the to_ functions decode them. The views are valid only while the text they were cut from
 * lives, and no state is kept between calls.
 */
#include "engine/encoding/cmap_tokenizer.h"

#include <cstdint>

#include "engine/encoding/cmap_limits.h"
#include "engine/syntax/lexer.h"
#include "engine/syntax/pdf_strings.h"

namespace QvExtract {
namespace {

// With kWordBytes neither parenthesis ends a word, whatever qx_ends_cmap_word says; with kStrings
// the lexer's rule alone decides.
bool ends_word(unsigned char c, CMapLiterals literals) {
  return qx_ends_cmap_word(c) && (literals == CMapLiterals::kStrings || (c != '(' && c != ')'));
}

// Escapes of a literal string body (the bytes between the parentheses).
void unescape_literal(std::string_view body, std::vector<uint8_t>& out) {
  for (size_t i = 0; i < body.size(); ++i) {
    const unsigned char c = body[i];
    // A backslash that is the body's last byte has nothing to escape and is kept as itself.
    if (c != '\\' || i + 1 >= body.size()) {
      out.push_back(c);
      continue;
    }
    const unsigned char e = body[++i];
    switch (e) {
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      default:
        // Any other non-octal escape gives the escaped byte alone, so a backslash before "(" gives
        // "(" and a doubled backslash gives one.
        if (!qx_is_octal_digit(e)) {
          out.push_back(e);
          break;
        }
        // Up to three octal digits, starting with the one just read as e. For example, \101 gives
        // 65, and \0053 gives byte 5 followed by the text 3. Values above 255 keep their low eight
        // bits, so \777 gives 255.
        unsigned value = 0;
        size_t digits = 0;
        while (digits < 3 && i < body.size() && qx_is_octal_digit(body[i])) {
          value = value * 8 + (body[i] - '0');
          ++i;
          ++digits;
        }
        // Steps back onto the last digit, because the for loop's ++i moves past it.
        --i;
        out.push_back(static_cast<uint8_t>(value & 0xFF));
    }
  }
}

}  // namespace

std::vector<std::string_view> tokenize_cmap(std::string_view text, CMapLiterals literals) {
  std::vector<std::string_view> tokens;
  const size_t n = text.size();
  size_t pos = 0;
  // Reaching the token cap ends the walk without an error; the tokens cut so far are returned.
  while (pos < n && tokens.size() < kMaxCMapTokens) {
    const unsigned char c = text[pos];
    if (qx_is_space(c) || c == '%') {
      pos = qx_skip_space_and_comments(text, pos);
    } else if (c == '(' && literals == CMapLiterals::kStrings) {
      // A string cut at the cap is refused as a token, and the rest of it is read as text.
      const size_t end = qx_literal_string_end(text, pos, kMaxCMapTokenBytes);
      tokens.push_back(text.substr(pos, end - pos));
      pos = end;
    } else if (c == ')' && literals == CMapLiterals::kStrings) {
      // With kStrings, a ")" outside any string makes no token.
      ++pos;
    } else if (c == '<' && pos + 1 < n && text[pos + 1] == '<') {
      tokens.push_back(text.substr(pos, 2));
      pos += 2;
    } else if (c == '<') {
      // A hex string runs to the first ">", whatever lies between; its digits are checked only
      // when it is decoded. With no ">" after it, the rest of the text gives no more tokens.
      const size_t close = text.find('>', pos + 1);
      if (close == std::string_view::npos) break;
      tokens.push_back(text.substr(pos, close + 1 - pos));
      pos = close + 1;
    } else if (c == '>') {
      const bool pair = pos + 1 < n && text[pos + 1] == '>';
      if (pair) tokens.push_back(text.substr(pos, 2));
      pos += pair ? 2 : 1;
    } else if (c == '[' || c == ']') {
      tokens.push_back(text.substr(pos, 1));
      ++pos;
    } else {
      // Everything else is a word, up to the next byte for which ends_word is true.
      const size_t start = pos;
      while (pos < n && !ends_word(text[pos], literals)) ++pos;
      tokens.push_back(text.substr(start, pos - start));
    }
  }
  return tokens;
}

bool is_cmap_hex_token(std::string_view token) {
  return token.size() >= 2 && token.front() == '<' && token.back() == '>' && token != "<<" &&
         token != ">>";
}

bool is_cmap_string_token(std::string_view token) {
  const bool literal = token.size() >= 2 && token.front() == '(' && token.back() == ')';
  return literal || is_cmap_hex_token(token);
}

bool cmap_hex_token_to_bytes(std::string_view token, std::vector<uint8_t>& out) {
  out.clear();
  if (!is_cmap_hex_token(token)) return false;
  // A failed decode and a string with no digits, such as "<>" or "< >", both give false.
  return decode_hex_digits(token.substr(1, token.size() - 2), QvHexNonDigit::kRejected, out) && !out.empty();
}

bool cmap_token_to_bytes(std::string_view token, std::vector<uint8_t>& out) {
  out.clear();
  // Both bounds apply to hex and literal tokens alike; "()" passes them but unescapes to nothing,
  // so it also gives false.
  if (token.size() < 2 || token.size() > kMaxCMapTokenBytes) return false;
  if (is_cmap_hex_token(token)) return cmap_hex_token_to_bytes(token, out);
  if (token.front() != '(' || token.back() != ')') return false;
  unescape_literal(token.substr(1, token.size() - 2), out);
  return !out.empty();
}

bool cmap_token_to_int32(std::string_view token, int32_t& value) {
  if (token.empty()) return false;
  const size_t sign = (token[0] == '+' || token[0] == '-') ? 1 : 0;
  // The significant digits begin after the sign and any leading zeros, so "-0000000042" counts
  // two. More than ten cannot fit 32 bits and are refused before qx_strtol runs. An all-zero token
  // leaves significant at npos and goes on to be parsed.
  const size_t significant = token.find_first_not_of('0', sign);
  constexpr size_t kMaxInt32Digits = 10;
  if (significant != std::string_view::npos && token.size() - significant > kMaxInt32Digits) {
    return false;
  }
  char* end = nullptr;
  const long v = qx_strtol(token.data(), token.data() + token.size(), &end, 10);
  // The whole token must be consumed and at least one byte parsed, so "12x" and a lone "-" both
  // fail.
  if (end != token.data() + token.size() || end == token.data()) return false;
  // Catches ten-digit values past the range, such as 2147483648, where long is wider than 32 bits.
  if (v < INT32_MIN || v > INT32_MAX) return false;
  value = static_cast<int32_t>(v);
  return true;
}

}  // namespace QvExtract
