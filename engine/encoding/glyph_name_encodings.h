#pragma once
// Ten 8-bit encodings as glyph names, indexed by code; null where the encoding has no
// glyph. Exported under their plain C names. The first four are the predefined PDF
// encodings; the six code pages are part of the same interface.

#define QV_GLYPH_NAME_TABLE extern "C" [[gnu::visibility("default")]] const char* const

QV_GLYPH_NAME_TABLE fz_glyph_name_from_adobe_standard[256];
QV_GLYPH_NAME_TABLE fz_glyph_name_from_mac_roman[256];
QV_GLYPH_NAME_TABLE fz_glyph_name_from_mac_expert[256];
QV_GLYPH_NAME_TABLE fz_glyph_name_from_win_ansi[256];
QV_GLYPH_NAME_TABLE fz_glyph_name_from_iso8859_1[256];
QV_GLYPH_NAME_TABLE fz_glyph_name_from_iso8859_7[256];
QV_GLYPH_NAME_TABLE fz_glyph_name_from_koi8u[256];
QV_GLYPH_NAME_TABLE fz_glyph_name_from_windows_1250[256];
QV_GLYPH_NAME_TABLE fz_glyph_name_from_windows_1251[256];
QV_GLYPH_NAME_TABLE fz_glyph_name_from_windows_1252[256];

#undef QV_GLYPH_NAME_TABLE
