#pragma once
// The dictionary reader over the document: values after a key that may stand in another
// object, and objects' dictionaries.

#include <string>
#include <string_view>
#include <vector>

#include "engine/syntax/dict_reader.h"

namespace QvExtract {

class QvPdfDocument;
struct QvPdfObject;

// The references of the array after the key; for a single reference, those of the first
// array of that object (its body, else its dictionary), or the object itself when it holds
// none. Empty when the key is absent, and for an array that holds no reference.
std::vector<int> parse_ref_array_after_key(QvPdfDocument& doc, std::string_view text, std::string_view key,
                                           QxKeyRule rule);
// The dictionary text of the object a reference after the key names, else the inline
// dictionary after the key (extract_inline_dict_after_key); empty when neither gives one.
std::string dict_after_key(QvPdfDocument& doc, std::string_view text, std::string_view key, QxKeyRule rule);
// The balanced [ ... ] after the key, or the first one in the object a reference after the
// key names (its body, else its dictionary), into `out`. False (`out` untouched) when there
// is none.
bool read_array_after_key(QvPdfDocument& doc, std::string_view text, std::string_view key, QxKeyRule rule,
                          std::string& out);

// What a reference array names when it is a reference to `target` (object `ref`): the
// first reference array of its body, else of its dictionary, else `ref` itself.
std::vector<int> referenced_refs(const QvPdfObject& target, int ref);

// The object's first dictionary by kTokens in its body before any stream data; empty when
// none closes there.
std::string_view object_dict_view(const QvPdfObject& obj);
// An object's dictionary. kBracketPairs: as read, its dictionary text (QvPdfObject::dict),
// else the first dictionary of its body. kTokens: as the writers put it back,
// object_dict_view (a hexadecimal string before the closing ">>" stays whole), else its
// dictionary text.
std::string object_dict(const QvPdfObject& obj, QxDictEnd rule);

}  // namespace QvExtract
