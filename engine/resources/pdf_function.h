#pragma once
// Tint transforms of Separation and DeviceN colour spaces: PDF functions of type 2
// (exponential), type 0 (sampled, evaluated for one input), type 3 (stitching) and type 4
// (PostScript calculator), held in the function fields of the owning colour space. Arrays
// of functions are not read: the space then has no function.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/resources/color_space_def.h"
#include "engine/resources/color_values.h"

namespace QvExtract {

class QvPdfDocument;
class QvWorkBudget;

// Reads the function that a Separation or DeviceN array names in its fourth element (a
// reference or an inline dictionary) into `def`: m tint components in, n alternate-space
// components out. Nothing is read past kMaxColorSpaceDepth or when the document is absent
// for a reference. `budget` pays for the stream bytes decoded for samples.
void read_tint_transform(std::string_view element, QvPdfDocument* doc, int m, int n, QvColorSpaceDef& def,
                         int depth, QvWorkBudget& budget);
// Reads one function dictionary (with its decoded stream for a sampled or calculator
// function) into the function fields of `def`. False, leaving `def` as it was, when the
// function is not a readable function with at most kMaxColorComponents inputs and outputs
// (a stitching function's functions must be inline here: there is no document to read).
bool parse_pdf_function(std::string_view dict_text, std::span<const uint8_t> stream, int m, int n,
                        QvColorSpaceDef& def);
// The n outputs of the function for the tint components (a calculator reads as many as it
// has inputs, the other types the first); empty when it cannot be evaluated (no function,
// a sampled function with more than one input, a program that fails).
QvColorValues evaluate_pdf_function(const QvColorSpaceDef& def, std::span<const float> tints);

}  // namespace QvExtract
