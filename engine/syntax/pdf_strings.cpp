/*
 * Decodes PDF literal and hexadecimal strings into bytes. read_literal_string copies plain runs in
 * bulk and hands each backslash to read_escape, which advances the same position. read_hex_string
 * finds the closing ">" and passes the digits between to decode_hex_digits. Each reader takes a
 * vector by value and returns it refilled, so one allocation can pass from call to call.
 */
#include "engine/syntax/pdf_strings.h"

#include <algorithm>
#include <utility>

#include "engine/syntax/lexer.h"

namespace QvExtract {

namespace {

// The escape whose backslash stands before `pos`; appends what it stands for and moves
// `pos` past it. The caller has checked that a byte follows the backslash.
void read_escape(std::string_view text, size_t& pos, std::vector<uint8_t>& out) {
  const unsigned char c = static_cast<unsigned char>(text[pos]);
  switch (c) {
    case 'n': out.push_back('\n'); break;
    case 'r': out.push_back('\r'); break;
    case 't': out.push_back('\t'); break;
    case 'b': out.push_back('\b'); break;
    case 'f': out.push_back('\f'); break;
    case '\n': break;
    case '\r':
      // A CR LF pair after the backslash counts as one line end, so both bytes are dropped.
      if (pos + 1 < text.size() && text[pos + 1] == '\n') ++pos;
      break;
    default:
      if (qx_is_octal_digit(c)) {
        unsigned value = 0;
        for (int digits = 0; digits < 3 && pos < text.size() && qx_is_octal_digit(static_cast<unsigned char>(text[pos]));
             ++digits, ++pos) {
          // At most three octal digits are read, and the value is kept to one byte: "\101" gives
          // 65 and "\777" gives 511 & 0xFF = 255. The return skips the ++pos below because the
          // loop has already moved past the digits.
          value = value * 8 + static_cast<unsigned>(text[pos] - '0');
        }
        out.push_back(static_cast<uint8_t>(value & 0xFF));
        return;
      }
      out.push_back(c);  // \( \) \\ and any other byte stand for themselves
  }
  ++pos;
}

}  // namespace

std::vector<uint8_t> read_literal_string(std::string_view text, size_t& pos, std::vector<uint8_t> buffer) {
  std::vector<uint8_t> out = std::move(buffer);
  out.clear();
  if (pos < text.size() && text[pos] == '(') ++pos;
  size_t depth = 0;
  while (pos < text.size()) {
    // Bytes that are no backslash and no parenthesis are copied as one run.
    size_t run_stop = pos;
    while (run_stop < text.size() && text[run_stop] != '\\' && text[run_stop] != '(' && text[run_stop] != ')')
      ++run_stop;
    out.insert(out.end(), text.begin() + static_cast<std::ptrdiff_t>(pos),
               text.begin() + static_cast<std::ptrdiff_t>(run_stop));
    pos = run_stop;
    if (pos >= text.size()) break;
    const unsigned char c = static_cast<unsigned char>(text[pos++]);
    if (c == '\\') {
      if (pos >= text.size()) {
        // A backslash as the last byte of the text has nothing to escape and is kept as it is.
        out.push_back(c);
        break;
      }
      read_escape(text, pos, out);
      continue;
    }
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      // The ")" that matches the opening "(" ends the string and is not copied, so "(a(b)c)" gives
      // "a(b)c" with `pos` just past the final ")".
      if (depth == 0) break;
      --depth;
    }
    out.push_back(c);
  }
  return out;
}

std::vector<uint8_t> read_hex_string(std::string_view text, size_t& pos, std::vector<uint8_t> buffer) {
  std::vector<uint8_t> out = std::move(buffer);
  if (pos < text.size() && text[pos] == '<') ++pos;
  // With no ">", find returns npos, which is clamped to the end of the text, and `pos` ends there
  // too. `out` is cleared by decode_hex_digits.
  const size_t close = std::min(text.find('>', pos), text.size());
  decode_hex_digits(text.substr(pos, close - pos), QvHexNonDigit::kSkipped, out);
  pos = std::min(close + 1, text.size());
  return out;
}

bool decode_hex_digits(std::string_view digits, QvHexNonDigit rule, std::vector<uint8_t>& out) {
  out.clear();
  int high = -1;
  for (const char byte : digits) {
    const unsigned char c = static_cast<unsigned char>(byte);
    const int digit = qx_hex_value(c);
    if (digit < 0) {
      // Under kRejected a stray byte returns false at once, leaving `out` with the bytes decoded
      // so far.
      if (rule == QvHexNonDigit::kRejected && !qx_is_space(c)) return false;
      continue;
    }
    if (high < 0) {
      high = digit;
    } else {
      out.push_back(static_cast<uint8_t>(high * 16 + digit));
      high = -1;
    }
  }
  // An odd digit count pads the last digit with a low 0: "4F6" gives 0x4F, 0x60.
  if (high >= 0) out.push_back(static_cast<uint8_t>(high * 16));
  return true;
}

}  // namespace QvExtract
