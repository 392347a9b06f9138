"""Writes engine/encoding/data/glyph_name_encodings.h: ten 8-bit encodings as tables of
glyph names. The four PDF encodings come as published; the six code pages are derived
from Python's codecs, each character named by a glyph-list name that stands for it."""

from gen_common import banner, expect, write_output
from gen_glyph_list import python_assignment

OUTPUT = "glyph_name_encodings.h"

# table symbol, source file stem, variable name, named codes
PDF_ENCODINGS = [
    ("fz_glyph_name_from_adobe_standard", "standard", "StandardEncoding", 149),
    ("fz_glyph_name_from_mac_roman", "macroman", "MacRomanEncoding", 208),
    ("fz_glyph_name_from_mac_expert", "macexpert", "MacExpertEncoding", 165),
    ("fz_glyph_name_from_win_ansi", "winansi", "WinAnsiEncoding", 224),
]
# table symbol, codec, named codes
CODE_PAGES = [
    ("fz_glyph_name_from_iso8859_1", "iso8859_1", 192),
    ("fz_glyph_name_from_iso8859_7", "iso8859_7", 188),
    ("fz_glyph_name_from_koi8u", "koi8_u", 192),
    ("fz_glyph_name_from_windows_1250", "cp1250", 219),
    ("fz_glyph_name_from_windows_1251", "cp1251", 223),
    ("fz_glyph_name_from_windows_1252", "cp1252", 219),
]
BOX_DRAWING = range(0x2500, 0x2580)


def code_page_table(codec, names_for):
    """Names of a code page's characters: C0 controls and the C1 range of ISO 8859 stay
    unnamed, DEL is controlDEL, box-drawing characters and characters without a
    glyph-list name stay unnamed."""
    table = [None] * 256
    for code in range(0x20, 256):
        try:
            char = bytes([code]).decode(codec)
        except UnicodeDecodeError:
            continue
        cp = ord(char)
        if cp == 0x7F:
            table[code] = "controlDEL"
        elif 0x80 <= cp <= 0x9F or cp in BOX_DRAWING:
            continue
        else:
            table[code] = names_for.get(cp)
    return table


def preferred_names(glyph_entries, pdf_tables):
    """Code point -> glyph name: a name that a PDF encoding uses when there is one, else
    the first single-code-point name of the list."""
    names_for = {}
    for name, values in glyph_entries:
        if len(values) == 1:
            names_for.setdefault(values[0], name)
    single = {name: values[0] for name, values in glyph_entries if len(values) == 1}
    for table in pdf_tables:
        for name in table:
            if name in single:
                names_for[single[name]] = name
    return names_for


def read_tables(reportlab_dir, glyph_entries):
    glyph_names = {name for name, _ in glyph_entries}
    tables = []
    for symbol, stem, variable, count in PDF_ENCODINGS:
        table = list(python_assignment(reportlab_dir / f"_fontdata_enc_{stem}.py", variable))
        expect(f"{variable} size", len(table), 256)
        expect(f"{variable} named codes", sum(1 for n in table if n), count)
        tables.append((symbol, table))
    names_for = preferred_names(glyph_entries, [t for _, t in tables])
    for symbol, codec, count in CODE_PAGES:
        table = code_page_table(codec, names_for)
        expect(f"{codec} named codes", sum(1 for n in table if n), count)
        tables.append((symbol, table))
    for symbol, table in tables:
        missing = [n for n in table if n and n not in glyph_names]
        expect(f"{symbol} names outside the glyph list", missing, [])
        expect(f"{symbol} named control codes", [n for n in table[:0x20] if n], [])
    return tables


def render(tables, inputs):
    parts = [
        banner("gen_encodings.py", inputs),
        "#pragma once\n",
        '#include "engine/encoding/glyph_name_encodings.h"\n',
    ]
    for symbol, table in tables:
        cells = [f'"{n}"' if n else "nullptr" for n in table]
        rows = ",\n".join("  " + ", ".join(cells[i:i + 8]) for i in range(0, 256, 8))
        parts.append(f"const char* const {symbol}[256] = {{\n{rows}\n}};\n")
    return "\n".join(parts)


def generate(reportlab_dir, glyph_entries, inputs):
    return write_output(OUTPUT, render(read_tables(reportlab_dir, glyph_entries), inputs))
