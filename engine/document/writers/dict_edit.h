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
// The part of a page dictionary that readers take /Contents from: from its own key on, or
// the whole text when it has none at its own level.
std::string_view contents_lookup_text(std::string_view page_dict);

// Why a page object's dictionary cannot be written back with a new /Contents so that it
// reads as it does: readers that count brackets and readers that walk tokens take it to end
// at different places, or its /Contents value (not references alone) where the value ends,
// so the copy would lose keys for some of them; or readers of the copy would take another
// /Contents entry than the new one, and show the old content.
enum class QvPageDictFault { kNone, kReadersDisagree, kContentsValue, kContentsElsewhere };
// The fault as the end of a message for the caller.
const char* page_dict_fault_text(QvPageDictFault fault);

struct QvPageDictCopy {
  std::string text;  // empty when `fault` is not kNone
  QvPageDictFault fault = QvPageDictFault::kNone;
};
// The page object's dictionary as the writers put it back, with /Contents naming `ref`.
QvPageDictCopy copy_page_dict(const QvPdfObject& page, const std::string& ref);
// " /Contents <ref> " inserted before the dictionary's final ">>"; unchanged without one.
std::string insert_contents_ref(const std::string& dict, const std::string& ref);
// Removes the dictionary's own `key` and its value; the whitespace around them stays.
void remove_key_from_dict(std::string& dict, const std::string& key);

}  // namespace QvExtract
