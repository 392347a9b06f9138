"""Span colours against PDFium's rendering of the same glyph: cs and CS set the initial
colour of the space they select, tint transforms of every function type are evaluated and
Indexed colours come from the palette. Each case ends in an RGB or gray space, whose
colours both sides take as they are."""

from __future__ import annotations

import collections
import pathlib
import sys

import numpy
import pytest

import quorvex_core

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent))
from pdfgen import text_pages  # noqa: E402

RED_TO_BLUE = ("<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions ["
               "<< /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [1 0 0] /N 1 >> "
               "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>] >>")
SPOT = "[/Separation /Spot /DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [0.8 0.1 0.1] /N 1 >>]"
CALCULATOR = "[/Separation /Spot /DeviceRGB 20 0 R]"  # t -> 0.2t, 0.9t, 0.3
CYAN_MAGENTA = "[/DeviceN [/Cyan /Magenta] /DeviceRGB 21 0 R]"  # c, m -> 1-c, 1-m, 1
STITCHED = f"[/Separation /Spot /DeviceRGB {RED_TO_BLUE}]"
PALETTE = "[/Indexed /DeviceRGB 2 <FF0000 00A000 2040C0>]"
OBJECTS = {20: (b"{ dup 0.2 mul exch 0.9 mul 0.3 }", "/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1]"),
           21: (b"{ 1 exch sub exch 1 exch sub exch 1 }", "/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]")}

# (name, the space named /CS, the operators before the text, the operators PDFium paints for
# the reference). PDFium keeps the colour set before cs until sc sets one, so where cs alone
# sets the colour the reference gives the space's initial components explicitly.
CASES = [
    ("gray after red", "/DeviceGray", b"1 0 0 rg /CS cs", b"1 0 0 rg /CS cs 0 sc"),
    ("gray set after cs", "/DeviceGray", b"/CS cs 0.4 sc", None),
    ("cs of a Separation: tint 1", SPOT, b"0 0 1 rg /CS cs", b"/CS cs 1 scn"),
    ("Separation at a tint", SPOT, b"/CS cs 0.5 scn", None),
    ("cs of a calculator Separation", CALCULATOR, b"/CS cs", b"/CS cs 1 scn"),
    ("calculator Separation at a tint", CALCULATOR, b"/CS cs 0.6 scn", None),
    ("calculator DeviceN", CYAN_MAGENTA, b"/CS cs 0.6 0.3 scn", None),
    ("cs of a calculator DeviceN: tints 1", CYAN_MAGENTA, b"/CS cs", b"/CS cs 1 1 scn"),
    ("stitching, first function", STITCHED, b"/CS cs 0.25 scn", None),
    ("stitching, second function", STITCHED, b"/CS cs 0.75 scn", None),
    ("cs of an Indexed space: index 0", PALETTE, b"0 0 1 rg /CS cs", b"/CS cs 0 sc"),
    ("Indexed", PALETTE, b"/CS cs 1 sc", None),
    ("Indexed, the last index", PALETTE, b"/CS cs 2 sc", None),
]


def painted_colour(pixels: numpy.ndarray, bbox) -> tuple[int, int, int]:
    """The most common colour of the glyph's box that is not the white page."""
    x0, y0, x1, y1 = (int(round(v)) for v in bbox)
    region = pixels[y0:y1, x0:x1, :3].reshape(-1, 3)
    counts = collections.Counter(tuple(int(v) for v in p) for p in region if tuple(p) != (255, 255, 255))
    assert counts, "PDFium painted nothing in the glyph's box"
    return counts.most_common(1)[0][0]


def page(space: str, ops: bytes) -> quorvex_core.Document:
    pdf = text_pages([ops + b" BT /F1 72 Tf 100 600 Td (H) Tj ET"], resources=f"/ColorSpace << /CS {space} >>",
                     objects=OBJECTS)
    return quorvex_core.Document(pdf.build())


@pytest.mark.parametrize("space, ops, reference", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_span_colour_is_the_painted_colour(space, ops, reference):
    doc = page(space, ops)
    span = doc.get_rawdict(0)["blocks"][0]["lines"][0]["spans"][0]
    rendered = page(space, reference or ops).render_page(0, 1.0)
    pixels = numpy.frombuffer(rendered["samples"], numpy.uint8).reshape(rendered["height"], rendered["width"], 4)
    painted = painted_colour(pixels, span["chars"][0]["bbox"])
    ours = ((span["color"] >> 16) & 0xFF, (span["color"] >> 8) & 0xFF, span["color"] & 0xFF)
    assert all(abs(a - b) <= 1 for a, b in zip(ours, painted)), f"reported {ours}, painted {painted}"
