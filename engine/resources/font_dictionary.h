#pragma once
// Readers of a font dictionary that every font map builder shares.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/document/pdf_object.h"

namespace QvExtract {

class QvPdfDocument;

// The /Subtype name of a font dictionary ("Type0", "TrueType", ...); empty when none.
std::string font_subtype(const std::string& dict);
// /Subtype is exactly "Type0" (the narrower composite test; see is_type0_font_dict).
bool is_type0_subtype(const std::string& dict);
// A composite font: /Subtype /Type0, or an /Identity-H encoding anywhere in the text.
bool is_type0_font_dict(const std::string& dict);
// The first object of /DescendantFonts; the empty object when there is none.
QvPdfObject read_first_descendant(QvPdfDocument& doc, const std::string& dict);
// The font's /FontDescriptor dictionary text, by reference or inline; empty when none.
std::string get_font_descriptor_text(QvPdfDocument& doc, const std::string& dict);
// The descriptor of the font, else of its first descendant when /Subtype is Type0.
std::string find_font_descriptor_text(QvPdfDocument& doc, const std::string& dict);
// Orders in which a font descriptor's program keys are tried. The page builders read the
// first of /FontFile2, /FontFile, /FontFile3; the program stream handed to the engine's
// callers prefers the TrueType program, then CFF.
using QvFontFileKeys = std::array<const char*, 3>;
inline constexpr QvFontFileKeys kBuilderFontFileKeys = {"/FontFile2", "/FontFile", "/FontFile3"};
inline constexpr QvFontFileKeys kCallerFontFileKeys = {"/FontFile2", "/FontFile3", "/FontFile"};
// The object number the first key of `order` that the descriptor names refers to; 0 when none.
int font_file_ref(const std::string& descriptor, const QvFontFileKeys& order);
// The object's stream with its filters applied; the raw bytes when decoding gives nothing.
std::vector<uint8_t> stream_data(QvPdfDocument& doc, const QvPdfObject& obj);

}  // namespace QvExtract
