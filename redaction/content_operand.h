#pragma once
// The one form in which the redaction rewriter writes every operand back: numbers through a
// 32-bit float, strings as hexadecimal strings, names as read, dictionaries as their raw
// text.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/content/content_syntax.h"

namespace quorvex {

// Appends the operand in the normalised form (a space before every kind but strings).
void WriteContentOperand(std::string& out, const QvExtract::QvContentOperand& operand);

// "%.9f" of the value with trailing zeros and a trailing point removed, written without the
// locale. A non-zero value that would print as zero is written with as many decimals as it
// takes to keep it; infinities become the largest finite float of their sign, NaN 0.
std::string FormatPdfNumber(float value);

// "<", each byte as two upper-case hexadecimal digits, ">".
void WriteHexString(std::string& out, const std::vector<uint8_t>& bytes);

}  // namespace quorvex
