#pragma once
// The standard font a base-font name stands for: the fourteen names themselves, and the names
// other producers give the same fonts (Arial for Helvetica, TimesNewRoman for Times, CourierNew
// for Courier, SymbolMT and StandardSymbolsPS for Symbol), with a subset tag, spaces and style
// suffixes (",Bold", "-BoldItalic", "PSMT", "MT").

#include <string>

namespace QvExtract {

// "Helvetica-BoldOblique", "Times-Roman", "Symbol", ...; empty for a name of another font.
std::string standard_font_name(const std::string& base_name);

}  // namespace QvExtract
