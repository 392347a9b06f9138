#pragma once
// Advance widths of a font's codes, in text space units: /Widths (simple fonts) or the
// descendant's /DW and /W (composite fonts), then the font program's advances, then
// estimates by base-font name; and the vertical metrics a composite font's /W2 gives.

#include <memory>
#include <string>
#include <unordered_map>

#include "engine/resources/font_records.h"
#include "engine/document/pdf_object.h"

namespace QvExtract {

class QvPdfDocument;

using QvW2Map = std::unordered_map<int, QvW2Metrics>;

// The widths of one font object, built from the object alone; `unicode` is the font's map as
// build_font_unicode_map gives it (null: none). What the font program gives is measured when
// first asked for.
QvFontWidths build_font_width_map(QvPdfDocument& doc, const QvPdfObject& font,
                                  const std::shared_ptr<const QvCodeToUnicodeMap>& unicode);
// The /W2 metrics of a composite font's first descendant, and its /DW2 under key -1 (the
// metrics of every CID /W2 leaves out); empty for other fonts.
QvW2Map build_font_w2_map(QvPdfDocument& doc, const QvPdfObject& font);

// A /W array (brackets included): CID to width / 1000, CIDs 0 to 65535 only.
void parse_cid_width_array(const std::string& array, QvCodeWidthMap& widths);
// A /W2 array: CID to (w1y, vx, vy) / 1000, CIDs 0 to 65535 only.
void parse_cid_w2_array(const std::string& array, QvW2Map& metrics);
float scale_type3_width(float width, float scale);
// A width for a standard font without metrics, by family words in its name.
float estimate_standard_font_width(const std::string& name, unsigned code);

}  // namespace QvExtract
