"""Writes tests/cpp/resources/font_fixtures.h: small font programs for the font tests.

- A TrueType subset of DejaVu Sans (Debian package fonts-dejavu-core, DejaVuSans.ttf)
  holding the glyphs of "ABC", with its advances and units per em.
- A bare CFF font (what a /FontFile3 /Subtype /Type1C stream holds) drawn here: glyphs A
  and B with known advances, A reaching from -210 to 760 units, hhea extents 800 and -200;
  and the OpenType font it comes from (/FontFile3 /Subtype /OpenType).
- A Type 1 font drawn here whose own encoding puts Arabic letters and the fi ligature, each
  of its own advance, at codes 65 to 67.
- A symbolic TrueType font drawn here whose only cmap is a (3,0) table mapping F061 and
  F062 to glyphs named alpha and beta.

Run with a Python that has fontTools (Debian's python3-fonttools):
    /usr/bin/python3 tools/gen_font_fixtures.py
"""

import io
import os
import pathlib

from fontTools import subset
from fontTools.fontBuilder import FontBuilder
from fontTools.misc import eexec
from fontTools.misc.psCharStrings import T1CharString
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont, newTable
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable

# Fixed font timestamps, so that the output changes only with its inputs.
os.environ["SOURCE_DATE_EPOCH"] = "0"
ROOT = pathlib.Path(__file__).resolve().parent.parent
DEJAVU = pathlib.Path("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")
OUTPUT = ROOT / "tests" / "cpp" / "resources" / "font_fixtures.h"


def dejavu_subset() -> tuple[bytes, dict]:
    font = TTFont(DEJAVU)
    options = subset.Options()
    options.hinting = False
    options.layout_features = []
    options.name_IDs = []
    options.notdef_outline = True
    subsetter = subset.Subsetter(options)
    subsetter.populate(text="ABC")
    subsetter.subset(font)
    out = io.BytesIO()
    font.save(out)
    cmap = font.getBestCmap()
    facts = {
        "units_per_em": font["head"].unitsPerEm,
        "num_glyphs": font["maxp"].numGlyphs,
        "advance_A": font["hmtx"][cmap[ord("A")]][0],
        "advance_B": font["hmtx"][cmap[ord("B")]][0],
        "glyph_A": font.getGlyphID(cmap[ord("A")]),
    }
    return out.getvalue(), facts


def rectangle(width: int, bottom: int, top: int):
    pen = T2CharStringPen(width, None)
    pen.moveTo((50, bottom))
    pen.lineTo((width - 50, bottom))
    pen.lineTo((width - 50, top))
    pen.lineTo((50, top))
    pen.closePath()
    return pen.getCharString()


def drawn_otf() -> tuple[bytes, bytes, dict]:
    glyphs = [".notdef", "A", "B"]
    advances = {".notdef": 500, "A": 722, "B": 611}
    fb = FontBuilder(1000, isTTF=False)
    fb.setupGlyphOrder(glyphs)
    fb.setupCharacterMap({ord("A"): "A", ord("B"): "B"})
    charstrings = {".notdef": rectangle(500, 0, 700), "A": rectangle(722, -210, 760), "B": rectangle(611, 0, 700)}
    fb.setupCFF("QvTestCFF", {"FullName": "QvTestCFF"}, charstrings, {})
    fb.setupHorizontalMetrics({g: (advances[g], 50) for g in glyphs})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "QvTestCFF", "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    out = io.BytesIO()
    fb.save(out)
    font = TTFont(io.BytesIO(out.getvalue()))
    facts = {"units_per_em": 1000, "advance_A": 722, "advance_B": 611, "top_A": 760, "bottom_A": -210}
    return out.getvalue(), font.reader["CFF "], facts


# Code: glyph name and advance.
TYPE1_GLYPHS = {65: ("alefarabic", 300), 66: ("beharabic", 500), 67: ("fi", 600)}


def type1_charstring(width: int) -> bytes:
    """A filled box, encrypted with lenIV 4 as a Type 1 CharStrings entry."""
    program = [0, width, "hsbw", 50, 0, "rmoveto", width - 100, "hlineto", 700, "vlineto",
               -(width - 100), "hlineto", "closepath", "endchar"]
    charstring = T1CharString(program=program)
    charstring.compile()
    return eexec.encrypt(b"\0\0\0\0" + charstring.bytecode, 4330)[0]


