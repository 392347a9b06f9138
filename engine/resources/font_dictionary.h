#pragma once
// Readers of a font dictionary that every font map builder shares.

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
// The first object of /DescendantFonts; the empty object when there is none.
QvPdfObject read_first_descendant(QvPdfDocument& doc, const std::string& dict);
// The font's /FontDescriptor dictionary text, by reference or inline; empty when none.
std::string get_font_descriptor_text(QvPdfDocument& doc, const std::string& dict);
// The descriptor of the font, else of its first descendant when /Subtype is Type0.
std::string find_font_descriptor_text(QvPdfDocument& doc, const std::string& dict);
// The object's stream with its filters applied; the raw bytes when decoding gives nothing.
std::vector<uint8_t> stream_data(QvPdfDocument& doc, const QvPdfObject& obj);

}  // namespace QvExtract
