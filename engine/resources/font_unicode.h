#pragma once
// The code-to-Unicode map of a font, assembled from its sources in a fixed precedence:
// the /ToUnicode CMap (a stream, else a built-in CMap by name), a repair of code points
// written as Windows-1252 bytes, a composite font's character collection, a simple font's
// encoding with its /Differences, a Type3 fallback and the symbolic-font tables.

#include <map>
#include <string>

#include "engine/document/pdf_object.h"
#include "engine/encoding/code_to_unicode_map.h"

namespace QvExtract {

class QvPdfDocument;

// Code 0-255 to one code point: a base encoding and its differences.
using QvEncodingMap = std::map<int, int>;

// The map of one font object, built from the object alone.
QvCodeToUnicodeMap build_font_unicode_map(QvPdfDocument& doc, const QvPdfObject& font);

// "Type3" or "type3", white space and one leading "/" ignored.
bool is_type3_font_subtype(const std::string& subtype);
// For a map that holds every code 0-255: codes 32-126 mapped to U+FFFD alone map to themselves.
void apply_type3_ascii_fallback(QvCodeToUnicodeMap& map);
// /Registry "-" /Ordering of a /CIDSystemInfo dictionary ("Adobe-Japan1"); empty unless both.
std::string cid_system_info_collection(const std::string& dict);
// Applies the /Differences array of an encoding dictionary to `map`.
void parse_encoding_differences(const std::string& encoding_dict, QvEncodingMap& map);
// StandardEncoding, MacRomanEncoding, WinAnsiEncoding or MacExpertEncoding; empty otherwise.
QvEncodingMap base_encoding_unicode_map(const std::string& name);
// Codes 0-255 to themselves.
QvEncodingMap identity_encoding_map();
// The code points of a table of 256 glyph names (null or empty: no glyph).
QvEncodingMap build_encoding_name_map(const char* const* table);

}  // namespace QvExtract
