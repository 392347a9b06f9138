#pragma once
// The 8-bit encoding of a simple font: which glyph each code selects (by name, where a name
// is known) and which code point it stands for. The base is the first that exists of: the
// predefined encoding the font names; the encoding its embedded program states; the
// built-in encoding of a standard font that is not embedded; the identity. /Differences
// go over it.

#include <map>
#include <memory>
#include <string>

#include "engine/document/pdf_object.h"

namespace QvExtract {

class QvPdfDocument;

// Code 0-255 to one code point: a base encoding and its differences.
using QvEncodingMap = std::map<int, int>;
// Code 0-255 to the glyph name it selects.
using QvGlyphNameMap = std::map<int, std::string>;

struct QvSimpleFontEncoding {
  QvEncodingMap code_points;
  QvGlyphNameMap glyph_names;  // only the codes whose name is known
};

// The encoding of a font that is not Type0, built from the font object alone (once per font
// build scope, whose users share it).
std::shared_ptr<const QvSimpleFontEncoding> build_simple_font_encoding(QvPdfDocument& doc, const QvPdfObject& font);

// The glyph names of the /Differences array of an encoding dictionary, by code.
QvGlyphNameMap read_encoding_differences(const std::string& encoding_dict);
// Applies the /Differences array of an encoding dictionary to `map`: a name that stands
// for no code point leaves its code as it was.
void parse_encoding_differences(const std::string& encoding_dict, QvEncodingMap& map);
// StandardEncoding, MacRomanEncoding, WinAnsiEncoding or MacExpertEncoding; empty otherwise.
QvEncodingMap base_encoding_unicode_map(const std::string& name);
// Codes 0-255 to themselves.
QvEncodingMap identity_encoding_map();
// The code points of a table of 256 glyph names (null or empty: no glyph).
QvEncodingMap build_encoding_name_map(const char* const* table);

}  // namespace QvExtract
