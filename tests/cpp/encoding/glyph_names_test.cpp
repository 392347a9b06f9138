/*
 * Tests three things: glyph_name_to_unicode on each naming form it accepts, the completeness of
 * the Adobe glyph map that the lookup uses, and parse_hex_code_point. The map test also checks
 * that every name in the list resolves to its own code point.
 */
#include "engine/encoding/glyph_names.h"

#include <gtest/gtest.h>

#include "engine/encoding/glyph_names_internal.h"

namespace QvExtract {
namespace {

TEST(GlyphNamesTest, NameToUnicode) {
  struct Case {
    const char* name;
    int code_point;
  };
  // The cases cover each form. A suffix after a dot is dropped ("A.sc" gives 0x41). "uni" reads
  // the first four hex digits and rejects short, zero or upper-case-prefix forms. "u" needs four
  // to six hex digits. "a", "g" and bare numbers are decimal, and out-of-range values such as
  // 2147483648 give 0. Underscore names give either a ligature or the first part: "T_h" gives
  // 0x54, while "f_f" gives 0.
  const Case cases[] = {
      {"A", 0x41},          {"A.sc", 0x41},       {".notdef", 0},        {"", 0},
      {"fi", 0xFB01},       {"f_i", 0xFB01},      {"fi.alt", 0xFB01},    {"f_f_l", 0xFB04},
      {"ffi", 0xFB03},      {"fl", 0xFB02},       {"f_f", 0},            {"f_t", 0},
      {"T_h", 0x54},        {"a_b.c", 0x61},      {"dalethatafpatah", 0x5D3},
      {"rehyehaleflamarabic", 0x631}, {"union", 0x222A}, {"uni0041", 0x41}, {"uni00410042", 0x41},
      {"uni004", 0},        {"uni0000", 0},       {"uniD800", 0xD800},   {"Uni0041", 0},
      {"u1F600", 0x1F600},  {"u041", 0},          {"u1234567", 0},       {"uFFFFFF", 0xFFFFFF},
      {"a65", 65},          {"a0", 0},            {"a6x", 0},            {"a99999999999", 0},
      {"g123", 123},        {"g", 0x67} /* a glyph-list name */,             {"gx1", 0},            {"g12x", 0},
      {"123", 123},         {"0123", 123},        {"12a", 0},            {"2147483648", 0},
      {"AE", 0xC6},         {"controlDEL", 0x7F}, {"afii10017", 0x410},  {"Euro", 0x20AC},
      {"zukatakana", 0x30BA}, {"AEsmall", 0xF7E6}, {"dollaroldstyle", 0xF724}, {"ff", 0xFB00},
      {"uni\xC3\xA9" "00", 0},
      // TeX math names after the glyph list, which comes first where both name a glyph.
      {"angbracketleft", 0x27E8}, {"rho1", 0x3F1}, {"phi1", 0x3D5}, {"bullet", 0x2022},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(glyph_name_to_unicode(c.name), c.code_point);
  }
}

TEST(GlyphNamesTest, GlyphListIsComplete) {
  // The list holds 4281 names. Comparing addresses shows that a second call returns the same map
  // object.
  const auto& map = get_adobe_glyph_map();
  EXPECT_EQ(map.size(), 4281u);
  EXPECT_EQ(&map, &get_adobe_glyph_map());
  // Starts lowest at 0x10FFFF and highest at 0 so that the first entry replaces both.
  int lowest = 0x10FFFF;
  int highest = 0;
  for (const auto& [name, cp] : map) {
    lowest = std::min(lowest, cp);
    highest = std::max(highest, cp);
  }
  EXPECT_EQ(lowest, 0x0001);
  EXPECT_EQ(highest, 0xFFE6);
  // Names are looked up in the list itself: each finds its own code point.
  for (const auto& [name, cp] : map) EXPECT_EQ(glyph_name_to_unicode(name), cp) << name;
}

TEST(GlyphNamesTest, HexCodePoint) {
  struct Case {
    const char* text;
    unsigned value;
  };
  // An empty string, more than six digits or a non-hex character gives 0. Mixed case is accepted,
  // so "fFfF" reads as 0xFFFF.
  const Case cases[] = {{"41", 0x41}, {"10FFFF", 0x10FFFF}, {"fFfF", 0xFFFF}, {"", 0}, {"1234567", 0}, {"12G4", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_hex_code_point(c.text), c.value);
  }
}

}  // namespace
}  // namespace QvExtract
