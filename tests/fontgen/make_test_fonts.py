"""Writes the small TrueType fonts of the insertion tests into a folder: exact character
maps, family names and style bits, every glyph a box. Run with Debian's python3 (package
python3-fonttools). Usage: make_test_fonts.py OUTPUT_DIR"""

import pathlib
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables._c_m_a_p import cmap_format_4

UNITS_PER_EM = 1000
ADVANCE = 500  # every glyph but the space
SPACE_ADVANCE = 250

ASCII_PRINTABLE = range(0x21, 0x7F)


def box():
    pen = TTGlyphPen(None)
    pen.moveTo((50, 0))
    pen.lineTo((50, 700))
    pen.lineTo((450, 700))
    pen.lineTo((450, 0))
    pen.closePath()
    return pen.glyph()


def empty():
    return TTGlyphPen(None).glyph()


def build(path, family, code_points, bold=False, italic=False, own_glyphs=False, symbol_map=False):
    """A font mapping each code point (and the space when listed) to a box glyph: one glyph
    per code point with own_glyphs (glyph id order follows the code points), else one glyph
    shared by all."""
    code_points = sorted(set(code_points))
    order = [".notdef"]
    cmap = {}
    glyphs = {".notdef": box()}
    metrics = {".notdef": (ADVANCE, 50)}
    if 0x20 in code_points:
        order.append("space")
        glyphs["space"] = empty()
        metrics["space"] = (SPACE_ADVANCE, 0)
        cmap[0x20] = "space"
    for c in code_points:
        if c == 0x20:
            continue
        name = f"u{c:04X}" if own_glyphs else "box"
        if name not in glyphs:
            order.append(name)
            glyphs[name] = box()
            metrics[name] = (ADVANCE, 50)
        cmap[c] = name

    builder = FontBuilder(UNITS_PER_EM, isTTF=True)
    builder.setupGlyphOrder(order)
    builder.setupCharacterMap(cmap)
    builder.setupGlyf(glyphs)
    builder.setupHorizontalMetrics(metrics)
    builder.setupHorizontalHeader(ascent=800, descent=-200)
    style = {(False, False): "Regular", (True, False): "Bold", (False, True): "Italic", (True, True): "Bold Italic"}
    builder.setupNameTable({"familyName": family, "styleName": style[(bold, italic)]})
    selection = (0x20 if bold else 0) | (0x01 if italic else 0) or 0x40
    builder.setupOS2(fsSelection=selection, usWeightClass=700 if bold else 400, sTypoAscender=800,
                     sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    builder.setupPost()
    builder.font["head"].macStyle = (1 if bold else 0) | (2 if italic else 0)
    if symbol_map:
        # Only a Windows symbol map: no Unicode map for FreeType to select.
        table = cmap_format_4(4)
        table.platformID, table.platEncID, table.language = 3, 0, 0
        table.cmap = {0xF000 + c: name for c, name in cmap.items()}
        builder.font["cmap"].tables = [table]
    builder.save(str(path))


def main():
    out = pathlib.Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    letters = [ord(c) for c in "ABCDE"]
    # Layout: own glyph per printable ASCII character, advance 500, space 250.
    build(out / "layout.ttf", "Qv Layout", [0x20, *ASCII_PRINTABLE], own_glyphs=True)
    build(out / "han.ttf", "Qv Han", [0x20, 0x4F60, 0x597D], own_glyphs=True)
    # Font choice.
    build(out / "arial.ttf", "Arial", letters[:4] + [0x20])
    build(out / "arial_bold.ttf", "Arial", letters[:3], bold=True)
    build(out / "arial_narrow.ttf", "Arial Narrow", letters[:4])
    build(out / "other.ttf", "Other Sans", letters)
    build(out / "partial_regular.ttf", "Partial One", letters[:3])
    build(out / "partial_bold.ttf", "Partial Two", [letters[0], letters[1], letters[3]], bold=True)
    build(out / "partial_regular_too.ttf", "Partial Three", [letters[0], letters[2], letters[3]])
    build(out / "wide.ttf", "Wide", range(0x4E00, 0x4E00 + 2200))
    build(out / "narrow.ttf", "Narrow", range(0x4E00, 0x4E00 + 100))
    build(out / "symbolic.ttf", "Symbolic", letters, symbol_map=True)
    # Style from flags and names.
    build(out / "foo.ttf", "Foo", letters)
    build(out / "foo_italic_family.ttf", "Foo Italic", letters)
    build(out / "foo_oblique_family.ttf", "Foo Oblique", letters)
    build(out / "foo_bold_family.ttf", "Foo Bold", letters)
    build(out / "foo_bold_flag.ttf", "Foo", letters, bold=True)
    build(out / "foo_italic_flag.ttf", "Foo", letters, italic=True)
    (out / "fonts.stamp").write_text("made by make_test_fonts.py\n")


if __name__ == "__main__":
    main()
