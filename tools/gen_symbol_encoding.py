"""Writes engine/encoding/data/symbol_encoding.h: the Symbol font's built-in encoding as
{code, code point} pairs, each glyph name read through the Adobe Glyph List. Where the list
gives a glyph of this font a private-use, compatibility or deprecated code point, the
character the glyph draws is taken instead (SYMBOL_GLYPHS)."""

from gen_common import banner, expect, write_output
from gen_glyph_list import python_assignment

OUTPUT = "symbol_encoding.h"
SOURCE = "_fontdata_enc_symbol.py"
PAIRS = 188

# The Greek letters of the font (the list reads these names as the increment, ohm and micro
# signs), the angle brackets of mathematics, the serif and sans variants of the registered,
# copyright and trademark signs, and the pieces of tall delimiters and arrows.
SYMBOL_GLYPHS = {
    "Delta": 0x0394, "Omega": 0x03A9, "mu": 0x03BC,
    "angleleft": 0x27E8, "angleright": 0x27E9,
    "registerserif": 0x00AE, "copyrightserif": 0x00A9, "trademarkserif": 0x2122,
    "registersans": 0x00AE, "copyrightsans": 0x00A9, "trademarksans": 0x2122,
    "arrowvertex": 0x23D0, "arrowhorizex": 0x23AF,
    "parenlefttp": 0x239B, "parenleftex": 0x239C, "parenleftbt": 0x239D,
    "bracketlefttp": 0x23A1, "bracketleftex": 0x23A2, "bracketleftbt": 0x23A3,
    "bracelefttp": 0x23A7, "braceleftmid": 0x23A8, "braceleftbt": 0x23A9, "braceex": 0x23AA,
    "parenrighttp": 0x239E, "parenrightex": 0x239F, "parenrightbt": 0x23A0,
    "bracketrighttp": 0x23A4, "bracketrightex": 0x23A5, "bracketrightbt": 0x23A6,
    "bracerighttp": 0x23AB, "bracerightmid": 0x23AC, "bracerightbt": 0x23AD,
}


def read_pairs(reportlab_dir, code_point_of):
    """(code, code point) for every named code but the space."""
    names = python_assignment(reportlab_dir / SOURCE, "SymbolEncoding")
    expect("Symbol encoding codes", len(names), 256)
    pairs = []
    for code, name in enumerate(names):
        if name is None or name == "space":
            continue
        pairs.append((code, SYMBOL_GLYPHS.get(name, code_point_of[name])))
    expect("Symbol pairs", len(pairs), PAIRS)
    unused = sorted(set(SYMBOL_GLYPHS) - set(names))
    expect("replacements for names the encoding lacks", unused, [])
    return pairs


def render(pairs, inputs):
    rows = [f"{{0x{code:02X}, 0x{cp:04X}}}" for code, cp in pairs]
    body = ",\n".join("  " + ", ".join(rows[i:i + 6]) for i in range(0, len(rows), 6))
    return "\n".join([
        banner("gen_symbol_encoding.py", inputs),
        "#pragma once\n",
        "#include <cstdint>\n",
        "namespace QvExtract::symbol_encoding {\n",
        "struct CodePair {\n  int32_t code;\n  int32_t code_point;\n};\n",
        f"inline constexpr CodePair kPairs[{len(pairs)}] = {{\n{body}\n}};\n",
        "}  // namespace QvExtract::symbol_encoding\n",
    ])


def generate(reportlab_dir, code_point_of, inputs):
    return write_output(OUTPUT, render(read_pairs(reportlab_dir, code_point_of), inputs))
