#include "redaction/content_operand.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "engine/document/lexer.h"
#include "engine/document/limits.h"
#include "engine/document/pdf_strings.h"

namespace quorvex {

namespace {

using QvExtract::is_pdf_delimiter;
using QvExtract::qx_is_operand_space;

unsigned char at(std::string_view data, size_t pos) { return static_cast<unsigned char>(data[pos]); }

bool ends_token(unsigned char c) { return qx_is_operand_space(c) || is_pdf_delimiter(c); }

// An optional sign as the first byte, then digits and points; the longest decimal prefix of
// that text is the value (1.2.3 reads 1.2), and a lone sign or point reads 0.
double read_number(std::string_view data, size_t& pos, size_t end) {
  const size_t start = pos;
  if (data[pos] == '+' || data[pos] == '-') ++pos;
  while (pos < end && (QvExtract::qx_is_digit(at(data, pos)) || data[pos] == '.')) ++pos;
  const bool negative = data[start] == '-';
  const char* first = data.data() + start + (negative || data[start] == '+' ? 1 : 0);
  const char* last = data.data() + pos;
  double value = 0;
  const auto [stop, ec] = std::from_chars(first, last, value, std::chars_format::fixed);
  if (ec == std::errc::result_out_of_range) {
    // Too large or too small for a double: an integer digit other than 0 means too large.
    const bool large = std::find_if(first, stop, [](char c) { return c >= '1' && c <= '9'; }) <
                       std::find(first, stop, '.');
    value = large ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc()) {
    return 0;  // a lone sign or point
  }
  return negative ? -value : value;
}

std::string read_name(std::string_view data, size_t& pos, size_t end) {
  const size_t start = ++pos;
  while (pos < end && !ends_token(at(data, pos))) ++pos;
  return std::string(data.substr(start, pos - start));
}

// `pos` at "<<": the raw text through the matching ">>", strings and comments stepped
// over. False, with `pos` at `end`, when it never closes.
bool read_dictionary(std::string_view data, size_t& pos, size_t end, std::string& raw) {
  const size_t start = pos;
  pos += 2;
  size_t depth = 1;
  while (pos < end && depth > 0) {
    const char c = data[pos];
    if (c == '%') {
      pos = skip_space_and_comments(data, pos, end);
    } else if (c == '(') {
      QvExtract::read_literal_string(data.substr(0, end), pos);
    } else if (c == '<' && pos + 1 < end && data[pos + 1] == '<') {
      ++depth;
      pos += 2;
    } else if (c == '>' && pos + 1 < end && data[pos + 1] == '>') {
      --depth;
      pos += 2;
    } else if (c == '<') {
      ReadHexString(data, pos, end);
    } else {
      ++pos;
    }
  }
  if (depth > 0) {
    pos = end;
    return false;
  }
  raw.assign(data.substr(start, pos - start));
  return true;
}

// Every operand but an array; false when none starts at `pos` (left where it was, or at
// `end` after an unterminated dictionary).
bool read_scalar(std::string_view data, size_t& pos, size_t end, RedactToken& token) {
  const char c = data[pos];
  if (c == '(') {
    token.kind = RedactToken::kString;
    token.bytes = QvExtract::read_literal_string(data.substr(0, end), pos);
  } else if (c == '+' || c == '-' || c == '.' || QvExtract::qx_is_digit(static_cast<unsigned char>(c))) {
    token.kind = RedactToken::kNumber;
    token.number = read_number(data, pos, end);
  } else if (c == '/') {
    token.kind = RedactToken::kName;
    token.name = read_name(data, pos, end);
  } else if (c == '<' && pos + 1 < end && data[pos + 1] == '<') {
    if (!read_dictionary(data, pos, end, token.raw)) return false;
    token.kind = RedactToken::kDictionary;
  } else if (c == '<') {
    token.kind = RedactToken::kString;
    token.bytes = ReadHexString(data, pos, end);
  } else {
    return false;
  }
  return true;
}

// `pos` at "[": the array and the arrays inside it, walked with a stack of open arrays
// rather than by recursion. Past the nesting cap a nested array is read but not kept, and
// so is every item past the item cap; an unterminated array ends at `end`.
void read_array(std::string_view data, size_t& pos, size_t end, RedactToken& token) {
  token.kind = RedactToken::kArray;
  ++pos;
  std::vector<RedactToken*> open{&token};
  size_t dropped_levels = 0;
  size_t kept_items = 0;
  while (!open.empty()) {
    pos = skip_space_and_comments(data, pos, end);
    if (pos >= end) break;
    const char c = data[pos];
    if (c == ']') {
      ++pos;
      if (dropped_levels > 0) {
        --dropped_levels;
      } else {
        open.pop_back();
      }
      continue;
    }
    const bool keep = dropped_levels == 0 && kept_items < QvExtract::kMaxContentArrayItems;
    if (c == '[') {
      ++pos;
      if (keep && open.size() < QvExtract::kMaxContentNestingDepth) {
        RedactToken& nested = open.back()->items.emplace_back();
        nested.kind = RedactToken::kArray;
        open.push_back(&nested);
        ++kept_items;
      } else {
        ++dropped_levels;
      }
      continue;
    }
    RedactToken item;
    const size_t before = pos;
    if (!read_scalar(data, pos, end, item)) {
      if (pos == before) ++pos;  // a keyword inside an array is dropped a byte at a time
      continue;
    }
    if (keep) {
      open.back()->items.push_back(std::move(item));
      ++kept_items;
    }
  }
}

}  // namespace

size_t skip_space_and_comments(std::string_view data, size_t pos, size_t end) {
  while (pos < end) {
    if (qx_is_operand_space(at(data, pos))) {
      ++pos;
    } else if (data[pos] == '%') {
      while (pos < end && data[pos] != '\r' && data[pos] != '\n') ++pos;
    } else {
      break;
    }
  }
  return pos;
}

std::vector<uint8_t> ReadHexString(std::string_view data, size_t& pos, size_t end) {
  std::vector<uint8_t> out;
  ++pos;
  int high = -1;
  while (pos < end && data[pos] != '>') {
    const int nibble = QvExtract::qx_hex_value(at(data, pos++));
    if (nibble < 0) continue;
    if (high < 0) {
      high = nibble;
    } else {
      out.push_back(static_cast<uint8_t>(high << 4 | nibble));
      high = -1;
    }
  }
  if (high >= 0) out.push_back(static_cast<uint8_t>(high << 4));
  if (pos < end) ++pos;
  return out;
}

bool ParseContentOperand(std::string_view data, size_t& pos, size_t end, RedactToken& token) {
  pos = skip_space_and_comments(data, pos, end);
  if (pos >= end) return false;
  if (data[pos] == '[') {
    read_array(data, pos, end, token);
    return true;
  }
  return read_scalar(data, pos, end, token);
}

size_t NextContentToken(std::string_view data, size_t start, size_t end, RedactToken& token) {
  token = RedactToken();
  size_t pos = skip_space_and_comments(data, start, end);
  if (pos >= end) return end;
  if (ParseContentOperand(data, pos, end, token)) return pos;
  if (pos >= end) return end;
  if (is_pdf_delimiter(at(data, pos))) return pos + 1;
  const size_t word = pos;
  while (pos < end && !ends_token(at(data, pos))) ++pos;
  token.kind = RedactToken::kKeyword;
  token.keyword.assign(data.substr(word, pos - word));
  return pos;
}

std::string FormatPdfNumber(float value) {
  if (std::isnan(value)) return "0";
  if (std::isinf(value)) value = std::copysign(std::numeric_limits<float>::max(), value);
  // The largest float takes 39 integer digits, a sign, a point and nine decimals.
  char buffer[64];
  const auto fixed = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                   std::chars_format::fixed, 9);
  std::string text(buffer, fixed.ptr);
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  if (text.empty()) return "0";
  if (value != 0 && (text == "0" || text == "-0")) {
    // Nine decimals would write a non-zero value as 0: the shortest decimal text that reads
    // back as the same float keeps it.
    const auto exact = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    text.assign(buffer, exact.ptr);
  }
  return text;
}

void WriteHexString(std::string& out, const std::vector<uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out.reserve(out.size() + 2 * bytes.size() + 2);
  out.push_back('<');
  for (const uint8_t b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  out.push_back('>');
}

void WriteContentOperand(std::string& out, const RedactToken& token) {
  switch (token.kind) {
    case RedactToken::kNumber:
      out.push_back(' ');
      out += FormatPdfNumber(static_cast<float>(token.number));
      break;
    case RedactToken::kString:
      WriteHexString(out, token.bytes);
      break;
    case RedactToken::kName:
      out += " /";
      out += token.name;
      break;
    case RedactToken::kArray:
      out += " [";
      for (const RedactToken& item : token.items) WriteContentOperand(out, item);
      out.push_back(']');
      break;
    case RedactToken::kDictionary:
      out.push_back(' ');
      out += token.raw;
      break;
    default:
      break;
  }
}

}  // namespace quorvex
