"""Writes the small fonts of the insertion tests into a folder (TrueType, and CFF-flavoured
OpenType): exact character maps, family names and style bits, every glyph a box. Run with
Debian's python3 (package python3-fonttools). Usage: make_test_fonts.py OUTPUT_DIR"""

import pathlib
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTCollection, TTFont
from fontTools.ttLib.tables._c_m_a_p import cmap_format_4

UNITS_PER_EM = 1000
ADVANCE = 500  # every glyph but the space
SPACE_ADVANCE = 250

ASCII_PRINTABLE = range(0x21, 0x7F)

# A CID-keyed CFF font (Debian's fonts-noto-cjk); its Simplified Chinese face is copied out
# of the collection when the package is there.
NOTO_CJK = pathlib.Path("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc")
NOTO_CJK_SC_FACE = 2


def box_outline(pen):
    pen.moveTo((50, 0))
    pen.lineTo((50, 700))
    pen.lineTo((450, 700))
    pen.lineTo((450, 0))
    pen.closePath()


def box():
    pen = TTGlyphPen(None)
    box_outline(pen)
    return pen.glyph()


def empty():
    return TTGlyphPen(None).glyph()


def cff_charstring(advance, outline):
    pen = T2CharStringPen(advance, None)
    if outline:
        box_outline(pen)
    return pen.getCharString()


def build(path, family, code_points, bold=False, italic=False, own_glyphs=False, symbol_map=False, cff=False,
          units_per_em=UNITS_PER_EM, advance=ADVANCE, ps_name=None):
    """A font mapping each code point (and the space when listed) to a box glyph: one glyph
    per code point with own_glyphs (glyph id order follows the code points), else one glyph
    shared by all. cff: CFF outlines (an "OTTO" file) instead of TrueType."""
    code_points = sorted(set(code_points))
    order = [".notdef"]
    cmap = {}
    outlines = {".notdef": True}
    metrics = {".notdef": (advance, 50)}
    if 0x20 in code_points:
        order.append("space")
        outlines["space"] = False
        metrics["space"] = (SPACE_ADVANCE, 0)
        cmap[0x20] = "space"
    for c in code_points:
        if c == 0x20:
            continue
        name = f"u{c:04X}" if own_glyphs else "box"
        if name not in outlines:
            order.append(name)
            outlines[name] = True
            metrics[name] = (advance, 50)
        cmap[c] = name

    builder = FontBuilder(units_per_em, isTTF=not cff)
    builder.setupGlyphOrder(order)
    builder.setupCharacterMap(cmap)
    style = {(False, False): "Regular", (True, False): "Bold", (False, True): "Italic", (True, True): "Bold Italic"}
    names = {"familyName": family, "styleName": style[(bold, italic)]}
    if ps_name is not None:
        names["psName"] = ps_name
    if cff:
        charstrings = {name: cff_charstring(metrics[name][0], outline) for name, outline in outlines.items()}
        builder.setupCFF(ps_name or family.replace(" ", ""), {"FullName": family}, charstrings, {})
    else:
        builder.setupGlyf({name: box() if outline else empty() for name, outline in outlines.items()})
    builder.setupHorizontalMetrics(metrics)
    builder.setupHorizontalHeader(ascent=800, descent=-200)
    builder.setupNameTable(names)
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
    build(out / "layout.ttf", "Qv Layout", [0x20, *ASCII_PRINTABLE], own_glyphs=True, ps_name="QvLayout-Regular")
    build(out / "han.ttf", "Qv Han", [0x20, 0x4F60, 0x597D], own_glyphs=True, ps_name="QvHan-Regular")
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
    # Embedding: many glyphs, 2048 units per em, CFF outlines, names that are no PDF names.
    build(out / "many_glyphs.ttf", "Many", range(0x4E00, 0x4E00 + 1000), own_glyphs=True)
    build(out / "em2048.ttf", "Em Big", letters, units_per_em=2048, advance=1229)
    build(out / "layout_cff.otf", "Cff Boxes", [0x20, *ASCII_PRINTABLE], own_glyphs=True, cff=True)
    build(out / "odd_name.ttf", "Odd", letters, ps_name="Odd#Name")
    # Right to left: Hebrew letters, each its own glyph.
    build(out / "hebrew.ttf", "Qv Hebrew", [0x20, *range(0x5D0, 0x5EB), *range(0x30, 0x3A)], own_glyphs=True)
    # Taken by content, not name: a collection of two faces and a bare CFF program.
    build(out / "coll_one.ttf", "Coll One", letters)
    build(out / "coll_two.otf", "Coll Two", letters, bold=True, cff=True)
    collection = TTCollection()
    collection.fonts = [TTFont(str(out / "coll_one.ttf")), TTFont(str(out / "coll_two.otf"))]
    collection.save(str(out / "collection.ttc"))
    cff = TTFont(str(out / "coll_two.otf"))
    with open(out / "bare.cff", "wb") as f:
        cff["CFF "].cff.compile(f, cff)
    # Kept apart (a scan does not recurse) so that the other scans stay small.
    if NOTO_CJK.exists():
        (out / "cjk").mkdir(exist_ok=True)
        TTCollection(str(NOTO_CJK)).fonts[NOTO_CJK_SC_FACE].save(str(out / "cjk" / "NotoSansCJKsc-Regular.otf"))
    (out / "fonts.stamp").write_text("made by make_test_fonts.py\n")


if __name__ == "__main__":
    main()
