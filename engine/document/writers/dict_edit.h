#pragma once
// Edits of one dictionary's text for the incremental writers. Unlike the reading helpers,
// these walk PDF tokens: strings, hexadecimal strings and comments are stepped over
// whole, and a key counts only at the dictionary's own level, never inside a nested
// dictionary, an array or a string.

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/document/pdf_object.h"

namespace QvExtract {

// End (one past the closing ">>") of the dictionary whose "<<" stands at `open`; npos
// when it never closes. A hexadecimal string right before the closing ">>" is not taken
// for part of it.
size_t dict_text_end(std::string_view text, size_t open);

// The object's dictionary as a writer puts it back: balanced over strings, so that a
// hexadecimal string before the closing ">>" stays whole. The reader's text when the body
// holds no dictionary that closes before the stream data.
std::string object_dict_text(const QvPdfObject& obj);

// The first dictionary of `text`, from its "<<" through its closing ">>"; empty when
// there is none or it never closes.
std::string_view dict_text_in(std::string_view text);

// Position of the first name at the dictionary's own level that is `key`; with
// `digit_ends_key`, also one that continues with a digit (a value written without a
// space after the key). npos when none.
size_t find_own_key(std::string_view dict, std::string_view key, bool digit_ends_key = false);

// End of the value that begins at `pos`: a reference through its R, a balanced array or
// dictionary, a string, or one token. Never beyond `limit`.
size_t value_end(std::string_view text, size_t pos, size_t limit);

// The page dictionary with its own /Contents value replaced by `ref`, or the key
// inserted when the page has none or its value is a name.
std::string set_contents_ref(const std::string& dict, const std::string& ref);
// " /Contents <ref> " inserted before the dictionary's final ">>"; unchanged without one.
std::string insert_contents_ref(const std::string& dict, const std::string& ref);
// Removes the dictionary's own `key` and its value; the whitespace around them stays.
void remove_key_from_dict(std::string& dict, const std::string& key);

}  // namespace QvExtract
