#pragma once
// The dictionary reader. PDF dictionaries are kept as text: a value is read by finding its
// key by one of the key rules below, named at every call, and reading the value that starts
// there by its kind, each kind by one reader. Tokens are those of qx_next_token. Positions
// are byte offsets into the text; npos means absent.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/syntax/syntax_limits.h"

namespace QvExtract {

// Where a key is taken to stand: the first place the rule accepts.
enum class QxKeyRule : uint8_t {
  // The key's bytes (names compared decoded) wherever they stand: inside a longer name, so
  // that "/Type" is found in "/Type1", in a nested dictionary or in a string. The document
  // model's own reads keep it (cross-reference sections, the page tree, page content and
  // geometry, stream filter parameters): which objects and pages a file has rests on it.
  kFirstOccurrence,
  // The first occurrence that is a whole name, followed by white space, one of ( ) / < > [ ]
  // or the end: "/W" never finds "/W2" nor "/FontFile" "/FontFile2". It may still be nested.
  // The document model's reads of a stream's /Length, /Filter and /DP, the page resources,
  // and the readers of fonts, colour spaces and forms above them.
  kWholeName,
  // A name token at the dictionary's own level, never inside a nested dictionary, an array
  // or a string; the text starts with the dictionary's "<<". A name written as a value
  // counts too. The writers and insertion, which edit what they find.
  kOwnLevel,
};

// The key of a page's content streams.
inline constexpr std::string_view kContentsKey = "/Contents";

// Position of the key (its slash); npos when the rule finds none.
size_t find_key(std::string_view dict, std::string_view key, QxKeyRule rule);
// Position of the key's value, the white space after the key skipped; npos without the key.
size_t find_key_value(std::string_view dict, std::string_view key, QxKeyRule rule);
// The page's own "/Contents" (kOwnLevel), also where a digit follows it directly (a value
// written without a space: "/Contents5 0 R"); npos when none.
size_t find_own_contents_key(std::string_view page_dict);
// The part of a page dictionary that readers take /Contents from (by kFirstOccurrence): from
// its own /Contents on, or the whole text when it has none, so that a /Contents inside an
// inline dictionary written before it is not taken.
std::string_view contents_lookup_text(std::string_view page_dict);

// Values after a key, found by `rule`. Each returns what it gives for an absent key.
//
// The name, without its slash, escapes decoded (qx_name_at); empty when the value is no name.
std::string parse_name_after_key(std::string_view text, std::string_view key, QxKeyRule rule);
// Object number of the reference "N G R" (qx_ref_id_at: N > 0 in 32 bits); -1 otherwise.
// A number that is no reference (/Length 120) gives -1.
int parse_ref_id_after_key(std::string_view text, std::string_view key, QxKeyRule rule);
// The integer as qx_strtol reads it, its low 32 bits; `default_value` when the key is absent
// or no digit follows. A reference 12 0 R reads as 12, a real 1.5 as 1.
int parse_low32_int_after_key(std::string_view text, std::string_view key, QxKeyRule rule, int default_value);
// The integer as atoi reads it (read_pdf_int: saturated to 32 bits, 0 when no digit follows);
// -1 when the key is absent or only white space follows it.
int parse_saturated_int_after_key(std::string_view text, std::string_view key, QxKeyRule rule);
// The integers of the array: from after "[" to the first "]", each integer read (low 32
// bits) and any other byte skipped alone; empty when the value is not "[" and a byte more.
std::vector<int> parse_int_array_after_key(std::string_view text, std::string_view key, QxKeyRule rule);
// The finite number (read_pdf_number); `default_value` when the key is absent or no number
// follows.
double parse_number_after_key(std::string_view text, std::string_view key, QxKeyRule rule, double default_value);
// A name (without its slash), a literal string or a hexadecimal string, as its bytes; empty
// for any other value.
std::string read_name_or_string_after_key(std::string_view text, std::string_view key, QxKeyRule rule);
// The dictionary that opens right after the key, to its closing ">>" by kBracketPairs,
// into `out`; `out` is left as it was when the value is no dictionary or never closes.
void extract_inline_dict_after_key(std::string_view text, std::string_view key, QxKeyRule rule, std::string& out);

// Object numbers of the references "N G R" (N > 0) inside the first [ ... ] of the text,
// which ends at its first "]" outside comments; a token that starts no triple ends them.
std::vector<int> parse_first_ref_array(std::string_view text);

// Where a dictionary ends. Two rules, each kept where the readers it must agree with take it.
enum class QxDictEnd : uint8_t {
  // "<<" and ">>" counted as pairs left to right, strings and comments not skipped: the
  // dictionary text of objects as they are read (QvPdfObject::dict). A hexadecimal string
  // right before the closing ">>" (">>>") cuts it a byte short.
  kBracketPairs,
  // The tokens walked: strings, hexadecimal strings and comments taken whole. What the
  // writers put back, and the content-stream reader's inline dictionaries.
  kTokens,
};
// Just past the ">>" that closes the dictionary whose "<<" stands at `open`; npos when
// there is no "<<" there or it never closes.
size_t dict_end(std::string_view text, size_t open, QxDictEnd rule);
// The first dictionary of the text, from its "<<" through its closing ">>"; empty when
// there is none or it never closes.
std::string_view first_dict(std::string_view text, QxDictEnd rule);

// The balanced [ ... ] starting at `pos` into `out`, brackets counted (strings not
// skipped); false (`out` untouched) otherwise.
bool extract_array_text(std::string_view text, size_t pos, std::string& out);

// End of the value that begins at `pos`, as a writer that replaces or removes it takes it: a
// reference through its R (N >= 1, G >= 0), an array or dictionary balanced over the tokens,
// or one token. A closing bracket where a value should be ends it there. Never beyond
// `limit`, which a value that never closes reaches.
size_t value_end(std::string_view text, size_t pos, size_t limit);

// A dictionary read all at once: its own entries, name (decoded, without its slash) to value
// text (trimmed; empty for a key that is the last thing before the closing ">>"). A key
// written twice keeps its last value, where every QxKeyRule finds the first. Keys in byte
// order.
using QvDictEntries = std::map<std::string, std::string>;
// The entries of the first << ... >> of the text; reading stops at a value that
// skip_pdf_value cannot skip, at the end of the text, or after `max_entries` entries.
QvDictEntries parse_dict_entries_last_wins(std::string_view text, size_t max_entries = kMaxDictEntries);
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

// Values one at a time, strictly: white space includes comments, and each reader starts at
// `pos`.
//
// A name token: true when the name is not empty; `pos` is left after the name either way
// (after white space when no "/" follows).
bool read_name_token(std::string_view text, size_t& pos, std::string_view& name);
// One value of any kind (string, name, dictionary, hexadecimal string, array, reference
// "N G R" of two integer tokens and R, or other token); `pos` moves past it on success and
// stays otherwise. A string that runs to the end of the text, a stray delimiter, a closer of
// the other kind and nesting deeper than kMaxPdfValueNesting fail.
bool skip_pdf_value(std::string_view text, size_t& pos);
// A regular token (qx_next_token); false, `pos` unmoved, at any other token or the end.
bool read_regular_token(std::string_view text, size_t& pos, std::string_view& token);
// An optional sign and at least one digit, nothing else.
bool is_integer_token(std::string_view token);
// is_integer_token and the value fits 32 bits.
bool parse_integer_token(std::string_view token, int32_t& value);

}  // namespace QvExtract
