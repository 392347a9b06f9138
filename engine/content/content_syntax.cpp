#include "engine/content/content_syntax.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <utility>

#include "engine/content/content_limits.h"
#include "engine/syntax/dict_reader.h"
#include "engine/syntax/lexer.h"
#include "engine/syntax/pdf_strings.h"

namespace QvExtract {
namespace {

unsigned char byte_at(std::string_view content, size_t pos) { return static_cast<unsigned char>(content[pos]); }

bool starts_number(unsigned char c) { return c == '+' || c == '-' || c == '.' || qx_is_digit(c); }

bool at_pair(std::string_view content, size_t pos, char c) {
  return pos + 1 < content.size() && content[pos] == c && content[pos + 1] == c;
}

// An optional sign, then every digit or point; the value stops at a second point. No digit
// reads as 0; a value too large for a double reads as infinite, one too small as 0.
// With 15 digits at most, the digits as an integer and the power of ten they are divided
// by are exact doubles, so their quotient is the correctly rounded value, the one
// from_chars gives, at a fraction of its cost; the digits are gathered as they are found.
double read_number(std::string_view content, size_t& pos) {
  static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  constexpr size_t kMaxShortDigits = 15;
  bool negative = false;
  if (content[pos] == '+' || content[pos] == '-') negative = content[pos++] == '-';
  const size_t start = pos;
  uint64_t digits = 0;  // wraps past 19 digits, which take the long way
  const auto read_digits = [&content, &pos, &digits] {
    const size_t first = pos;
    for (unsigned d; pos < content.size() && (d = byte_at(content, pos) - unsigned{'0'}) < 10; ++pos)
      digits = digits * 10 + d;
    return pos - first;
  };
  size_t count = read_digits();
  size_t fraction = 0;
  if (pos < content.size() && content[pos] == '.') {
    ++pos;
    fraction = read_digits();
    count += fraction;
  }
  const size_t value_end = pos;
  while (pos < content.size() && (qx_is_digit(byte_at(content, pos)) || content[pos] == '.')) ++pos;
  if (count > 0 && count <= kMaxShortDigits) {
    const double whole = static_cast<double>(digits);
    const double value = fraction == 0 ? whole : whole / kPowersOfTen[fraction];
    return negative && value != 0 ? -value : value;
  }
  double value = 0;
  const auto [end, error] = std::from_chars(content.data() + start, content.data() + value_end, value);
  if (error == std::errc::result_out_of_range) {
    const std::string_view whole = content.substr(start, value_end - start);
    const bool large = whole.substr(0, whole.find('.')).find_first_not_of('0') != std::string_view::npos;
    value = large ? std::numeric_limits<double>::infinity() : 0;
  } else if (error != std::errc()) {
    value = 0;
  }
  return negative && value != 0 ? -value : value;
}

std::string_view read_name(std::string_view content, size_t& pos) {
  const size_t start = ++pos;
  while (pos < content.size() && !ends_content_token(byte_at(content, pos))) ++pos;
  return content.substr(start, pos - start);
}

// Any operand but a number or an array.
bool read_other_scalar(std::string_view content, size_t& pos, QvContentOperand& out) {
  const unsigned char c = byte_at(content, pos);
  if (c == '/') {
    out.kind = QvOperandKind::name;
    out.name = read_name(content, pos);
  } else if (c == '(') {
    out.kind = QvOperandKind::string;
    out.string_bytes = read_literal_string(content, pos, std::move(out.string_bytes));
  } else if (at_pair(content, pos, '<')) {
    const size_t end = dict_end(content, pos, QxDictEnd::kTokens);
    if (end == std::string_view::npos) {
      pos = content.size();
      return false;
    }
    out.kind = QvOperandKind::dictionary;
    out.dict_text = content.substr(pos, end - pos);
    pos = end;
  } else if (c == '<') {
    out.kind = QvOperandKind::string;
    out.string_bytes = read_hex_string(content, pos, std::move(out.string_bytes));
  } else {
    return false;
  }
  return true;
}

// Any operand but an array. Inline, numbers first: most operands are numbers.
inline bool read_scalar(std::string_view content, size_t& pos, QvContentOperand& out) {
  if (!starts_number(byte_at(content, pos))) return read_other_scalar(content, pos, out);
  out.kind = QvOperandKind::number;
  out.number = read_number(content, pos);
  return true;
}

// An array, read with a stack of open arrays rather than recursion. Arrays nested deeper
// than kMaxContentNestingDepth, and items past kMaxContentArrayItems, are read and dropped.
// The items `out` holds from an earlier array are overwritten in place, so that their
// buffers serve array after array; nested arrays start empty.
void read_array(std::string_view content, size_t& pos, QvContentOperand& out) {
  out.kind = QvOperandKind::array;
  ++pos;
  out.held_items = 0;
  std::vector<QvContentOperand>& top = out.array_items;
  size_t top_used = 0;
  std::vector<QvContentOperand>& spare = out.spare_items;
  const auto next_item = [&top, &top_used, &spare](std::vector<QvContentOperand>& siblings) -> QvContentOperand& {
    if (&siblings != &top) return siblings.emplace_back();
    if (top_used == top.size() && spare.empty()) {
      top.emplace_back();
    } else if (top_used == top.size()) {
      top.push_back(std::move(spare.back()));
      spare.pop_back();
    }
    QvContentOperand& item = top[top_used++];
    if (item.kind == QvOperandKind::array) std::vector<QvContentOperand>().swap(item.array_items);
    return item;
  };
  std::vector<QvContentOperand*> open{&out};
  size_t dropped_depth = 0;
  size_t items = 0;
  QvContentOperand dropped;
  while (!open.empty()) {
    pos = skip_content_space(content, pos);
    if (pos >= content.size()) break;
    const bool keep = dropped_depth == 0 && items < kMaxContentArrayItems;
    if (content[pos] == ']') {
      ++pos;
      if (dropped_depth > 0)
        --dropped_depth;
      else
        open.pop_back();
      continue;
    }
    if (content[pos] == '[') {
      ++pos;
      if (!keep || open.size() >= kMaxContentNestingDepth) {
        ++dropped_depth;
        continue;
      }
      QvContentOperand& nested = next_item(open.back()->array_items);
      nested.kind = QvOperandKind::array;
      nested.held_items = 0;
      open.push_back(&nested);
      ++items;
      continue;
    }
    const size_t before = pos;
    QvContentOperand* target = &dropped;
    if (keep) target = &next_item(open.back()->array_items);
    const bool read = read_scalar(content, pos, *target);
    if (keep) {
      if (read)
        ++items;
      else if (open.size() == 1)
        --top_used;
      else
        open.back()->array_items.pop_back();
    }
    if (!read && pos == before) ++pos;  // a byte that starts no operand
  }
  while (top.size() > top_used && spare.size() < kMaxReusedArrayItems) {
    spare.push_back(std::move(top.back()));
    top.pop_back();
  }
  top.resize(top_used);
  out.held_items = items;
}

}  // namespace

bool ends_content_token(unsigned char c) { return qx_is_content_space(c) || is_pdf_delimiter(c); }

std::string_view read_content_keyword(std::string_view content, size_t& pos) {
  const size_t start = pos;
  while (pos < content.size() && !ends_content_token(byte_at(content, pos))) ++pos;
  return content.substr(start, pos - start);
}

bool read_content_operand(std::string_view content, size_t& pos, QvContentOperand& out) {
  pos = skip_content_space(content, pos);
  if (pos >= content.size()) return false;
  if (content[pos] == '[') {
    read_array(content, pos, out);
    return true;
  }
  out.held_items = 0;
  return read_scalar(content, pos, out);
}

}  // namespace QvExtract
