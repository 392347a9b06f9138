#pragma once
// Numbers of dictionary and array text, read the way a C library's strtod and atoi would
// read a decimal number, but refusing what a PDF number never is: hexadecimal forms,
// infinities, not-a-number and values too large for a double. Integers saturate.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace QvExtract {

// Leading white space (the six ASCII spaces), an optional sign, digits with at most one
// point (at least one digit), and an optional exponent. True with the value and `pos` past
// the number; false (nothing moved) when no finite number starts there.
bool read_pdf_number(std::string_view text, size_t& pos, double& value);

// The finite numbers between the first "[" and the last "]" of an array text, in order,
// up to `max_count`: reading stops at the first place where no number can be read. Empty
// when the brackets are missing or out of order.
std::vector<double> read_array_numbers(std::string_view array, size_t max_count);

// atoi: leading white space, an optional sign and the digits after it; 0 when no digit
// follows. Saturates at the bounds of int32_t instead of overflowing.
int32_t read_pdf_int(std::string_view text);

// Truncation toward zero that saturates at the bounds of int32_t; NaN gives 0.
int32_t saturate_to_int(double value);

}  // namespace QvExtract
