/*
 * Checks the 256-entry tables that map codes to glyph names for several single-byte encodings. For
 * each table it checks that every non-null name resolves to a positive code point through
 * glyph_name_to_unicode, that no name sits below 0x20, and that the table has exactly its expected
 * count of named codes. A second test pins chosen codes whose code points differ between
 * encodings.
 */
#include "engine/encoding/glyph_name_encodings.h"

#include <gtest/gtest.h>

#include "engine/encoding/glyph_names.h"

namespace QvExtract {
namespace {

// Gives each encoding a label, its table (256 entries, nullptr where a code has no glyph) and the
// number of non-null entries it must have.
struct Table {
  const char* name;
  const char* const* names;
  int named_codes;
};

// The counts fix each table's size, so adding or removing a single name fails the first test.
const Table kTables[] = {
    {"adobe_standard", fz_glyph_name_from_adobe_standard, 149},
    {"mac_roman", fz_glyph_name_from_mac_roman, 208},
    {"mac_expert", fz_glyph_name_from_mac_expert, 165},
    {"win_ansi", fz_glyph_name_from_win_ansi, 224},
    {"iso8859_1", fz_glyph_name_from_iso8859_1, 192},
    {"iso8859_7", fz_glyph_name_from_iso8859_7, 188},
    {"koi8u", fz_glyph_name_from_koi8u, 192},
    {"windows_1250", fz_glyph_name_from_windows_1250, 219},
    {"windows_1251", fz_glyph_name_from_windows_1251, 223},
    {"windows_1252", fz_glyph_name_from_windows_1252, 219},
};

TEST(GlyphNameEncodingsTest, EveryNameResolvesAndControlCodesAreEmpty) {
  for (const Table& table : kTables) {
    SCOPED_TRACE(table.name);
    int named = 0;
    // Walks all 256 codes. A null entry is skipped and not counted.
    for (int code = 0; code < 256; ++code) {
      const char* name = table.names[code];
      if (name == nullptr) continue;
      ++named;
      EXPECT_GE(code, 0x20) << name;
      // A name the glyph-name lookup does not know gives 0 and fails here.
      EXPECT_GT(glyph_name_to_unicode(name), 0) << name;
    }
    EXPECT_EQ(named, table.named_codes);
  }
}

// Returns 0 for a null entry so that "no glyph" can be compared like any code point. The code must
// lie in 0..255.
int resolve(const char* const* table, int code) {
  return table[code] == nullptr ? 0 : glyph_name_to_unicode(table[code]);
}

TEST(GlyphNameEncodingsTest, CodesThatDifferBetweenEncodings) {
  struct Case {
    const char* name;
    const char* const* table;
    int code;
    int code_point;  // 0: no glyph
  };
  // The cases contrast encodings. WinAnsi maps both 0x7F and 0x81 to bullet 0x2022, while
  // Windows-1252 gives 0x7F and no glyph for them. WinAnsi 0xA0 and 0xAD give a plain space and
  // hyphen, while Windows-1252 keeps 0xA0 and 0xAD.
  const Case cases[] = {
      {"WinAnsi DEL is a bullet", fz_glyph_name_from_win_ansi, 0x7F, 0x2022},
      {"WinAnsi A0 is a space", fz_glyph_name_from_win_ansi, 0xA0, 0x20},
      {"WinAnsi AD is a hyphen", fz_glyph_name_from_win_ansi, 0xAD, 0x2D},
      {"WinAnsi 81 is a bullet", fz_glyph_name_from_win_ansi, 0x81, 0x2022},
      {"Windows-1252 A0", fz_glyph_name_from_windows_1252, 0xA0, 0xA0},
      {"Windows-1252 AD", fz_glyph_name_from_windows_1252, 0xAD, 0xAD},
      {"Windows-1252 81", fz_glyph_name_from_windows_1252, 0x81, 0},
      {"Windows-1252 DEL", fz_glyph_name_from_windows_1252, 0x7F, 0x7F},
      {"MacRoman DB", fz_glyph_name_from_mac_roman, 0xDB, 0xA4},
      {"MacRoman CA", fz_glyph_name_from_mac_roman, 0xCA, 0x20},
      {"MacRoman AD", fz_glyph_name_from_mac_roman, 0xAD, 0},
      {"Standard 27", fz_glyph_name_from_adobe_standard, 0x27, 0x2019},
      {"Standard 60", fz_glyph_name_from_adobe_standard, 0x60, 0x2018},
      {"Standard 80", fz_glyph_name_from_adobe_standard, 0x80, 0},
      {"Standard F5", fz_glyph_name_from_adobe_standard, 0xF5, 0x131},
      {"MacExpert 61", fz_glyph_name_from_mac_expert, 0x61, 0xF761},
      {"ISO 8859-7 A4", fz_glyph_name_from_iso8859_7, 0xA4, 0x20AC},
      {"ISO 8859-7 A5", fz_glyph_name_from_iso8859_7, 0xA5, 0},
      {"ISO 8859-7 AA", fz_glyph_name_from_iso8859_7, 0xAA, 0x37A},
      {"KOI8-U box drawing", fz_glyph_name_from_koi8u, 0x80, 0},
      {"KOI8-U shade", fz_glyph_name_from_koi8u, 0x90, 0x2591},
      {"KOI8-U Ukrainian ie", fz_glyph_name_from_koi8u, 0xA4, 0x454},
      {"Windows-1251 98", fz_glyph_name_from_windows_1251, 0x98, 0},
      {"Windows-1250 8A", fz_glyph_name_from_windows_1250, 0x8A, 0x160},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(resolve(c.table, c.code), c.code_point);
  }
}

}  // namespace
}  // namespace QvExtract
