#pragma once
// JSON values written straight into a string, in the compact form of the JSON library's
// dump: each double as the shortest text that reads back as it (the nearest such text, ties
// to even), laid out as the library lays numbers out (612.0, 0.0001, 1e-05, 1e+16).

#include <string>
#include <string_view>

namespace QvExtract {

// NaN and the infinities as null.
void append_json_double(std::string& out, double value);

// `text` must be valid UTF-8: quotes, backslashes and control characters escaped, the rest as is.
void append_json_string(std::string& out, std::string_view text);

}  // namespace QvExtract
