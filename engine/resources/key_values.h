#pragma once
// Values read after a key in dictionary text, for every reader of the page resources. A key
// is found as its first occurrence that is a whole name (find_value_after_whole_key).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace QvExtract {

class QvPdfDocument;

// The name after the key, without its slash; empty when the value is not a name.
std::string name_after_key(std::string_view text, std::string_view key);
// Object number of the reference "N G R" after the key (N > 0); -1 otherwise.
int ref_after_key(std::string_view text, std::string_view key);
// The references of the array after the key; for a single reference, those of the first
// array in that object (its body, else its dictionary), or the object itself when it holds
// none. Empty when the key is absent.
std::vector<int> ref_array_after_key(QvPdfDocument& doc, const std::string& text, std::string_view key);

// The balanced << ... >> right after the key into `out`; `out` is left as it was when the
// value is not a dictionary or never closes.
void extract_inline_dict_after_key(const std::string& text, std::string_view key, std::string& out);
// The dictionary text of the object a reference after the key names, else the inline
// dictionary after the key; empty when neither gives one.
std::string dict_after_key(QvPdfDocument& doc, const std::string& text, std::string_view key);
// The balanced [ ... ] after the key, or the first one in the object a reference after the
// key names (its body, else its dictionary). False when there is none.
bool read_array_after_key(QvPdfDocument& doc, const std::string& text, std::string_view key, std::string& out);

// The finite number after the key; `default_value` when the key is absent or no number
// follows.
double parse_number_after_key(std::string_view text, std::string_view key, double default_value);
// The integer after the key read as atoi reads it (a value that is no number reads as 0),
// saturated to 32 bits; -1 when the key is absent or only white space follows it.
int read_int_after_key(std::string_view text, std::string_view key);
// The name (without its slash), literal string or hexadecimal string after the key, as
// text; empty for any other value.
std::string read_name_or_string_after_key(std::string_view text, std::string_view key);

}  // namespace QvExtract
