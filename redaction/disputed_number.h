#pragma once
// Numbers that PDF readers read differently: a sign doubled or inside the digits (--72, 0-72),
// a second point (72.5.5), an exponent (1e-5), letters run into it (12Tf), no digit at all.
// One reader takes such a token as one number, another as two, or as a number and a keyword.

#include <optional>
#include <string_view>

namespace quorvex {

// The first token of `text` (content as written) that starts like a number but is no plain
// decimal number: an optional sign, digits and at most one point, with a digit among them.
std::optional<std::string_view> disputed_number(std::string_view text);

}  // namespace quorvex
