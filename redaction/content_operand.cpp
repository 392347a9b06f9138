/*
 * Turns parsed content-stream operands back into PDF operator text by appending to a string the
 * caller owns. WriteContentOperand dispatches on the operand kind: numbers go through
 * FormatPdfNumber and strings through WriteHexString. Arrays recurse into the same function, so
 * nested items get the same form.
 */
#include "redaction/content_operand.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace quorvex {

using QvExtract::QvContentOperand;
using QvExtract::QvOperandKind;

std::string FormatPdfNumber(float value) {
  if (std::isnan(value)) return "0";
  if (std::isinf(value)) value = std::copysign(std::numeric_limits<float>::max(), value);
  // The largest float takes 39 integer digits, a sign, a point and nine decimals.
  char buffer[64];
  // Widening the float to double is exact. Fixed notation with nine decimals writes 1.5 as
  // "1.500000000", which the trimming below turns into "1.5"; 2.0 becomes "2".
  const auto fixed = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                   std::chars_format::fixed, 9);
  std::string text(buffer, fixed.ptr);
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  if (text.empty()) return "0";
  // For example, 1e-10 prints as "0.000000000" and trims to "0". The float overload's shortest
  // form then gives "0.0000000001".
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
  // Reserves two digits per byte plus the two delimiters; an empty vector writes "<>".
  out.reserve(out.size() + 2 * bytes.size() + 2);
  out.push_back('<');
  for (const uint8_t b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  out.push_back('>');
}

void WriteContentOperand(std::string& out, const QvContentOperand& operand) {
  switch (operand.kind) {
    case QvOperandKind::number:
      out.push_back(' ');
      out += FormatPdfNumber(static_cast<float>(operand.number));
      break;
    case QvOperandKind::string:
      WriteHexString(out, operand.string_bytes);
      break;
    case QvOperandKind::name:
      out += " /";
      out += operand.name;
      break;
    case QvOperandKind::array:
      out += " [";
      // Each item brings its own leading space, so [1 /A] comes out as " [ 1 /A]".
      for (const QvContentOperand& item : operand.array_items) WriteContentOperand(out, item);
      out.push_back(']');
      break;
    case QvOperandKind::dictionary:
      out.push_back(' ');
      out += operand.dict_text;
      break;
  }
}

}  // namespace quorvex
