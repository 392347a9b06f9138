/*
 * Tests the code-to-Unicode maps for the Symbol, ZapfDingbats and two TeX font encodings, the
 * lookup of TeX math glyph names, and two fixed tables: the upper half of Windows-1252 and a
 * Helvetica width table. Sizes fixes how many entries each map has. Values fixes chosen entries,
 * including codes that must have none.
 */
#include "engine/encoding/symbolic_fonts.h"

#include <gtest/gtest.h>

namespace QvExtract {
namespace {

// Returns -1 for a code with no entry, so an absent code can be told apart from one that maps to
// 0.
int lookup(const QvSymbolicFontMap& map, int code) {
  const auto it = map.find(code);
  return it == map.end() ? -1 : it->second;
}

// The counts catch an entry added to or dropped from any map, which the spot checks in Values
// could miss.
TEST(SymbolicFontsTest, Sizes) {
  EXPECT_EQ(get_oml_mapping().size(), 127u);
  EXPECT_EQ(get_oms_mapping().size(), 128u);
  EXPECT_EQ(get_symbol_mapping().size(), 188u);
  EXPECT_EQ(get_zapf_dingbats_mapping().size(), 96u);
}

TEST(SymbolicFontsTest, Values) {
  struct Case {
    const char* name;
    const QvSymbolicFontMap& map;
    int code;
    int code_point;  // -1: no entry
  };
  // Examples: Symbol has no entry at 0x20, 0x7F, 0xF0 or 0xFF. Symbol 0xF4 maps into the private
  // use area at 0xF8F5. Two Symbol codes, 0xD2 and 0xE2, both give 0xAE. ZapfDingbats stops before
  // 0x80. The OML map has no entry at 0x7F.
  const Case cases[] = {
      {"Symbol space", get_symbol_mapping(), 0x20, -1},
      {"Symbol 7F", get_symbol_mapping(), 0x7F, -1},
      {"Symbol Euro", get_symbol_mapping(), 0xA0, 0x20AC},
      {"Symbol F0", get_symbol_mapping(), 0xF0, -1},
      {"Symbol FF", get_symbol_mapping(), 0xFF, -1},
      {"Symbol Nu", get_symbol_mapping(), 0x4E, 0x39D},
      {"Symbol Xi", get_symbol_mapping(), 0x58, 0x39E},
      {"Symbol integraltp", get_symbol_mapping(), 0xF3, 0x2320},
      {"Symbol F4", get_symbol_mapping(), 0xF4, 0xF8F5},
      {"Symbol integralbt", get_symbol_mapping(), 0xF5, 0x2321},
      {"Symbol F6", get_symbol_mapping(), 0xF6, 0x239E},
      {"Symbol FE", get_symbol_mapping(), 0xFE, 0x23AD},
      {"Symbol phi", get_symbol_mapping(), 0x66, 0x3C6},
      {"Symbol suchthat", get_symbol_mapping(), 0x27, 0x220B},
      {"Symbol lozenge", get_symbol_mapping(), 0xE0, 0x25CA},
      {"Symbol Delta is the Greek letter", get_symbol_mapping(), 0x44, 0x394},
      {"Symbol phi1", get_symbol_mapping(), 0x6A, 0x3D5},
      {"Symbol registerserif", get_symbol_mapping(), 0xD2, 0xAE},
      {"Symbol registersans", get_symbol_mapping(), 0xE2, 0xAE},
      {"Dingbats 7F", get_zapf_dingbats_mapping(), 0x7F, 0x275F},
      {"Dingbats 80", get_zapf_dingbats_mapping(), 0x80, -1},
      {"Dingbats 48", get_zapf_dingbats_mapping(), 0x48, 0x2605},
      {"cmsy arrowright", get_oms_mapping(), 0x21, 0x2192},
      {"cmsy precedesequal", get_oms_mapping(), 0x16, 0x2AAF},
      {"cmsy followsequal", get_oms_mapping(), 0x17, 0x2AB0},
      {"cmsy similarequal", get_oms_mapping(), 0x27, 0x2243},
      {"cmsy arrowdblleft", get_oms_mapping(), 0x28, 0x21D0},
      {"cmsy arrowdblright", get_oms_mapping(), 0x29, 0x21D2},
      {"cmsy arrowdblup", get_oms_mapping(), 0x2A, 0x21D1},
      {"cmsy arrowdbldown", get_oms_mapping(), 0x2B, 0x21D3},
      {"cmsy arrowdblboth", get_oms_mapping(), 0x2C, 0x21D4},
      {"cmsy arrownorthwest", get_oms_mapping(), 0x2D, 0x2196},
      {"cmsy arrowsouthwest", get_oms_mapping(), 0x2E, 0x2199},
      {"cmsy proportional", get_oms_mapping(), 0x2F, 0x221D},
      {"cmsy script A", get_oms_mapping(), 0x41, 0x1D49C},
      {"cmmi epsilon1", get_oml_mapping(), 0x0F, 0x3F5},
      {"cmmi epsilon", get_oml_mapping(), 0x22, 0x3B5},
      {"cmmi rho1", get_oml_mapping(), 0x25, 0x3F1},
      {"cmmi 7F", get_oml_mapping(), 0x7F, -1},
      // The hooks TeX sets before an arrow read as the hooked arrow, not as a second arrow.
      {"cmmi arrowhookleft", get_oml_mapping(), 0x2C, 0x21AA},
      {"cmmi arrowhookright", get_oml_mapping(), 0x2D, 0x21A9},
      {"cmmi triangleright", get_oml_mapping(), 0x2E, 0x25B7},
      {"cmmi triangleleft", get_oml_mapping(), 0x2F, 0x25C1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lookup(c.map, c.code), c.code_point);
  }
}

// Only whole known names resolve. An empty name, extra trailing letters ("angbracketleftx") and
// names such as "tie" or "parenleftbig" give 0, while "A" gives 0x41.
TEST(SymbolicFontsTest, TexMathGlyphNames) {
  const struct {
    const char* name;
    int code_point;
  } cases[] = {
      {"angbracketleft", 0x27E8}, {"mapsto", 0x21A6},   {"epsilon1", 0x3F5}, {"arrowhookleft", 0x21AA},
      {"star", 0x22C6},           {"A", 0x41},          {"tie", 0},          {"parenleftbig", 0},
      {"", 0},                    {"angbracketleftx", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(tex_math_glyph_code_point(c.name), c.code_point) << c.name;
}

// windows_1252_high_table is indexed by code minus 0x80. Index 0 (code 0x80) gives 0x20AC, index 1
// (0x81) has no character, and index 0x1F (0x9F) gives 0x178. helvetica_width_table is indexed by
// code: code 200 gives 0.0, while control code 10 gets the same 0.278 as the space.
TEST(SymbolicFontsTest, FixedTables) {
  EXPECT_EQ(windows_1252_high_table[0], 0x20AC);
  EXPECT_EQ(windows_1252_high_table[1], 0);
  EXPECT_EQ(windows_1252_high_table[0x9F - 0x80], 0x178);
  EXPECT_FLOAT_EQ(helvetica_width_table[32], 0.278f);
  EXPECT_FLOAT_EQ(helvetica_width_table[65], 0.667f);
  EXPECT_FLOAT_EQ(helvetica_width_table[64], 0.730f);
  EXPECT_FLOAT_EQ(helvetica_width_table[39], 0.191f);
  EXPECT_FLOAT_EQ(helvetica_width_table[127], 0.278f);
  EXPECT_FLOAT_EQ(helvetica_width_table[200], 0.0f);
  EXPECT_FLOAT_EQ(helvetica_width_table[10], 0.278f);
}

}  // namespace
}  // namespace QvExtract
