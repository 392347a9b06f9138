#pragma once
// A font's ascender and descender (from its descriptor, a Type3 font's /FontBBox, the font
// program measured with FreeType, or defaults by name, then clamped), its display name,
// flags, weight, style marks and writing mode.

#include <string>

#include "engine/resources/font_records.h"
#include "engine/document/pdf_object.h"

namespace QvExtract {

class QvPdfDocument;

// The record of one font object, built from the object alone.
QvFontVerticalMetrics build_font_vertical_metrics(QvPdfDocument& doc, const QvPdfObject& font);
// Ascender and descender by the font family the name holds; every other field at its
// default (the name stays empty).
QvFontVerticalMetrics default_font_vertical_metrics(const std::string& name);

}  // namespace QvExtract
