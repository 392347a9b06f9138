"""Writes engine/encoding/data/tex_glyph_names.h: the glyph names that the TeX math italic
(cmmi10) and math symbol (cmsy10) fonts place at codes 0-127, read from the built-in
encodings of their Type 1 programs. Other TeX math fonts (Latin Modern, Fourier) name their
glyphs alike, and most of these names are not in the Adobe Glyph List."""

import re

from gen_common import banner, expect, write_output

OUTPUT = "tex_glyph_names.h"
FONT_DIR = "usr/share/texlive/texmf-dist/fonts/type1/public/amsfonts/cm/"
# table symbol, font file
FONTS = [("kMathItalic", "cmmi10.pfb"), ("kMathSymbols", "cmsy10.pfb")]
CODES = 128
# Where the program sets one code of its encoding: "dup 44 /arrowhookleft put".
ENCODING_ENTRY = re.compile(r"dup (\d+) ?/([A-Za-z0-9.]+) put")


def clear_text(pfb):
    """The first segment of a PFB file: the program's clear text, which holds its encoding."""
    expect("PFB segment marker", pfb[:2], b"\x80\x01")
    length = int.from_bytes(pfb[2:6], "little")
    return pfb[6:6 + length].decode("latin-1")


def builtin_encoding(pfb):
    """Glyph names by code 0-127 (None where the encoding names none)."""
    names = [None] * CODES
    for code, name in ENCODING_ENTRY.findall(clear_text(pfb)):
        if int(code) < CODES:
            names[int(code)] = name
    return names


def notice(pfb):
    """The copyright and licence comments at the head of the program."""
    lines = []
    for line in clear_text(pfb).splitlines():
        if line.startswith("%Copyright:"):
            lines.append(line[len("%Copyright:"):].strip())
        elif line.startswith("% "):
            lines.append(line[2:].strip())
    return "\n".join(lines)


def render(tables, inputs):
    parts = [
        banner("gen_tex_glyph_names.py", inputs),
        "#pragma once\n",
        "namespace QvExtract::tex_glyph_names {\n",
    ]
    for symbol, font, names in tables:
        cells = [f'"{n}"' if n else "nullptr" for n in names]
        rows = ",\n".join("  " + ", ".join(cells[i:i + 8]) for i in range(0, CODES, 8))
        parts.append(f"// The built-in encoding of {font}, codes 0-127.\n"
                     f"inline constexpr const char* {symbol}[{CODES}] = {{\n{rows}\n}};\n")
    parts.append("}  // namespace QvExtract::tex_glyph_names\n")
    return "\n".join(parts)


def read_tables(font_path):
    tables = []
    for symbol, font in FONTS:
        names = builtin_encoding(font_path(font).read_bytes())
        expect(f"{font} named codes", sum(1 for n in names if n), CODES)
        tables.append((symbol, font, names))
    return tables


def generate(font_path, inputs):
    return write_output(OUTPUT, render(read_tables(font_path), inputs))
