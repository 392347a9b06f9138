#pragma once
// Colour operators to packed 0xRRGGBB colours: gray and RGB as they are, CMYK through a
// complement formula with one special black, Lab and ICC matrix profiles through CIE XYZ
// (D50) to sRGB, Separation and DeviceN through their tint transforms, Indexed through its
// palette. Pure functions.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/resources/color_space_def.h"

namespace QvExtract {

// The channel rule on each component (below 0 or not a number: 0; above 1: 1; times 255,
// rounded half away from zero), packed (R << 16) | (G << 8) | B. What g and rg set.
uint32_t pack_rgb(float r, float g, float b);
// What k sets: 0x231F20 for a black with no cyan, magenta or yellow (k >= 0.999), else each
// channel 1 - min(colorant + k, 1).
uint32_t cmyk_to_rgb(float c, float m, float y, float k);
// Components of one family (`def` supplies the Lab white point and the ICC profile); writes
// `color` and returns true only when the family can convert that many components.
bool components_to_rgb(uint32_t family, std::span<const float> components, const QvColorSpaceDef& def,
                       uint32_t& color);
// The space a cs or CS name operand (without its slash) selects: a family name first (the
// process's record of it), then an entry of the colour-space map in force, which the result
// points into; null for a name that names neither (the current space and colour then stay).
const QvColorSpaceDef* resolve_color_space_operand(const std::unordered_map<std::string, QvColorSpaceDef>& map,
                                                   std::string_view name);
// What selecting the space with cs or CS sets: its initial colour. Black for the device,
// calibrated, Lab and ICC-based spaces, every tint at 1 for Separation and DeviceN, index 0
// of an Indexed space; a Pattern or unknown space leaves `color` unchanged.
void set_initial_color(const QvColorSpaceDef& def, uint32_t& color);
// What sc, scn, SC and SCN set in the space `def`: `components` are the operator's numeric
// operands in order, narrowed to float (a pattern name is no component). No components
// leave `color` unchanged; otherwise a colour is always set, unknown spaces falling back to
// a device space chosen by the component count.
void set_color_from_components(const QvColorSpaceDef& def, std::span<const float> components, uint32_t& color);

}  // namespace QvExtract