def drawn_type1() -> bytes:
    """A Type 1 program whose /Encoding array is its own: no StandardEncoding name in it."""
    encoding = "".join(f"dup {code} /{name} put\n" for code, (name, _) in TYPE1_GLYPHS.items())
    clear = ("%!PS-AdobeFont-1.0: QvTestType1 001.000\n"
             "11 dict begin\n/FontName /QvTestType1 def\n/FontType 1 def\n/PaintType 0 def\n"
             "/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n/FontBBox {0 0 600 700} readonly def\n"
             "/FontInfo 1 dict dup begin /FullName (QvTestType1) readonly def end readonly def\n"
             "/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n" + encoding +
             "readonly def\ncurrentdict end\ncurrentfile eexec\n").encode("ascii")
    glyphs = {".notdef": type1_charstring(500)}
    glyphs.update({name: type1_charstring(advance) for name, advance in TYPE1_GLYPHS.values()})
    private = (b"dup /Private 8 dict dup begin\n/RD {string currentfile exch readstring pop} executeonly def\n"
               b"/ND {noaccess def} executeonly def\n/NP {noaccess put} executeonly def\n"
               b"/lenIV 4 def\n/BlueValues [] def\n/MinFeature {16 16} def\n/password 5839 def\n"
               b"/Subrs 0 array ND\n"
               b"2 index /CharStrings " + str(len(glyphs)).encode() + b" dict dup begin\n")
    for name, data in glyphs.items():
        private += f"/{name} {len(data)} RD ".encode() + data + b" ND\n"
    private += b"end\nend\nreadonly put\nnoaccess put\ndup /FontName get exch definefont pop\n" \
               b"mark currentfile closefile\n"
    trailer = ("0" * 64 + "\n") * 8 + "cleartomark\n"
    return clear + eexec.encrypt(b"\0\0\0\0" + private, 55665)[0] + trailer.encode("ascii")


def symbol_ttf() -> bytes:
    """A TrueType font whose glyphs are found only through a (3,0) cmap at F061 and F062."""
    glyphs = [".notdef", "alpha", "beta"]
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(glyphs)
    fb.setupCharacterMap({})
    pen = TTGlyphPen(None)
    pen.moveTo((50, 0))
    pen.lineTo((450, 0))
    pen.lineTo((450, 500))
    pen.closePath()
    box = pen.glyph()
    fb.setupGlyf({name: box for name in glyphs})
    fb.setupHorizontalMetrics({".notdef": (500, 50), "alpha": (631, 50), "beta": (549, 50)})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "QvTestSymbol", "styleName": "Regular"})
    fb.setupOS2()
    fb.setupPost(keepGlyphNames=True)
    table = CmapSubtable.newSubtable(4)
    table.platformID, table.platEncID, table.language = 3, 0, 0
    table.cmap = {0xF061: "alpha", 0xF062: "beta"}
    cmap = newTable("cmap")
    cmap.tableVersion = 0
    cmap.tables = [table]
    fb.font["cmap"] = cmap
    out = io.BytesIO()
    fb.save(out)
    return out.getvalue()


def byte_array(name: str, data: bytes) -> str:
    lines = []
    for start in range(0, len(data), 16):
        lines.append("    " + ", ".join(f"0x{b:02x}" for b in data[start:start + 16]) + ",")
    return f"inline constexpr unsigned char {name}[{len(data)}] = {{\n" + "\n".join(lines) + "\n};\n"


def main() -> None:
    ttf, ttf_facts = dejavu_subset()
    otf, cff, cff_facts = drawn_otf()
    out = [
        "#pragma once",
        "// Generated by tools/gen_font_fixtures.py from DejaVuSans.ttf (fonts-dejavu-core) and",
        "// outline fonts drawn by the generator. Do not edit.",
        "",
        "namespace QvExtract::testing {",
        "",
        "// DejaVu Sans subset to the glyphs of \"ABC\".",
        byte_array("kDejaVuSubsetTtf", ttf),
    ]
    out += [f"inline constexpr int kDejaVu_{k} = {v};" for k, v in ttf_facts.items()]
    out += ["", "// A bare CFF font: glyphs A and B.", byte_array("kDrawnCff", cff)]
    out += [f"inline constexpr int kDrawnCff_{k} = {v};" for k, v in cff_facts.items()]
    out += ["", "// The OpenType font of that CFF.", byte_array("kDrawnOtf", otf)]
    out += ["", "// A Type 1 font: its own encoding puts alefarabic, beharabic and fi at 65 to 67.",
            byte_array("kCustomEncodingType1", drawn_type1())]
    out += [f"inline constexpr int kCustomEncodingType1_advance_{name} = {advance};"
            for name, advance in TYPE1_GLYPHS.values()]
    out += ["", "// A symbolic TrueType font: alpha and beta at F061 and F062 of a (3,0) cmap.",
            byte_array("kSymbolTtf", symbol_ttf())]
    out += ["", "}  // namespace QvExtract::testing", ""]
    OUTPUT.write_text("\n".join(out))


if __name__ == "__main__":
    main()
