#pragma once
// Edits of one dictionary's text for the incremental writers and insertion: keys found by
// QxKeyRule::kOwnLevel and values ended by value_end (dict_reader.h), so that what is
// replaced or removed is the dictionary's own entry, whole.

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/document/pdf_object.h"

namespace QvExtract {

// Where the values of a dictionary text must end (the limit for value_end): its final ">>",
// or its end.
size_t value_limit(std::string_view dict);

// The page dictionary with its own /Contents value replaced by `ref`, or the key
// inserted when the page has none or its value is a name.
std::string set_contents_ref(const std::string& dict, const std::string& ref);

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
// The dictionary with its own `key` (found by QxKeyRule::kOwnLevel) given `value`, or the
// key inserted before its final ">>" when it has none; unchanged without a ">>".
std::string set_key_value(const std::string& dict, const std::string& key, const std::string& value);
// Removes the dictionary's own `key` and its value; the whitespace around them stays.
void remove_key_from_dict(std::string& dict, const std::string& key);

}  // namespace QvExtract
