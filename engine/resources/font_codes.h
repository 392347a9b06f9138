#pragma once
// How a font's codes are read and scaled: its codespace ranges, the bytes per code and its
// font matrix. Each value is a function of the font object alone, so that every builder
// that meets a font (pages and forms) gives it the same one.

#include <array>
#include <memory>
#include <vector>

#include "engine/document/pdf_object.h"
#include "engine/encoding/cid_cmap.h"
#include "engine/encoding/codespace_ranges.h"

namespace QvExtract {

class QvPdfDocument;

// The CMap that turns a Type0 font's codes into CIDs: its embedded /Encoding CMap, else the
// predefined CMap its /Encoding names. Null where a code is its own CID: /Identity-H,
// /Identity-V, a name that is no predefined CMap, and simple fonts.
std::shared_ptr<const QvCidCMap> build_font_cid_cmap(QvPdfDocument& doc, const QvPdfObject& font);
// The ranges of a Type0 font: those of its CMap (build_font_cid_cmap), else 2 bytes
// 0000-FFFF for /Identity-H or /Identity-V, else from the /ToUnicode CMap; empty when none
// gives one.
std::vector<QvCodeSpaceRange> build_font_codespace(QvPdfDocument& doc, const QvPdfObject& font);
// 1 for a simple font; for a composite one the longest of its ranges, never below 2.
int font_code_bytes(bool composite, const std::vector<QvCodeSpaceRange>& ranges);
// /FontMatrix of the font, else of a Type0 font's first descendant, else the identity.
std::array<float, 6> build_font_matrix(QvPdfDocument& doc, const QvPdfObject& font);

}  // namespace QvExtract
