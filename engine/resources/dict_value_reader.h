#pragma once
// The small reader that colour spaces and PDF functions share: a dictionary text becomes
// an ordered map of entry name to value text, an array text a list of element texts, and
// names, references, numbers and number arrays are read from those texts. Text only: no
// object is read.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/document/limits.h"

namespace QvExtract {

// Entry name (without its slash) to the value's text, trimmed; empty for a key that is the
// last thing before the closing >>. Keys in byte order.
using QvDictEntries = std::map<std::string, std::string>;

// The entries of the first << ... >> of the text; reading stops at a value that cannot be
// skipped, at the end of the text, or after `max_entries` entries.
QvDictEntries parse_dict_entries(std::string_view text, size_t max_entries = kMaxDictEntries);
// The element texts of an array text that starts (after white space) with [; reading stops
// at a value that cannot be skipped, at the end of the text, or after kMaxArrayElements.
std::vector<std::string> split_array_elements(std::string_view text);
// The name the element starts with, without its slash; empty when it is no name.
std::string element_name(std::string_view element);
// True, with the object number, when the trimmed element is a reference "N G R" with N > 0.
bool element_object_ref(std::string_view element, int& object_number);
// True, with the value, when the trimmed text is one decimal number (sign, digits, fraction,
// exponent) whose value is finite as a 32-bit float.
bool parse_number(std::string_view text, float& value);
// The numbers of an array text; elements that are not numbers are skipped.
std::vector<float> parse_number_array(std::string_view text);
// The entry's value as a 32-bit integer: `default_value` when the key is absent or the
// value is not exactly one integer that fits 32 bits.
int32_t dict_entry_int(const QvDictEntries& entries, const std::string& key, int32_t default_value);
// parse_number_array of the entry's value; empty when the key is absent.
std::vector<float> dict_entry_numbers(const QvDictEntries& entries, const std::string& key);

// Token level. White space includes % comments. Each reader starts at `pos`.
//
// A name: "/" and the bytes up to white space or a delimiter. True when the name is not
// empty; `pos` is left after the name either way (after white space when no "/" follows).
bool read_name_token(std::string_view text, size_t& pos, std::string_view& name);
// One value of any kind (string, name, dictionary, hex string, array, reference or other
// token); `pos` moves past it on success and stays otherwise. Nesting deeper than
// kMaxPdfValueNesting fails.
bool skip_pdf_value(std::string_view text, size_t& pos);
// The bytes up to white space or a delimiter; false at the end or at a delimiter.
bool read_regular_token(std::string_view text, size_t& pos, std::string_view& token);
// An optional sign and at least one digit, nothing else.
bool is_integer_token(std::string_view token);
// is_integer_token and the value fits 32 bits.
bool parse_integer_token(std::string_view token, int32_t& value);

}  // namespace QvExtract
