/*
 * Checks standard_font_name against a table of names. A subset prefix, a leading slash, a comma or
 * hyphen style suffix and the PS or MT spellings still lead to a standard font. A longer family
 * name, a narrow or black cut, or a bare suffix leads to "".
 */
#include "engine/resources/standard_font_names.h"

#include <gtest/gtest.h>

namespace QvExtract {
namespace {

TEST(StandardFontNamesTest, NamesOfTheStandardFonts) {
  const struct {
    const char* name;
    const char* standard;  // "": no standard font
  } cases[] = {
      {"Helvetica", "Helvetica"},
      {"/ABCDEF+Helvetica-BoldOblique", "Helvetica-BoldOblique"},
      {"Arial", "Helvetica"},
      {"ArialMT", "Helvetica"},
      {"Arial,Bold", "Helvetica-Bold"},
      {"Arial-BoldItalicMT", "Helvetica-BoldOblique"},
      {"Arial,Italic", "Helvetica-Oblique"},
      {"Times-Roman", "Times-Roman"},
      {"Times", "Times-Roman"},
      {"TimesNewRoman", "Times-Roman"},
      {"TimesNewRomanPSMT", "Times-Roman"},
      {"TimesNewRomanPS-BoldItalicMT", "Times-BoldItalic"},
      {"Times New Roman,Bold", "Times-Bold"},
      {"CourierNew", "Courier"},
      {"CourierNewPS-ItalicMT", "Courier-Oblique"},
      {"Courier-Bold", "Courier-Bold"},
      {"Symbol", "Symbol"},
      {"SymbolMT", "Symbol"},
      {"ABCDEF+Symbol,Bold", "Symbol"},
      {"StandardSymbolsPS", "Symbol"},
      {"StandardSymL", "Symbol"},
      {"ZapfDingbats", "ZapfDingbats"},
      // Names that merely hold a standard font's name.
      {"LMMathSymbols10-Regular", ""},
      {"Fourier-Math-Symbols", ""},
      {"OpenSymbol", ""},
      {"Symbol_A", ""},
      {"SegoeUISymbol", ""},
      {"Arial-Black", ""},
      {"ArialNarrow", ""},
      {"Helvetica-Narrow", ""},
      {"TimesTen-Roman", ""},
      {"MT", ""},
      {"", ""},
  };
  // The failing name is streamed with the message, since the table has no SCOPED_TRACE.
  for (const auto& c : cases) EXPECT_EQ(standard_font_name(c.name), c.standard) << c.name;
}

}  // namespace
}  // namespace QvExtract
