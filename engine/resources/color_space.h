#pragma once
// Colour-space resources read from dictionary text into QvColorSpaceDef records: device
// and calibrated families, ICC-based spaces (with RGB matrix profiles), Lab, Separation and
// DeviceN with their tint transforms, Indexed and Pattern. Nothing is cached between calls.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/resources/color_space_def.h"
#include "engine/syntax/dict_reader.h"

namespace QvExtract {

class QvPdfDocument;

// The definition of a family name without its slash ("DeviceRGB", "G", "Pattern", ...);
// family 0 for any other name.
QvColorSpaceDef classify_color_space_name(std::string_view name);
// The same, one record per family kept for the process: what g, rg, k and a family name
// given to cs select, held by plain pointer so that no thread writes to it. Null for a name
// that is no family's.
const QvColorSpaceDef* find_family_color_space(std::string_view name);
// That record of a family; unknown values give family 0's.
const QvColorSpaceDef& family_color_space(uint32_t family);

// One colour-space value: a name (a family, or another entry of `entries`), a reference or
// an array. `doc` may be null: references are then unknown. Values nested deeper than
// kMaxColorSpaceDepth are unknown. Top-level calls pass depth 0.
QvColorSpaceDef parse_color_space(std::string_view value, QvPdfDocument* doc, const QvDictEntries& entries,
                                  int depth);
// A colour space given by reference: an ICC profile stream, or an object holding a value.
QvColorSpaceDef parse_color_space_object(int object_number, QvPdfDocument* doc, const QvDictEntries& entries,
                                         int depth);
// Every entry of a /ColorSpace dictionary text, stored under its key over what `map` holds.
// Names, objects and functions met more than once are read once per call.
void parse_color_space_dict(QvPdfDocument* doc, std::string_view dict_text,
                            std::unordered_map<std::string, QvColorSpaceDef>& map);
// The /ColorSpace dictionary text of a page's or form's resources: the object a reference
// names, else the inline dictionary; empty when there is none.
std::string find_color_space_dict(QvPdfDocument& doc, const std::string& resources);
// The /WhitePoint of an inline Lab dictionary: true with its first three numbers.
bool read_lab_white_point(std::string_view element, std::array<float, 3>& white_point);

}  // namespace QvExtract
