"""redact_rects, redact_pages and redact_pages_bytes: the text under the zones is gone from
the page, from every revision of the file and from every extractor, and what stays keeps its
place. Every fixture's removed words occur nowhere else in its file."""

from __future__ import annotations

import concurrent.futures
import math
import re
import shutil
import pathlib
import subprocess
import sys
import zlib

import numpy
import pypdfium2
import pytest

import quorvex_core
from leak_check import check_redaction, pdftotext, qpdf_status, stream_datas, texts

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent))
from pdfgen import HELVETICA, PdfBuilder, inline_images_holding_ei, long_content_page, text_pages as build  # noqa: E402

FIXTURES = pathlib.Path(__file__).resolve().parent.parent / "fixtures" / "redaction"

def page_matrix(page: pypdfium2.PdfPage) -> tuple[float, ...]:
    """User space to the top-down page space of the page, as the engine builds it."""
    x0, y0, x1, y1 = page.get_bbox()  # the media box and the crop box intersected
    r = (round(page.get_rotation() / 90) * 90) % 360
    phi = -math.radians(r)
    a, b, c, d = math.cos(phi), -math.sin(phi), -math.sin(phi), -math.cos(phi)
    corners = [(x0, y0), (x1, y0), (x0, y1), (x1, y1)]
    e = -min(a * x + c * y for x, y in corners)
    f = -min(b * x + d * y for x, y in corners)
    return a, b, c, d, e, f


def to_top_down(m, box) -> list[float]:
    l, b_, r, t = box
    points = [(m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]) for x in (l, r) for y in (b_, t)]
    return [min(p[0] for p in points), min(p[1] for p in points), max(p[0] for p in points),
            max(p[1] for p in points)]


def word_zone(pdf: bytes, page: int, word: str, occurrence: int = 0) -> list[float]:
    """The top-down box of the ink of `word` on the page, as PDFium finds it."""
    document = pypdfium2.PdfDocument(pdf)
    try:
        p = document[page]
        textpage = p.get_textpage()
        text = textpage.get_text_range()
        at = -1
        for _ in range(occurrence + 1):
            at = text.index(word, at + 1)
        boxes = [textpage.get_charbox(i) for i in range(at, at + len(word))]
        box = (min(b[0] for b in boxes), min(b[1] for b in boxes), max(b[2] for b in boxes), max(b[3] for b in boxes))
        return to_top_down(page_matrix(p), box)
    finally:
        document.close()


def kept_chars(pdf: bytes, page: int) -> list[tuple[str, tuple[float, ...]]]:
    """The page's characters other than white space, with their boxes, as PDFium places them."""
    document = pypdfium2.PdfDocument(pdf)
    try:
        textpage = document[page].get_textpage()
        chars = []
        for i in range(textpage.count_chars()):
            ch = textpage.get_text_range(i, 1)
            if ch.strip():
                chars.append((ch, tuple(round(v, 2) for v in textpage.get_charbox(i))))
        return chars
    finally:
        document.close()


def assert_kept_in_place(before: bytes, after: bytes, page: int, removed: list[str]) -> None:
    """Every character that stays is where it was. A tenth of a point is allowed: PDFium
    advances some embedded Type 1 glyphs by their program's widths, not by /Widths, which
    the removed glyphs' displacement follows."""
    remaining = kept_chars(after, page)
    expected = kept_chars(before, page)
    text = "".join(ch for ch, _ in expected)
    drop = set()
    for word in removed:  # a word listed twice is dropped at its first two places
        start = text.index(word)
        while start in drop:
            start = text.index(word, start + 1)
        drop.update(range(start, start + len(word)))
    expected = [c for i, c in enumerate(expected) if i not in drop]
    assert [ch for ch, _ in remaining] == [ch for ch, _ in expected]
    for (ch, box), (_, want) in zip(remaining, expected):
        assert max(abs(a - b) for a, b in zip(box, want)) < 0.1, (ch, box, want)


def redact(pdf: bytes, zones: dict[int, list[list[float]]]) -> bytes:
    return quorvex_core.Document(pdf).redact_pages_bytes(zones)


# --- Text operators ------------------------------------------------------------------------

KEPT = ["Keep1", "Keep2"]
SPACING = [  # the content, its name, the words the readers read whole (at size 0 they read letters)
    (b"BT /F1 12 Tf 72 700 Td (Keep1 QUOKKA Keep2) Tj ET", "plain Tj", KEPT),
    (b"BT /F1 12 Tf 72 700 Td [(Keep1 Q) -60 (UOK) 40 (KA Keep2)] TJ ET", "kerning", KEPT),
    (b"BT /F1 12 Tf 80 Tz 1.5 Tc 72 700 Td (Keep1 QUOKKA Keep2) Tj ET", "Tz and Tc", KEPT),
    (b"BT /F1 12 Tf 7 Tw 72 700 Td (Keep1 QUOKKA Keep2) Tj ET", "Tw", KEPT),
    (b"BT /F1 12 Tf 3 Ts 72 700 Td (Keep1 QUOKKA Keep2) Tj ET", "rise", KEPT),
    (b"BT /F1 12 Tf 14 TL 72 714 Td (Keep1 QUOKKA Keep2) ' ET", "apostrophe", KEPT),
    (b"BT /F1 12 Tf 14 TL 72 714 Td 5 0.5 (Keep1 QUOKKA Keep2) \" ET", "quotation mark", KEPT),
    (b"q 0.9 0.2 -0.2 0.9 150 0 cm BT /F1 12 Tf 72 600 Td (Keep1 QUOKKA Keep2) Tj ET Q", "skewed", KEPT),
    # A TJ number is scaled by the font size: at size 0 it moves nothing.
    (b"BT /F1 0 Tf 5 Tc 72 700 Td (Keep1 QUOKKA Keep2) Tj ET", "size 0 with Tc", []),
    (b"BT /F1 0 Tf 3 Tc 4 Tw 72 700 Td (Keep1 QUOKKA Keep2) Tj ET", "size 0 with Tc and Tw", []),
]


@pytest.mark.parametrize("content,kept", [(c, k) for c, _, k in SPACING], ids=[n for _, n, _ in SPACING])
def test_word_removed_and_the_rest_in_place(content, kept):
    source = build([content]).build()
    out = redact(source, {0: [word_zone(source, 0, "QUOKKA")]})
    check_redaction(out, 0, ["QUOKKA"], kept, [b"QUOKKA", b"UOK"], source)
    assert_kept_in_place(source, out, 0, ["QUOKKA"])


def test_rotated_page():
    source = build([b"BT /F1 12 Tf 72 700 Td (Keep1 QUOKKA Keep2) Tj ET"], rotate=90).build()
    zone = word_zone(source, 0, "QUOKKA")
    assert zone[2] - zone[0] < zone[3] - zone[1]  # turned: the word runs down the top-down page
    out = redact(source, {0: [zone]})
    check_redaction(out, 0, ["QUOKKA"], ["Keep1", "Keep2"], [b"QUOKKA"], source)
    assert_kept_in_place(source, out, 0, ["QUOKKA"])


def test_flate_content_and_many_pages():
    pages = [b"BT /F1 12 Tf 72 700 Td (Keep%d WOMBAT%d Last%d) Tj ET" % (i, i, i) for i in range(6)]
    source = build(pages, compress=True).build()
    zones = {i: [word_zone(source, i, f"WOMBAT{i}")] for i in range(0, 6, 2)}
    out = redact(source, zones)
    for i in range(6):
        if i % 2 == 0:
            check_redaction(out, i, [f"WOMBAT{i}"], [f"Keep{i}", f"Last{i}"], [f"WOMBAT{i}".encode()], source)
        else:
            assert f"WOMBAT{i}" in pypdfium2.PdfDocument(out)[i].get_textpage().get_text_range()


# --- Where readers disagree ----------------------------------------------------------------------

# Shapes on which readers once disagreed about where, or whether, SECRET is drawn: after the
# redaction of its place (100, 400) in every reading, no extractor may find it, and KEEP must
# stay. The text engine alone is not enough: it leaves out text shown outside a text object.
DISAGREEMENTS = [
    (b"BT /F1 12 Tf 100 700 Td (KEEP) Tj 0 -300 Td\0 (SECRET) Tj ET", "NUL after an operator"),
    (b"BT /F1 12 Tf 100 700 Td (KEEP) Tj ET BT\0/F1 12 Tf 100 400 Td (SECRET) Tj ET", "NUL after BT"),
    (b"BT /F1 12 Tf 100 700 Td (KEEP) Tj ET /F1 12 Tf 1 0 0 1 100 400 Tm (SECRET) Tj", "no BT"),
    (b"BT /F1 12 Tf 100 700 Td (KEEP) Tj ET q BT Q 1 0 0 1 100 400 Tm (SECRET) Tj", "after q BT Q"),
    # PDFium restores the text matrix at Q (SECRET follows KEEP), poppler does not.
    (b"BT /F1 12 Tf 100 700 Td (KEEP) Tj q 0 -300 Td Q (SECRET) Tj ET", "Td undone by Q in one reader"),
    (b"BI /W 4 /H 1 /BPC 8 /CS /G ID abcdEI BT /F1 12 Tf 100 700 Td (KEEP) Tj 0 -300 Td (SECRET) Tj ET",
     "image data running into EI"),
    (b"BI /W 4 /H 1 /BPC 8 /CS /G ID abcd EI BT /F1 12 Tf 100 700 Td (KEEP) Tj 0 -300 Td (SECRET) Tj ET",
     "BT written after EI"),
]
SECRET_ZONE = [95, 380, 200, 398]


@pytest.mark.parametrize("content", [c for c, _ in DISAGREEMENTS], ids=[n for _, n in DISAGREEMENTS])
def test_removed_in_every_reading(content):
    source = build([content]).build()
    assert any("SECRET" in text for text in texts(source, 0).values())
    out = redact(source, {0: [SECRET_ZONE]})
    check_redaction(out, 0, ["SECRET"], ["KEEP"], [b"SECRET"], source)


INLINE_IMAGES = inline_images_holding_ei()


@pytest.mark.parametrize("image", INLINE_IMAGES.values(), ids=INLINE_IMAGES.keys())
def test_inline_image_copied_through(image):
    content = b"BT /F1 12 Tf 100 700 Td (KEEP) Tj ET q " + image + b" Q BT /F1 12 Tf 100 400 Td (SECRET) Tj ET"
    source = build([content]).build()
    out = redact(source, {0: [SECRET_ZONE]})
    # qpdf warns about the ASCII85 images of the source as much as of the output.
    check_redaction(out, 0, ["SECRET"], ["KEEP"], [b"SECRET"], source)
    assert any(image in data for data in stream_datas(out))
    assert not any("FAKE" in text for text in texts(out, 0, pymupdf=True).values())


def test_saved_states_past_the_cap_refused_near_a_zone():
    # Past 1024 nested q, the cm outlives its Q here and not in readers without that cap.
    past = b"q " * 1100 + b"1 0 0 1 0 -300 cm Q BT /F1 12 Tf 100 700 Td (SECRET) Tj ET" + b" Q" * 1099
    source = build([past]).build()
    with pytest.raises(RuntimeError, match=r"^page_index 0: the page nests more than 1024 saved graphics states, "
                                           r"past which readers may draw its text under a redaction zone$"):
        redact(source, {0: [SECRET_ZONE]})
    assert redact(source, {0: []})
    # Text drawn before the first Q past the cap stands where every reader draws it.
    inside = b"q " * 1100 + b"BT /F1 12 Tf 100 400 Td (SECRET) Tj ET" + b" Q" * 1100
    source = build([b"BT /F1 12 Tf 100 700 Td (KEEP) Tj ET " + inside]).build()
    check_redaction(redact(source, {0: [SECRET_ZONE]}), 0, ["SECRET"], ["KEEP"], [b"SECRET"], source)


# --- Forms ------------------------------------------------------------------------------------

def form_object(content: bytes) -> bytes:
    """A compressed form XObject showing `content` with F1, its box 200 by 25 from (0, -5)."""
    data = zlib.compress(content)
    return (b"<< /Type /XObject /Subtype /Form /BBox [0 -5 200 20] /Resources << /Font << /F1 3 0 R >> >> "
            b"/Filter /FlateDecode /Length %d >>\nstream\n" % len(data)) + data + b"\nendstream"


def check_own_copy(source: bytes, out: bytes, pages: dict, unchanged: tuple = (), wiped: tuple = ()) -> None:
    """`pages`: page index to (words gone, words kept) in every reader, None for a page that
    reads as it did; `unchanged`: the objects the update leaves as they were, byte for byte
    where they stood; `wiped`: those no page draws any more, whose data the wipe blanked."""
    for page, words in pages.items():
        found = texts(out, page, pymupdf=True)
        if words is None:
            assert found == texts(source, page, pymupdf=True)
            continue
        for name, text in found.items():
            assert not [word for word in words[0] if word in text], f"{name} still extracts {words[0]}: {text!r}"
            assert all(word in text for word in words[1]), f"{name} lost one of {words[1]}: {text!r}"
    for num in unchanged + wiped:
        assert not re.search(rb"(?<![0-9])%d 0 obj" % num, out[len(source):])
        whole = re.search(rb"(?<![0-9])%d 0 obj(.*?)endobj" % num, source, re.S)
        if num in wiped:
            data = re.search(rb"stream\r?\n(.*)endstream", whole.group(1), re.S)
            assert out[whole.start(1) + data.start(1):whole.start(1) + data.end(1)].strip() == b""
        else:
            assert out[whole.start():whole.end()] == whole.group(0)
    if shutil.which("qpdf"):
        assert qpdf_status(out) == 0


def test_form_drawn_twice_and_shared_by_pages():
    # The form shows "AXOLOTL EMU IBIS"; page 0 draws it at y 700 and y 600.
    form = form_object(b"BT /F1 12 Tf 0 0 Td (AXOLOTL EMU IBIS) Tj ET")
    pages = [b"q 1 0 0 1 72 700 cm /Fm Do Q q 1 0 0 1 72 600 cm /Fm Do Q BT /F1 12 Tf 300 300 Td (Page0) Tj ET",
             b"BT /F1 12 Tf 300 300 Td (Page1) Tj ET"]
    source = build(pages, objects={50: form}, resources="/XObject << /Fm 50 0 R >>").build()
    # Page 0 clears AXOLOTL in its first placement and EMU in its second.
    zones = {0: [word_zone(source, 0, "AXOLOTL", 0), word_zone(source, 0, "EMU", 1)]}
    out = redact(source, zones)
    check_redaction(out, 0, ["AXOLOTL", "EMU"], ["Page0", "IBIS"], [b"AXOLOTL"], source)
    # A page that draws it too, at y 500, keeps it as it was: page 0 draws its own copy.
    pages[1] = b"q 1 0 0 1 72 500 cm /Fm Do Q " + pages[1]
    source = build(pages, objects={50: form}, resources="/XObject << /Fm 50 0 R >>").build()
    check_own_copy(source, redact(source, zones), {0: (["AXOLOTL", "EMU"], ["Page0", "IBIS"]), 1: None}, (50,))
    # Each page its own copy; the form, which no page draws any more, is wiped.
    out = redact(source, {**zones, 1: [word_zone(source, 1, "IBIS")]})
    check_own_copy(source, out, {0: (["AXOLOTL", "EMU"], ["Page0", "IBIS"]), 1: (["IBIS"], ["AXOLOTL", "Page1"])},
                   wiped=(50,))
    # Where the form loses nothing, both pages keep it as it is.
    out = redact(source, {0: [word_zone(source, 0, "Page0")], 1: []})
    check_redaction(out, 1, ["Page0"], ["AXOLOTL", "EMU", "IBIS", "Page1"], [], source)


# Where both pages' resources stand: one object they share, one the page tree hands down, or
# an /XObject dictionary of its own. None of them may change, as page 1 reads them too.
SHARED_RESOURCES = [
    ("one object", {1: "<< /Type /Catalog /Pages 2 0 R >>", 60: "<< /Font << /F1 3 0 R >> /XObject << /Fm 50 0 R >> >>"},
     "/Resources 60 0 R", (60,)),
    ("inherited", {1: "<< /Type /Catalog /Pages 2 0 R >>"}, "", ()),
    ("an /XObject object", {1: "<< /Type /Catalog /Pages 2 0 R >>", 61: "<< /Fm 50 0 R >>"},
     "/Resources << /Font << /F1 3 0 R >> /XObject 61 0 R >>", (61,)),
]


@pytest.mark.parametrize("objects,page_resources,unchanged", [row[1:] for row in SHARED_RESOURCES],
                         ids=[row[0] for row in SHARED_RESOURCES])
def test_shared_form_named_by_shared_resources(objects, page_resources, unchanged):
    form = form_object(b"BT /F1 12 Tf 0 0 Td (AXOLOTL EMU IBIS) Tj ET")
    pdf = build([b"q 1 0 0 1 72 700 cm /Fm Do Q", b"q 1 0 0 1 72 500 cm /Fm Do Q"], objects={50: form, **objects})
    inherited = "" if page_resources else " /Resources << /Font << /F1 3 0 R >> /XObject << /Fm 50 0 R >> >>"
    pdf.obj(2, f"<< /Type /Pages /Kids [10 0 R 12 0 R] /Count 2{inherited} >>")
    for page in (10, 12):
        pdf.obj(page, f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] {page_resources} /Contents {page + 1} 0 R >>")
    source = pdf.build()
    out = redact(source, {0: [word_zone(source, 0, "EMU")]})
    check_own_copy(source, out, {0: (["EMU"], ["AXOLOTL", "IBIS"]), 1: None}, (50, 2) + unchanged)


# A form starts with the text state of the stream that draws it. The page sets a value and
# draws a form that shows a line without setting it; PDFium hands a form no rise, scaling or
# leading, poppler and MuPDF do (the engine reads as they do, and redacts where either draws).

def drawn_form(content: bytes, resources: str = "/Font << /F1 3 0 R >>") -> bytes:
    return (b"<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << %s >> /Length %d >>\nstream\n"
            % (resources.encode(), len(content))) + content + b"\nendstream"


def test_shared_form_named_by_a_compressed_form_the_other_page_draws():
    # Page 0 draws form 50 and names /Outer, a compressed form whose resources name form 50
    # too, which page 1 draws: page 0's resources name copies of both, /Outer's data as
    # stored, its filter kept.
    inner = zlib.compress(b"q 1 0 0 1 72 600 cm /Fm Do Q")
    outer = (b"<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /XObject << /Fm 50 0 R >> >> "
             b"/Filter /FlateDecode /Length %d >>\nstream\n%s\nendstream" % (len(inner), inner))
    form = form_object(b"BT /F1 12 Tf 0 0 Td (AXOLOTL EMU IBIS) Tj ET")
    source = build([b"q 1 0 0 1 72 600 cm /Fm Do Q", b"/Outer Do"], objects={50: form, 51: outer},
                   resources="/XObject << /Fm 50 0 R /Outer 51 0 R >>").build()
    out = redact(source, {0: [word_zone(source, 0, "EMU")]})
    check_own_copy(source, out, {0: (["EMU"], ["AXOLOTL", "IBIS"]), 1: None}, (50, 51))
    assert re.search(rb"/Filter /FlateDecode\s*/Length %d >>\nstream\n%s" % (len(inner), re.escape(inner)),
                     out[len(source):])


# Where the page's own copy cannot be named faithfully, the form stays refused: an /XObject
# entry that is no reference, or a form without resources of its own on the way (readers
# look its names up in the page's or in the drawing form's).
UNCOPYABLE = [
    ("an entry that is no reference", "/XObject << /Fm 50 0 R /Odd 7 >>", b"q 1 0 0 1 72 700 cm /Fm Do Q", {}),
    ("a nested form without resources", "/XObject << /Fm 50 0 R /Outer 51 0 R >>", b"/Outer Do",
     {51: drawn_form(b"/Mid Do", "/XObject << /Mid 52 0 R /Fm 50 0 R >>"),
      52: b"<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] /Length 29 >>\nstream\n"
          b"q 1 0 0 1 72 700 cm /Fm Do Q\nendstream"}),
]


@pytest.mark.parametrize("resources,content,objects", [row[1:] for row in UNCOPYABLE], ids=[row[0] for row in UNCOPYABLE])
def test_shared_form_whose_copy_cannot_be_named(resources, content, objects):
    form = form_object(b"BT /F1 12 Tf 0 0 Td (AXOLOTL EMU IBIS) Tj ET")
    source = build([content, b"q 1 0 0 1 72 500 cm /Fm Do Q"], objects={50: form, **objects},
                   resources=resources).build()
    with pytest.raises(RuntimeError, match="^page_index 0: form \\(object 50\\) loses text under a redaction zone "
                                           "but is also drawn by page_index 1, which would lose it too; "):
        redact(source, {0: [word_zone(source, 0, "EMU")]})


FORM_LINE = drawn_form(b"BT 72 700 Td (Keep1 QUOKKA Keep2) Tj ET")
NESTING_FORM = drawn_form(b"/Fm1 Do", "/XObject << /Fm1 51 0 R >>")
INHERITED = [  # name, the page's content, the forms, the reader whose boxes extraction matches, words kept
    ("Tw", b"/F1 12 Tf 30 Tw /Fm0 Do", {50: FORM_LINE}, "pdfium", KEPT),
    ("Tc", b"/F1 12 Tf 40 Tc /Fm0 Do", {50: FORM_LINE}, "pdfium", ["Keep1"]),  # Keep2 runs off the page
    ("Tf", b"/F1 30 Tf /Fm0 Do", {50: FORM_LINE}, "pdfium", KEPT),
    ("Tf by a name the form's resources lack", b"/F1 30 Tf /Fm0 Do",
     {50: drawn_form(b"BT 72 700 Td (Keep1 QUOKKA Keep2) Tj ET", "")}, "pdfium", KEPT),
    ("Ts", b"/F1 12 Tf 20 Ts /Fm0 Do", {50: FORM_LINE}, "pymupdf", KEPT),
    # Where one reading draws QUOKKA, the other draws Keep1 or Keep2.
    ("Tz", b"/F1 12 Tf 50 Tz /Fm0 Do", {50: FORM_LINE}, "pymupdf", []),
    # PDFium draws the two lines over each other.
    ("TL with T* in the form", b"/F1 12 Tf 40 TL /Fm0 Do",
     {50: drawn_form(b"BT 72 700 Td (Keep0) Tj T* (Keep1 QUOKKA Keep2) Tj ET")}, "pymupdf", ["Keep2"]),
    ("Tr 3", b"/F1 12 Tf 3 Tr /Fm0 Do", {50: FORM_LINE}, "pdfium", KEPT),
    ("nested two levels down", b"/F1 12 Tf 30 Tw 5 Tc /Fm0 Do", {50: NESTING_FORM, 51: FORM_LINE}, "pdfium", KEPT),
]


def pymupdf_word_zone(pdf: bytes, word: str) -> list[float]:
    """The top-down box of `word`'s characters on page 0 as PyMuPDF finds them."""
    import pymupdf  # a test oracle only
    with pymupdf.open(stream=pdf) as doc:
        chars = [c for b in doc[0].get_text("rawdict")["blocks"] for line in b.get("lines", [])
                 for span in line["spans"] for c in span["chars"] if c["c"].strip()]
    return letters_box(chars, word, lambda c: (c["c"], c["bbox"]))


def engine_word_box(pdf: bytes, word: str) -> list[float]:
    chars = [c for b in quorvex_core.Document(pdf).get_rawdict(0)["blocks"] for line in b["lines"]
             for span in line["spans"] for c in span["chars"] if c["c"].strip()]
    return letters_box(chars, word, lambda c: (c["c"], c["bbox"]))


def letters_box(chars, word, read) -> list[float]:
    """The box of the first run of `chars` (white space left out) that spells `word`."""
    letters = [read(c) for c in chars]
    at = "".join(ch for ch, _ in letters).index(word)
    boxes = [box for _, box in letters[at:at + len(word)]]
    return [min(b[0] for b in boxes), min(b[1] for b in boxes), max(b[2] for b in boxes), max(b[3] for b in boxes)]


def overlap(a: list[float], b: list[float]) -> float:
    """The area two boxes share, as a part of the smaller one's."""
    w = min(a[2], b[2]) - max(a[0], b[0])
    h = min(a[3], b[3]) - max(a[1], b[1])
    smaller = min((a[2] - a[0]) * (a[3] - a[1]), (b[2] - b[0]) * (b[3] - b[1]))
    return max(w, 0) * max(h, 0) / smaller


def letters_read(pdf: bytes) -> dict[str, str]:
    """Page 0's text as every reader reads it, white space left out."""
    return {name: re.sub(r"\s+", "", text) for name, text in texts(pdf, 0, pymupdf=True).items()}


@pytest.mark.parametrize("content,objects,reference,kept", [row[1:] for row in INHERITED],
                         ids=[row[0] for row in INHERITED])
def test_forms_take_the_drawing_streams_text_state(content, objects, reference, kept):
    source = build([content], objects=objects, resources="/XObject << /Fm0 50 0 R >>").build()
    zones = {"pdfium": word_zone(source, 0, "QUOKKA"), "pymupdf": pymupdf_word_zone(source, "QUOKKA")}
    assert overlap(engine_word_box(source, "QUOKKA"), zones[reference]) > 0.8
    assert all("QUOKKA" in text for text in letters_read(source).values())
    # Wherever a reader draws the word, a zone there takes it from every reader.
    for zone in zones.values():
        out = redact(source, {0: [zone]})
        check_redaction(out, 0, ["QUOKKA"], [], [b"QUOKKA", b"UOK"], source)
        read = letters_read(out)
        assert not any("QUOKKA" in text for text in read.values()), read
        assert all(word in text for word in kept for text in read.values()), read


def test_form_drawn_with_two_text_states():
    # The form's line at y 700 with Tw 0, and 100 lower with Tw 30.
    page = b"q /F1 12 Tf 0 Tw /Fm0 Do Q q 1 0 0 1 0 -100 cm /F1 12 Tf 30 Tw /Fm0 Do Q"
    source = build([page], objects={50: FORM_LINE}, resources="/XObject << /Fm0 50 0 R >>").build()
    # Glyphs that take no word spacing go from both drawings (Q and A with them, their ink
    # reaching into the zone), the rest staying in place.
    out = redact(source, {0: [word_zone(source, 0, "UOKK", 1)]})
    check_redaction(out, 0, ["QUOKKA"], KEPT, [b"QUOKKA"], source)
    assert_kept_in_place(source, out, 0, ["QUOKKA", "QUOKKA"])
    # A word space made up for one drawing would be wrong for the other.
    with pytest.raises(RuntimeError, match=r"^page_index 0: form /Fm0 \(object 50\) lies within reach of a redaction "
                                           r"zone but is drawn with different text states, under which the glyphs it "
                                           r"keeps would move$"):
        redact(source, {0: [word_zone(source, 0, "1 QUOKKA", 0)]})


def test_unreadable_form_under_a_zone_is_refused(tmp_path):
    form = (b"<< /Type /XObject /Subtype /Form /BBox [0 -5 200 20] /Resources << /Font << /F1 3 0 R >> >> "
            b"/Filter /FlateDecode /Length 9 >>\nstream\nnot flate\nendstream")
    source = build([b"q 1 0 0 1 72 700 cm /Fm Do Q BT /F1 12 Tf 72 400 Td (Page0) Tj ET"], objects={50: form},
                   resources="/XObject << /Fm 50 0 R >>").build()
    with pytest.raises(RuntimeError, match=r"^page_index 0: form /Fm \(object 50\) lies within reach of a "
                                           r"redaction zone but its stream cannot be decoded$"):
        redact(source, {0: [[72, 80, 100, 100]]})
    # Far from the zone, the form stays as it is.
    out = redact(source, {0: [[0, 380, 30, 400]]})
    assert b"not flate" in out


IMAGE = (b"<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 "
         b"/Length 1 >>\nstream\n\x00\nendstream")


def form_naming_its_image_like_itself(draws: int) -> bytes:
    """The page names form 50 /Im1; the form's own resources give /Im1 to image 51, which it
    draws `draws` times in a row of black squares under its text. The page shows a line of
    its own."""
    images = b"".join(b"q 4 0 0 4 %d -20 cm /Im1 Do Q " % (5 * i) for i in range(draws))
    data = b"BT /F1 12 Tf 0 0 Td (Keep3 SECRET Keep4) Tj ET " + images
    form = (b"<< /Type /XObject /Subtype /Form /BBox [0 -25 330 20] /Resources << /Font << /F1 3 0 R >> "
            b"/XObject << /Im1 51 0 R >> >> /Length %d >>\nstream\n" % len(data)) + data + b"\nendstream"
    content = b"q 1 0 0 1 72 700 cm /Im1 Do Q BT /F1 12 Tf 72 400 Td (Keep1 PAGEWORD Keep2) Tj ET"
    return build([content], objects={50: form, 51: IMAGE}, resources="/XObject << /Im1 50 0 R >>").build()


def zones_of(source: bytes, words: list[str]) -> dict[int, list[list[float]]]:
    return {0: [word_zone(source, 0, word) for word in words]}


def assert_same_pixels_outside(before: bytes, after: bytes, zones: list[list[float]], page: int = 0) -> None:
    old, new = pixels(before, page), pixels(after, page)
    outside = numpy.ones(old.shape[:2], dtype=bool)
    for x0, y0, x1, y1 in zones:
        outside[max(0, int(y0) - 3):int(math.ceil(y1)) + 3, max(0, int(x0) - 3):int(math.ceil(x1)) + 3] = False
    assert (old[outside] == new[outside]).all()


@pytest.mark.parametrize("words,removed,kept", [
    ([], [], ["Keep1", "PAGEWORD", "Keep2", "Keep3", "SECRET", "Keep4"]),
    (["PAGEWORD"], ["PAGEWORD"], ["Keep1", "Keep2", "Keep3", "SECRET", "Keep4"]),
    (["SECRET"], ["SECRET"], ["Keep1", "PAGEWORD", "Keep2", "Keep3", "Keep4"]),
], ids=["no zone", "zone on the page's text", "zone on the form's text"])
def test_form_names_looked_up_in_its_own_resources(words, removed, kept):
    # Inside the form, /Im1 is its image: read as the page's /Im1, the form drew itself 32 deep.
    source = form_naming_its_image_like_itself(64)
    zones = zones_of(source, words)
    out = redact(source, zones)
    check_redaction(out, 0, removed, kept, [w.encode() for w in removed], source)
    assert_same_pixels_outside(source, out, zones[0])
    # The form is written again only where it loses text.
    assert out[len(source):].count(b"/Im1 Do") == (65 if "SECRET" in removed else 1)


# --- Fonts a graphics state selects --------------------------------------------------------------

COURIER = ("<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding "
           "/FirstChar 32 /LastChar 126 /Widths [" + " ".join(["600"] * 95) + "] >>")
NARROW = ("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding "
          "/FirstChar 32 /LastChar 126 /Widths [" + " ".join(["10"] * 95) + "] >>")
STATE_LINE = b"BT /F1 12 Tf /GS0 gs 72 700 Td (AAAAAAAAAA SECRET) Tj ET"


def state_font_page(content: bytes, size: str = "12", forms: dict | None = None) -> bytes:
    """F1 is 10 units wide; /GS0 selects Courier (object 21) at `size`."""
    objects = {3: NARROW, 20: f"<< /Type /ExtGState /Font [21 0 R {size}] >>", 21: COURIER, **(forms or {})}
    xobjects = " /XObject << /Fm0 50 0 R >>" if forms else ""
    return build([content], objects=objects, resources="/ExtGState << /GS0 20 0 R >>" + xobjects).build()


STATE_FONT_PAGES = {
    "page": state_font_page(STATE_LINE),
    "form": state_font_page(b"/Fm0 Do", forms={50: drawn_form(STATE_LINE, "")}),
    "form with its own resources": state_font_page(b"/Fm0 Do", forms={50: drawn_form(
        STATE_LINE, "/Font << /F1 3 0 R >> /ExtGState << /GS0 << /Font [21 0 R 12] >> >>")}),
}


@pytest.mark.parametrize("source", STATE_FONT_PAGES.values(), ids=STATE_FONT_PAGES.keys())
def test_font_selected_by_a_graphics_state(source):
    # Courier 12 from x 72: SECRET runs from 72 + 11 * 7.2 to 194.4.
    box = engine_word_box(source, "SECRET")
    assert box[0] == pytest.approx(151.2, abs=0.01) and box[2] == pytest.approx(194.4, abs=0.01)
    assert overlap(box, pymupdf_word_zone(source, "SECRET")) > 0.8
    out = redact(source, {0: [box]})
    check_redaction(out, 0, ["SECRET"], ["AAAAAAAAAA"], [b"SECRET"], source)
    assert not any("SECRET" in text for text in texts(out, 0, pymupdf=True).values())
    assert_kept_in_place(source, out, 0, ["SECRET"])


def test_graphics_state_font_at_size_0_refused():
    # A TJ number moves nothing at size 0, and the font has no name to select it at size 1 by.
    source = state_font_page(b"BT /F1 12 Tf /GS0 gs 6 Tc 72 700 Td (AAAAAAAAAA SECRET) Tj ET", size="0")
    with pytest.raises(RuntimeError, match=r"^page_index 0: text at a font size too small to make up the advance of "
                                           r"removed glyphs, in a font selected outside its stream or by a graphics "
                                           r"state, lies within reach of a redaction zone$"):
        redact(source, {0: [[72 + 11 * 6 - 1, 85, 72 + 17 * 6, 100]]})


# --- Numbers readers read differently ---------------------------------------------------------------

# PDFium and MuPDF read --72 as -72, poppler and the engine as two numbers; 72.5.5, 0-72 and
# 1e-5 split differently again. Where such a number places text, no rewrite holds for all.
DISPUTED = [
    (b"BT /F1 12 Tf --72 700 Td (KEEP SECRET) Tj ET", "--72", "Td"),
    (b"BT /F1 12 Tf +-72 700 Td (KEEP SECRET) Tj ET", "+-72", "Td"),
    (b"BT /F1 12 Tf 0-72 700 Td (KEEP SECRET) Tj ET", "0-72", "Td"),
    (b"BT /F1 12 Tf -0-72 700 Td (KEEP SECRET) Tj ET", "-0-72", "Td"),
    (b"BT /F1 12 Tf 72 700 Td [(KEEP) 72.5.5 (SECRET)] TJ ET", "72.5.5", "TJ"),
    (b"BT /F1 1e-5 Tf 72 700 Td (KEEP SECRET) Tj ET", "1e-5", "e-5"),
    (b"1 0 0 1 0-5 0 cm BT /F1 12 Tf 72 700 Td (KEEP SECRET) Tj ET", "0-5", "cm"),
    (b"BT /F1 12 Tf 72 700 Td 5 5 5.5.5 re (KEEP SECRET) Tj ET", "5.5.5", "re"),
]


@pytest.mark.parametrize("content,token,operator", DISPUTED, ids=[t for _, t, _ in DISPUTED])
def test_disputed_number_placing_text_refused(content, token, operator):
    source = build([content]).build()
    message = (f"page_index 0: the number \"{token}\" of the operator {operator} places text on a page with a "
               f"redaction zone, and readers read it differently")
    with pytest.raises(RuntimeError, match="^" + re.escape(message) + "$"):
        redact(source, {0: [[0, 0, 612, 792]]})
    assert redact(source, {0: []})  # no zone, nothing to decide


def test_disputed_number_away_from_text_kept():
    content = b"72-5 600 m 100 600 l S BT /F1 12 Tf 72 700 Td (KEEP SECRET) Tj ET"
    source = build([content]).build()
    out = redact(source, {0: [word_zone(source, 0, "SECRET")]})
    check_redaction(out, 0, ["SECRET"], ["KEEP"], [b"SECRET"], source)


# --- Operations that lose nothing -----------------------------------------------------------------

# Its data holds bytes ASCIIHex cannot decode: the engine ends it at the first EI, and reads
# ff00, a stray > and EI as operations, which stand as written.
AHX_IMAGE = b"BI /W 2 /H 1 /BPC 8 /CS /G /F /AHx ID 00ff EI ff00> EI"
AHX_WRITTEN = b"BI /W 2 /H 1 /BPC 8 /CS /G /F /AHx ID 00ff EI\nff00\n> EI\n"


def test_operations_that_lose_nothing_kept_byte_for_byte():
    # Without a zone, malformed numbers stand as every reader read them before.
    disputed = b"BT /F1 12 Tf 72 700 Td 72-5 -30 Td 72.5.5 Tc /F1 1e-5 Tf (Keep1) Tj ET "
    shown = b"BT /F1 12 Tf 72 600 Td [(Keep2) true /N [1 (x)] -250 (Keep3)] TJ ET "
    source = build([disputed + shown + AHX_IMAGE]).build()
    written = redact(source, {0: []})[len(source):]
    array = b"[(Keep2) true /N [1 (x)] -250 (Keep3)] TJ"
    for token in (b"72-5 -30 Td", b"72.5.5 Tc", b"/F1 1e-5", b"(Keep1) Tj", array, AHX_WRITTEN):
        assert token in written, token
    # A zone elsewhere changes only the operation that loses glyphs.
    source = build([shown + AHX_IMAGE + b" BT /F1 12 Tf 72 400 Td (Keep4 SECRET) Tj ET"]).build()
    out = redact(source, {0: [word_zone(source, 0, "SECRET")]})
    # PDFium and MuPDF drop the array that holds true; poppler and the engine show it.
    check_redaction(out, 0, ["SECRET"], ["Keep4"], [b"SECRET"], source)
    assert array in out[len(source):] and AHX_WRITTEN in out[len(source):]


# --- A content stream that is also a form ----------------------------------------------------------

def content_drawn_as_form() -> bytes:
    """Page 0's content stream 11 is a form that page 1 draws 300 lower, under a line of its own."""
    pdf = build([SECRET_LINE, b"q 1 0 0 1 0 -300 cm /Fm Do Q BT /F1 12 Tf 72 600 Td (Page1 Own) Tj ET"])
    pdf.stream(11, SECRET_LINE, "/Type /XObject /Subtype /Form /BBox [0 0 612 792] "
                                "/Resources << /Font << /F1 3 0 R >> >>")
    pdf.obj(12, PAGE_DICT.format("/XObject << /Fm 11 0 R >>", 13))
    return pdf.build()


@pytest.mark.parametrize("zones,pages,unchanged,wiped", [
    ({0: [(0, "SECRET")]}, {0: (["SECRET"], KEPT), 1: None}, (11,), ()),
    ({1: [(1, "SECRET")]}, {1: (["SECRET"], ["Keep1", "Keep2", "Page1"]), 0: None}, (11,), ()),
    ({0: [(0, "SECRET")], 1: []}, {0: (["SECRET"], KEPT), 1: None}, (11,), ()),
    ({0: [(0, "SECRET")], 1: [(1, "Keep2")]}, {0: (["SECRET"], KEPT), 1: (["Keep2"], ["Keep1", "SECRET"])}, (),
     (11,)),
    ({0: [], 1: [(1, "Own")]}, {1: (["Own"], ["Keep1", "SECRET", "Keep2", "Page1"]), 0: None}, (11,), ()),
], ids=["page's own zone", "zone where the other page draws it", "other page without zones", "both pages",
        "zones away from the stream's text"])
def test_content_stream_that_is_also_a_form(zones, pages, unchanged, wiped):
    # Page 0's content is a form page 1 draws: each page gets its own, the stream stays for
    # the other, or is wiped where neither draws it any more.
    source = content_drawn_as_form()
    zones = {page: [word_zone(source, p, word) for p, word in words] for page, words in zones.items()}
    check_own_copy(source, redact(source, zones), pages, unchanged, wiped)


# --- Marked content ---------------------------------------------------------------------------

@pytest.mark.parametrize("properties,resources", [
    (b"<< /ActualText (QUOKKA) /MCID 0 /Lang (en) >>", ""),
    (b"/MC0", "/Properties << /MC0 << /ActualText (QUOKKA) /MCID 0 /Lang (en) >> >>"),
    (b"/MC0", "/Properties << /MC0 60 0 R >>"),
], ids=["inline", "named inline", "named by reference"])
def test_actual_text_does_not_bring_the_word_back(properties, resources):
    content = (b"BT /F1 12 Tf 72 700 Td (Keep1 ) Tj /Span " + properties + b" BDC (QUOKKA) Tj EMC ( Keep2) Tj ET")
    objects = {60: "<< /ActualText (QUOKKA) /MCID 0 /Lang (en) >>"}
    # The words stand only in the page, so the named list's text is the only other copy.
    source = build([content], objects=objects if "60 0 R" in resources else {}, resources=resources).build()
    out = redact(source, {0: [word_zone(source, 0, "QUOKKA")]})
    # A named list stays in the resources, which no content names any more: the content
    # holds a copy without its text.
    check_redaction(out, 0, ["QUOKKA"], ["Keep1", "Keep2"], [b"QUOKKA"], source, anywhere=not resources)
    assert b"/Span <<  /MCID 0 /Lang (en) >> BDC" in out[len(source):]


# ActualText over form draws: the form (object 50) shows "Keep3 SECRET Keep4", and the zone
# takes SECRET where the form is drawn at y 500; the page shows "Keep1 Keep2" itself.
ACTUAL_TEXT = b"/Span << /ActualText (Keep3 SECRET Keep4) >> BDC "
AT_700, AT_500 = b"q 1 0 0 1 72 700 cm /Fm0 Do Q ", b"q 1 0 0 1 72 500 cm /Fm0 Do Q "
FORM_DRAWS = [
    ("around the form", ACTUAL_TEXT + AT_500 + b"EMC", None, None),
    ("around a form that draws the form", ACTUAL_TEXT + b"/Outer Do EMC", AT_500, None),
    ("around a draw of the form that loses nothing there", ACTUAL_TEXT + AT_700 + b"EMC " + AT_500, None, None),
    ("around the form drawn again in the same place", AT_500 + ACTUAL_TEXT + AT_500 + b"EMC", None, None),
    ("on a page outside the request", AT_500, None, ACTUAL_TEXT + AT_500 + b"EMC"),
    ("around a form that draws the form on a page outside the request", AT_500, AT_500, ACTUAL_TEXT + b"/Outer Do EMC"),
    ("inside a form that a page outside the request draws", AT_500, ACTUAL_TEXT + AT_500 + b"EMC", b"/Outer Do"),
    ("around a form that draws the form, which a page outside the request draws", ACTUAL_TEXT + b"/Outer Do EMC",
     AT_500, AT_500),
    ("around a form that draws the form, both drawn by a page outside the request", ACTUAL_TEXT + b"/Outer Do EMC",
     AT_500, b"/Outer Do " + AT_500),
]


@pytest.mark.parametrize("draws,outer,other", [row[1:] for row in FORM_DRAWS], ids=[row[0] for row in FORM_DRAWS])
def test_actual_text_around_a_form_that_loses_glyphs(draws, outer, other):
    """`outer`: the content of a form /Outer that draws the form; `other`: page 1, outside the request."""
    form = form_object(b"BT /F1 12 Tf 0 0 Td (Keep3 SECRET Keep4) Tj ET")
    nested = outer is not None
    if nested:
        outer = (b"<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /XObject << /Fm0 50 0 R >> >> "
                 b"/Length %d >>\nstream\n%s\nendstream" % (len(outer), outer))
    pages = [draws + b" BT /F1 12 Tf 72 400 Td (Keep1 Keep2) Tj ET"]
    if other:  # a page that no zone names draws the form too
        pages.append(other + b" BT /F1 12 Tf 72 400 Td (Keep5 Keep6) Tj ET")
    source = build(pages, objects={50: form, 51: outer} if nested else {50: form},
                   resources="/XObject << /Fm0 50 0 R /Outer 51 0 R >>" if nested else
                   "/XObject << /Fm0 50 0 R >>").build()
    # SECRET drawn at y 500 runs from x 108 to 144.
    zones = {0: [[110, 792 - 508, 142, 792 - 502]]}
    out = redact(source, zones)
    if other:  # page 0 draws its own copy; page 1 keeps the form and its sequence as they were
        check_own_copy(source, out, {0: (["SECRET"], ["Keep1", "Keep2", "Keep3", "Keep4"]), 1: None}, (50,))
        return
    check_redaction(out, 0, ["SECRET"], ["Keep1", "Keep2", "Keep3", "Keep4"], [b"SECRET"], source)


@pytest.mark.parametrize("marked", [0, 1], ids=["page before", "page after"])
@pytest.mark.parametrize("in_form", [False, True], ids=["on the page", "inside a form it draws"])
def test_actual_text_around_a_form_that_another_page_takes_glyphs_from(marked, in_form):
    form = form_object(b"BT /F1 12 Tf 0 0 Td (Keep3 SECRET Keep4) Tj ET")
    sequence = ACTUAL_TEXT + AT_500 + b"EMC"
    outer = (b"<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /XObject << /Fm0 50 0 R >> >> "
             b"/Length %d >>\nstream\n%s\nendstream" % (len(sequence), sequence))
    pages = [b"BT /F1 12 Tf 72 400 Td (Keep1) Tj ET " + AT_500, b"BT /F1 12 Tf 72 400 Td (Keep2) Tj ET " + AT_500]
    pages[marked] = (b"/Outer Do" if in_form else sequence) + b" BT /F1 12 Tf 72 400 Td (Keep%d) Tj ET" % (marked + 1)
    forms = "/XObject << /Fm0 50 0 R /Outer 51 0 R >>" if in_form else "/XObject << /Fm0 50 0 R >>"
    source = build(pages, objects={50: form, 51: outer} if in_form else {50: form}, resources=forms).build()
    # The other page's zone takes SECRET from its own copy of the form, which this page draws
    # as it was, its sequence's /ActualText with it.
    zones = {marked: [[0, 0, 1, 1]], 1 - marked: [[110, 792 - 508, 142, 792 - 502]]}
    check_own_copy(source, redact(source, zones), {1 - marked: (["SECRET"], ["Keep3", "Keep4"]), marked: None}, (50,))


# --- Codes of two bytes and vertical text -------------------------------------------------------

def cid_font(cmap: str, wmode: int, unicode: dict[int, str], w2: str = "") -> dict[int, str | tuple]:
    """A Type0 font (object 40) without a program: its encoding CMap (41), its ToUnicode (42)."""
    codespace = ("2 begincodespacerange <00> <7F> <8000> <FFFF> endcodespacerange" if cmap == "mixed"
                 else "1 begincodespacerange <0000> <FFFF> endcodespacerange")
    encoding = (f"/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Mixed def "
                f"/WMode {wmode} def {codespace} 1 begincidrange <00> <7F> 0 endcidrange "
                f"1 begincidrange <8000> <FFFF> 128 endcidrange endcmap end end").encode()
    entries = " ".join(f"<{code:0{4 if code > 0xFF or cmap != 'mixed' else 2}X}> <{ord(ch):04X}>"
                       for code, ch in unicode.items())
    to_unicode = (f"/CIDInit /ProcSet findresource begin 12 dict begin begincmap {codespace} "
                  f"{len(unicode)} beginbfchar {entries} endbfchar endcmap end end").encode()
    encoding_ref = "41 0 R" if cmap == "mixed" else "/Identity-V"
    return {
        40: f"<< /Type /Font /Subtype /Type0 /BaseFont /KozMinPro-Regular /Encoding {encoding_ref} "
            f"/DescendantFonts [43 0 R] /ToUnicode 42 0 R >>",
        41: (encoding, "/Type /CMap /CMapName /Mixed"),
        42: (to_unicode, ""),
        43: "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /KozMinPro-Regular /CIDSystemInfo << /Registry (Adobe) "
            f"/Ordering (Japan1) /Supplement 4 >> /FontDescriptor 44 0 R /DW 1000 {w2} >>",
        44: "<< /Type /FontDescriptor /FontName /KozMinPro-Regular /Flags 4 /FontBBox [0 -120 1000 880] "
            "/ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 700 /StemV 80 >>",
    }


def test_codes_of_one_and_two_bytes():
    # Q U O K K A as two-byte codes 8051 ... between words of one-byte codes; every code one em.
    word = "QUOKKA"
    codes = {0x41 + i: "ABCDEFGH"[i] for i in range(8)}
    codes.update({0x8051 + i: ch for i, ch in enumerate(word)})
    two_byte = b"".join(bytes([0x80, 0x51 + i]) for i in range(len(word)))
    content = (b"BT /F9 12 Tf 1 0 0 1 72 700 Tm <41424344> Tj 1 0 0 1 140 700 Tm <" + two_byte.hex().encode() +
               b"> Tj 1 0 0 1 240 700 Tm <45464748> Tj ET")
    source = build([content], objects=cid_font("mixed", 0, codes), fonts="/F9 40 0 R").build()
    # The word runs from x 140 to 212.
    out = redact(source, {0: [[141, 792 - 705, 211, 792 - 702]]})
    check_redaction(out, 0, [word], ["ABCD", "EFGH"], [two_byte], source)


def test_vertical_page():
    # Eight ideographs down from (300, 700), one em (20) apart: glyph i is drawn from y 680 - 20i
    # to 700 - 20i, and the text engine's box is 2.4 higher.
    chars = "上下左右東西南北"
    codes = {0x4E00 + i: ch for i, ch in enumerate(chars)}
    text = b"".join((0x4E00 + i).to_bytes(2, "big") for i in range(len(chars)))
    content = b"BT /F9 20 Tf 300 700 Td <" + text.hex().encode() + b"> Tj ET"
    source = build([content], objects=cid_font("identity", 1, codes, "/W2 [19968 [-1000 500 880]]"),
                   fonts="/F9 40 0 R").build()
    # A zone over the drawn third and fourth glyphs (y 623 to 657).
    out = redact(source, {0: [[295, 792 - 657, 305, 792 - 623]]})
    check_redaction(out, 0, ["左", "右"], ["上下", "東西南北"], [text[4:8]], source)


# --- Revisions, encryption, unreadable content ---------------------------------------------------

def test_earlier_revisions_are_wiped():
    pdf = build([b"BT /F1 12 Tf 72 700 Td (Keep1 QUOKKA Keep2 ZEBRA) Tj ET"])
    pdf.update()
    # An update that replaced the content in place, and one that gave the page a new stream.
    pdf.stream(11, b"BT /F1 12 Tf 72 700 Td (Keep1 QUOKKA Keep2 EARLIER) Tj ET", compress=True)
    pdf.update()
    pdf.stream(70, b"BT /F1 12 Tf 72 700 Td (Keep1 QUOKKA Keep2) Tj ET")
    pdf.obj(10, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                "/Contents 70 0 R >>")
    source = pdf.build()
    out = redact(source, {0: [word_zone(source, 0, "QUOKKA")]})
    check_redaction(out, 0, ["QUOKKA", "ZEBRA", "EARLIER"], ["Keep1", "Keep2"], [b"QUOKKA"], source)
    # Every earlier revision still opens.
    for eof in range(len(source)):
        eof = out.find(b"%%EOF", eof)
        if eof < 0 or eof >= len(source):
            break
        assert pypdfium2.PdfDocument(out[:eof + 6]).__len__() == 1


def test_encrypted_document_refused(tmp_path):
    plain = tmp_path / "plain.pdf"
    plain.write_bytes(build([b"BT /F1 12 Tf 72 700 Td (Keep1 QUOKKA) Tj ET"]).build())
    locked = tmp_path / "locked.pdf"
    subprocess.run(["qpdf", "--encrypt", "", "owner", "256", "--", str(plain), str(locked)], check=True)
    doc = quorvex_core.Document(str(locked))
    assert doc.is_encrypted()
    for call in (lambda: doc.redact_pages_bytes({0: [[0, 0, 10, 10]]}),
                 lambda: doc.redact_pages(str(tmp_path / "a.pdf"), {0: [[0, 0, 10, 10]]}),
                 lambda: doc.redact_rects(str(tmp_path / "b.pdf"), 0, [[0, 0, 10, 10]])):
        with pytest.raises(RuntimeError, match="^cannot redact an encrypted document$"):
            call()
    assert not (tmp_path / "a.pdf").exists() and not (tmp_path / "b.pdf").exists()


def test_undecodable_content_refused(tmp_path):
    pdf = build([b""])
    pdf.stream(11, b"this is no flate data", "/Filter /FlateDecode")
    doc = quorvex_core.Document(pdf.build())
    message = "^page_index 0: the page's content cannot be decoded$"
    with pytest.raises(RuntimeError, match=message):
        doc.redact_rects(str(tmp_path / "out.pdf"), 0, [[0, 0, 10, 10]])
    with pytest.raises(RuntimeError, match=message):
        doc.redact_pages(str(tmp_path / "out.pdf"), {0: []})
    assert not (tmp_path / "out.pdf").exists()


def test_blank_page_of_flate_content_holding_nothing():
    pdf = build([b"", b"BT /F1 12 Tf 72 700 Td (Keep1 QUOKKA) Tj ET"])
    pdf.stream(11, zlib.compress(b""), "/Filter /FlateDecode")
    data = pdf.build()
    out = redact(data, {0: [[0, 0, 612, 792]], 1: [word_zone(data, 1, "QUOKKA")]})
    check_redaction(out, 1, ["QUOKKA"], ["Keep1"], source=data)


# --- The methods -------------------------------------------------------------------------------

@pytest.fixture
def three_pages():
    return build([b"BT /F1 12 Tf 72 700 Td (Keep%d QUOKKA%d) Tj ET" % (i, i) for i in range(3)]).build()


def test_redact_rects(three_pages, tmp_path):
    doc = quorvex_core.Document(three_pages)
    out = tmp_path / "out.pdf"
    with pytest.raises(RuntimeError, match="^page_index out of range$"):
        doc.redact_rects(str(out), 3, [[0, 0, 1, 1]])
    assert not out.exists()
    zone = word_zone(three_pages, 1, "QUOKKA1")
    result = doc.redact_rects(str(out), 1, [zone, [500, 500, 501, 501]])
    assert result == {"scanned_objects": 2, "removed_text_objects": 2, "removed_annotations": 0}
    assert list(result) == ["scanned_objects", "removed_text_objects", "removed_annotations"]
    check_redaction(out.read_bytes(), 1, ["QUOKKA1"], ["Keep1"], [b"QUOKKA1"], three_pages)
    # Nothing under the zones, or no zones at all: counts as given, and the file is written.
    assert doc.redact_rects(str(tmp_path / "none.pdf"), 0, []) == {
        "scanned_objects": 0, "removed_text_objects": 0, "removed_annotations": 0}
    assert (tmp_path / "none.pdf").stat().st_size > len(three_pages)


def test_redact_pages(three_pages, tmp_path):
    doc = quorvex_core.Document(three_pages)
    zones = {0: [word_zone(three_pages, 0, "QUOKKA0")], 2: []}
    out = doc.redact_pages_bytes(zones)
    assert doc.redact_pages(str(tmp_path / "out.pdf"), zones) == {}
    assert (tmp_path / "out.pdf").read_bytes() == out
    check_redaction(out, 0, ["QUOKKA0"], ["Keep0"], [b"QUOKKA0"], three_pages)
    assert "QUOKKA2" in pypdfium2.PdfDocument(out)[2].get_textpage().get_text_range()
    # The ratio changes nothing; corners given the other way round mark the same zone.
    assert doc.redact_pages_bytes(zones, 0.9) == out
    x0, y0, x1, y1 = zones[0][0]
    assert doc.redact_pages_bytes({0: [[x1, y1, x0, y0]], 2: []}) == out
    with pytest.raises(RuntimeError, match="^save_multiple_pages_content_incremental failed$"):
        doc.redact_pages(str(tmp_path / "empty.pdf"), {})
    with pytest.raises(RuntimeError, match="^save_multiple_pages_content_incremental_to_bytes failed$"):
        doc.redact_pages_bytes({})
    with pytest.raises(RuntimeError, match="^save_multiple_pages_content_incremental failed$"):
        doc.redact_pages(str(tmp_path / "missing" / "out.pdf"), zones)


# --- Pixels ----------------------------------------------------------------------------------------

def pixels(pdf: bytes, page: int = 0) -> numpy.ndarray:
    image = quorvex_core.Document(pdf).render_page(page, 1.0)
    rows = numpy.frombuffer(image["samples"], dtype=numpy.uint8).reshape(image["height"], image["stride"])
    return rows[:, :image["width"] * image["channels"]].reshape(image["height"], image["width"], image["channels"])


@pytest.mark.parametrize("content", [c for c, _, _ in SPACING[:3]], ids=[n for _, n, _ in SPACING[:3]])
def test_pixels_outside_the_zone_unchanged(content):
    source = build([content, b"q 1 0 0 1 72 500 cm /Fm Do Q"],
                   objects={50: form_object(b"BT /F1 12 Tf 0 0 Td (Keep3 QUOKKA Keep4) Tj ET")},
                   resources="/XObject << /Fm 50 0 R >>").build()
    for page in (0, 1):
        zone = word_zone(source, page, "QUOKKA")
        out = redact(source, {page: [zone]})
        before, after = pixels(source, page), pixels(out, page)
        x0, y0, x1, y1 = (int(math.floor(zone[0])), int(math.floor(zone[1])), int(math.ceil(zone[2])),
                          int(math.ceil(zone[3])))
        outside = numpy.ones(before.shape[:2], dtype=bool)
        outside[y0 - 3:y1 + 3, x0 - 3:x1 + 3] = False
        assert (before[outside] == after[outside]).all()
        assert (before[y0:y1, x0:x1] < 128).any()  # the word was drawn there
        assert (after[y0:y1, x0:x1] > 250).all()  # and is gone


# --- Files of real producers --------------------------------------------------------------------

@pytest.mark.parametrize("name,secret,kept", [
    ("pdftex.pdf", "Zephyrquokka", ["Quarterly", "balance"]),
    ("libreoffice.pdf", "Zephyrquokka", ["Quarterly", "balance"]),
])
def test_real_producers(name, secret, kept):
    source = (FIXTURES / name).read_bytes()
    assert source.count(secret.encode()) == 0  # shown through font codes only
    out = redact(source, {0: [word_zone(source, 0, secret)]})
    check_redaction(out, 0, [secret], kept, [], source)
    assert_kept_in_place(source, out, 0, [secret])


# --- Failing closed ------------------------------------------------------------------------------
# Shapes that once let a redacted word come back, in the output or in an earlier revision: each
# fixture's SECRET is drawn only by page 0, in every revision that holds it.

SECRET_LINE = b"BT /F1 12 Tf 72 700 Td (Keep1 SECRET Keep2) Tj ET"
PAGE_DICT = ("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> {} >> "
             "/Contents {} 0 R >>")


def page_in_object_stream_updated_later() -> bytes:
    pdf = build([SECRET_LINE])
    pdf.current.xref = "stream"
    pdf.compress(10)
    pdf.update()
    pdf.stream(70, SECRET_LINE)
    pdf.obj(10, PAGE_DICT.format("", 70))
    return pdf.build()


def page_renumbered() -> bytes:
    pdf = build([SECRET_LINE])
    pdf.update()
    pdf.obj(2, "<< /Type /Pages /Kids [20 0 R] /Count 1 >>")
    pdf.obj(20, PAGE_DICT.format("", 21))
    pdf.stream(21, SECRET_LINE)
    return pdf.build()


def form_renumbered() -> bytes:
    form = form_object(b"BT /F1 12 Tf 0 0 Td (Keep3 SECRET Keep4) Tj ET")
    content = b"q 1 0 0 1 72 700 cm /Fm Do Q BT /F1 12 Tf 72 400 Td (Keep1 Keep2) Tj ET"
    pdf = build([content], objects={50: form}, resources="/XObject << /Fm 50 0 R >>")
    pdf.update()
    pdf.obj(60, form)
    pdf.obj(10, PAGE_DICT.format("/XObject << /Fm 60 0 R >>", 11))
    return pdf.build()


def header_after_endobj() -> bytes:
    source = build([SECRET_LINE]).build()
    return source.replace(b"endobj\n11 0 obj", b"endobj 11 0 obj")


def endstream_damaged() -> bytes:
    """The content stream first, its "endstream" damaged: readers end its data at the next
    stream's, past the catalog, the page tree and the page, which its wipe must spare."""
    pdf = PdfBuilder()
    pdf.stream(4, SECRET_LINE)
    pdf.obj(5, "<< /Type /Catalog /Pages 6 0 R >>")
    pdf.obj(6, "<< /Type /Pages /Kids [8 0 R] /Count 1 >>")
    pdf.obj(7, HELVETICA)
    pdf.obj(8, "<< /Type /Page /Parent 6 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 7 0 R >> "
               "/XObject << /Fx 9 0 R >> >> /Contents 4 0 R >>")
    pdf.stream(9, b"", "/Type /XObject /Subtype /Form /BBox [0 0 1 1]")
    return pdf.build(root=5).replace(b"endstream", b"endstreaX", 1)


def short_length(length: str = "20", objects: dict | None = None) -> bytes:
    pdf = build([b""], objects=objects)
    pdf.stream(11, SECRET_LINE, length=length)
    return pdf.build()


def short_length_by_reference() -> bytes:
    return short_length("13 0 R", {13: "20"})


def long_length() -> bytes:
    return short_length("200")


def short_length_in_earlier_revision() -> bytes:
    pdf = build([b""])
    pdf.stream(11, SECRET_LINE, length="20")
    pdf.update()
    pdf.stream(70, SECRET_LINE)
    pdf.obj(10, PAGE_DICT.format("", 70))
    return pdf.build()


def earlier_content_naming_the_object_stream() -> bytes:
    # Object stream 71 (numbered after the highest object) holds the catalog, the page tree
    # and the font.
    pdf = build([SECRET_LINE])
    pdf.current.xref = "stream"
    pdf.compress(1, 2, 3)
    pdf.obj(10, PAGE_DICT.format("", 11).replace("/Contents 11 0 R", "/Contents [11 0 R 71 0 R]"))
    pdf.update()
    pdf.stream(70, SECRET_LINE)
    pdf.obj(10, PAGE_DICT.format("", 70))
    source = pdf.build()
    assert re.search(rb"71 0 obj\n<<[^>]*/Type /ObjStm", source)
    return source


def dangling_info() -> bytes:
    # Objects 1 to 11; the trailer's /Info names 12, which no object has.
    return build([SECRET_LINE]).build(trailer_extra="/Info 12 0 R")


def dangling_reference_in_object_stream() -> bytes:
    pdf = build([SECRET_LINE])
    pdf.current.xref = "stream"
    pdf.obj(10, PAGE_DICT.format("", 11).replace("/Contents", "/Annots [40 0 R] /Contents"))
    pdf.compress(10)
    return pdf.build()


def indirect_filter() -> bytes:
    # The content's /Filter is a reference to the array that names the filter.
    pdf = build([b""])
    pdf.stream(11, zlib.compress(SECRET_LINE), "/Filter 40 0 R")
    pdf.obj(40, "[/FlateDecode]")
    return pdf.build()


FAIL_CLOSED = [  # the maker, the words that stay, numbers that references name but no object has
    (page_in_object_stream_updated_later, ["Keep1", "Keep2"], []),
    (page_renumbered, ["Keep1", "Keep2"], []),
    (form_renumbered, ["Keep1", "Keep2", "Keep3", "Keep4"], []),
    (header_after_endobj, ["Keep1", "Keep2"], []),
    (endstream_damaged, ["Keep1", "Keep2"], []),
    (short_length, ["Keep1", "Keep2"], []),
    (short_length_by_reference, ["Keep1", "Keep2"], []),
    (long_length, ["Keep1", "Keep2"], []),
    (short_length_in_earlier_revision, ["Keep1", "Keep2"], []),
    (earlier_content_naming_the_object_stream, ["Keep1", "Keep2"], []),
    (dangling_info, ["Keep1", "Keep2"], [12]),
    (dangling_reference_in_object_stream, ["Keep1", "Keep2"], [40]),
    (indirect_filter, ["Keep1", "Keep2"], []),
]


@pytest.mark.parametrize("make,kept,dangling", FAIL_CLOSED, ids=[row[0].__name__ for row in FAIL_CLOSED])
def test_fails_closed(make, kept, dangling):
    source = make()
    out = redact(source, {0: [word_zone(source, 0, "SECRET")]})
    check_redaction(out, 0, ["SECRET"], kept, [b"SECRET"], source)
    written = {int(n) for n in re.findall(rb"(?m)^(\d+) \d+ obj", out[len(source):])}
    assert not written & set(dangling)


# --- Glyphs drawn beyond their box -------------------------------------------------------------
# Fonts that draw their glyphs outside the box the text outputs give them (from the ascent and
# descent): a zone over part of SECRET's ink, as PDFium finds it, takes the word.

INK_LINE = b"BT /F1 %d Tf 28 400 Td (Keep1 SECRET Keep2) Tj ET"
INK_GLYPHS = {75: "K", 101: "e", 112: "p", 49: "one", 32: "space", 83: "S", 69: "E", 67: "C", 82: "R", 84: "T",
              50: "two"}
SMALL_DESCRIPTOR = ("<< /Type /FontDescriptor /FontName /{} /Flags 32 /FontBBox [0 0 0 0] /ItalicAngle 0 "
                    "/Ascent {} /Descent {} /CapHeight 700 /StemV 80 >>")


def type3_font(font_box: str, procedure: bytes) -> bytes:
    """Each glyph 600 wide and drawn by `procedure`; the descriptor says 700 up and 200 down."""
    differences = " ".join(f"{code} /{name}" for code, name in INK_GLYPHS.items())
    procedures = " ".join(f"/{name} 30 0 R" for name in INK_GLYPHS.values())
    font = (f"<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [{font_box}] "
            f"/CharProcs << {procedures} >> /Encoding << /Type /Encoding /Differences [{differences}] >> "
            f"/FirstChar 32 /LastChar 116 /Widths [{' '.join(['600'] * 85)}] /FontDescriptor 31 0 R >>")
    return build([INK_LINE % 20], objects={3: font, 30: (procedure, ""),
                                           31: SMALL_DESCRIPTOR.format("T3", 700, -200)}).build()


def type3_box_below_baseline() -> bytes:
    return type3_font("0 -1000 600 -400", b"600 0 d0 0 -1000 500 600 re f")


def type3_glyph_box_below_baseline() -> bytes:
    return type3_font("0 0 0 0", b"600 0 0 -1000 500 -400 d1 0 -1000 500 600 re f")


def ascent_100() -> bytes:
    font = HELVETICA.replace(">>", "/FontDescriptor 31 0 R >>")
    return build([INK_LINE % 20], objects={3: font, 31: SMALL_DESCRIPTOR.format("Helvetica", 100, -20)}).build()


def standard_font_without_widths() -> bytes:
    font = "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>"
    return build([INK_LINE % 40], objects={3: font}).build()


INK = [  # the maker, the top and bottom of the zone as parts of the height of the word's ink
    (type3_box_below_baseline, 0, 1),
    (type3_glyph_box_below_baseline, 0, 1),
    (ascent_100, 0, 0.5),
    (standard_font_without_widths, 0, 0.06),
]


@pytest.mark.parametrize("make,top,bottom", INK, ids=[row[0].__name__ for row in INK])
def test_glyphs_drawn_beyond_their_box(make, top, bottom, tmp_path, monkeypatch):
    # The substitute fonts must be found from anywhere, not only from the source tree.
    monkeypatch.chdir(tmp_path)
    source = make()
    x0, y0, x1, y1 = word_zone(source, 0, "SECRET")
    zone = [x0 + 1, y0 + top * (y1 - y0), x1 - 1, y0 + bottom * (y1 - y0)]
    out = redact(source, {0: [zone]})
    check_redaction(out, 0, ["SECRET"], ["Keep1", "Keep2"], [b"SECRET"], source)


# --- Names spelled with escapes ------------------------------------------------------------------
# Every reader decodes "#xx" in a name: each maker spells one name with an escape, or plainly
# for its twin, which reads the same.

def spelled(escaped: bool, written: str, plain: str) -> str:
    return written if escaped else plain


def form_drawn_by_escaped_name(escaped: bool) -> bytes:
    form = form_object(b"BT /F1 12 Tf 0 0 Td (Keep3 SECRET Keep4) Tj ET")
    content = f"q 1 0 0 1 72 700 cm /{spelled(escaped, 'Fm#30', 'Fm0')} Do Q BT /F1 12 Tf 72 400 Td (Keep1 Keep2) Tj ET"
    return build([content.encode()], objects={50: form}, resources="/XObject << /Fm0 50 0 R >>").build()


def form_keyed_by_escaped_name(escaped: bool) -> bytes:
    form = form_object(b"BT /F1 12 Tf 0 0 Td (Keep3 SECRET Keep4) Tj ET")
    content = b"q 1 0 0 1 72 700 cm /Fm0 Do Q BT /F1 12 Tf 72 400 Td (Keep1 Keep2) Tj ET"
    resources = f"/XObject << /{spelled(escaped, 'Fm#30', 'Fm0')} 50 0 R >>"
    return build([content], objects={50: form}, resources=resources).build()


def form_subtype_escaped(escaped: bool) -> bytes:
    form = form_object(b"BT /F1 12 Tf 0 0 Td (Keep3 SECRET Keep4) Tj ET")
    form = form.replace(b"/Subtype /Form", b"/Subtype /" + spelled(escaped, "F#6Frm", "Form").encode())
    content = b"q 1 0 0 1 72 700 cm /Fm Do Q BT /F1 12 Tf 72 400 Td (Keep1 Keep2) Tj ET"
    return build([content], objects={50: form}, resources="/XObject << /Fm 50 0 R >>").build()


def actual_text_key_escaped(escaped: bool) -> bytes:
    key = spelled(escaped, "Actual#54ext", "ActualText")
    content = f"BT /F1 12 Tf 72 700 Td (Keep1 ) Tj /Span << /{key} (SECRET) >> BDC (SECRET) Tj EMC ( Keep2) Tj ET"
    return build([content.encode()]).build()


def property_list_named_escaped(escaped: bool) -> bytes:
    content = (f"BT /F1 12 Tf 72 700 Td (Keep1 ) Tj /Span /{spelled(escaped, 'MC#30', 'MC0')} BDC (SECRET) Tj EMC "
               "( Keep2) Tj ET")
    return build([content.encode()], objects={60: "<< /ActualText (SECRET) >>"},
                 resources="/Properties << /MC0 60 0 R >>").build()


# Every glyph 900 wide: measured with a default width, the zone would miss part of the word.
WIDE_FONT = HELVETICA.replace("500", "900")


def font_keyed_by_escaped_name(escaped: bool) -> bytes:
    return build([SECRET_LINE], objects={30: WIDE_FONT}, fonts=f"/{spelled(escaped, 'F#31', 'F1')} 30 0 R").build()


def font_selected_by_escaped_name(escaped: bool) -> bytes:
    content = SECRET_LINE.replace(b"/F1 ", b"/" + spelled(escaped, "F#31", "F1").encode() + b" ")
    return build([content], objects={30: WIDE_FONT}, fonts="/F1 30 0 R").build()


ESCAPED_NAMES = [  # the maker, the words that stay, text the update writes (names as they were read)
    (form_drawn_by_escaped_name, ["Keep1", "Keep2", "Keep3", "Keep4"], b"\n/Fm#30 Do\n"),
    (form_keyed_by_escaped_name, ["Keep1", "Keep2", "Keep3", "Keep4"], b"/XObject << /Fm#30 50 0 R >>"),
    (form_subtype_escaped, ["Keep1", "Keep2", "Keep3", "Keep4"], b"/Subtype /F#6Frm"),
    (actual_text_key_escaped, ["Keep1", "Keep2"], b"/Span <<  >> BDC"),
    (property_list_named_escaped, ["Keep1", "Keep2"], b"/Span <<  >> BDC"),
    (font_keyed_by_escaped_name, ["Keep1", "Keep2"], b"/Font << /F#31 30 0 R >>"),
    (font_selected_by_escaped_name, ["Keep1", "Keep2"], b"\n/F#31 12 Tf\n"),
]


@pytest.mark.parametrize("make,kept,written", ESCAPED_NAMES, ids=[row[0].__name__ for row in ESCAPED_NAMES])
def test_escaped_names_read_as_decoded(make, kept, written):
    source, twin = make(True), make(False)
    document, plain = quorvex_core.Document(source), quorvex_core.Document(twin)
    assert document.get_text_plain(0) == plain.get_text_plain(0)
    assert document.get_json(0, include_chars=True) == plain.get_json(0, include_chars=True)
    assert "SECRET" in document.get_text_plain(0)
    out = redact(source, {0: [word_zone(source, 0, "SECRET")]})
    # A named property list stays in the resources, which no content names any more.
    check_redaction(out, 0, ["SECRET"], kept, [b"SECRET"], source, anywhere=make is not property_list_named_escaped)
    assert written in out[len(source):]


def untyped_kid() -> bytes:
    pdf = build([SECRET_LINE, b"BT /F1 12 Tf 72 700 Td (Other) Tj ET"])
    pdf.obj(12, PAGE_DICT.format("", 13).replace("/Type /Page ", ""))
    return pdf.build()


def page_listed_twice() -> bytes:
    pdf = build([SECRET_LINE, b"BT /F1 12 Tf 72 700 Td (Other) Tj ET"])
    pdf.obj(2, "<< /Type /Pages /Kids [12 0 R 12 0 R 10 0 R] /Count 3 >>")
    return pdf.build()


def many_revisions(count: int = 20000) -> bytes:
    """Sections each chained to all before it: every revision reads the whole chain below it,
    so that wiping them all costs the square of the sections."""
    pdf = build([SECRET_LINE])
    out = bytearray(pdf.build())
    prev = int(out[out.rindex(b"startxref") + 10:].split()[0])
    page = out.index(b"10 0 obj")
    for _ in range(count):
        at = len(out)
        out += b"xref\n10 1\n%010d 00000 n \ntrailer\n<< /Size 12 /Root 1 0 R /Prev %d >>\n" % (page, prev)
        out += b"startxref\n%d\n%%%%EOF\n" % at
        prev = at
    return bytes(out)


def content_in_streams_one_a_form() -> bytes:
    pdf = build([SECRET_LINE])
    pdf.stream(11, SECRET_LINE, "/Type /XObject /Subtype /Form /BBox [0 0 612 792]")
    pdf.stream(30, b"BT /F1 12 Tf 72 600 Td (Keep3) Tj ET")
    pdf.obj(10, PAGE_DICT.format("", 11).replace("/Contents 11 0 R", "/Contents [11 0 R 30 0 R]"))
    return pdf.build()


def content_drawing_itself() -> bytes:
    pdf = build([b""], resources="/XObject << /Fm 11 0 R >>")
    pdf.stream(11, SECRET_LINE + b" q 1 0 0 1 0 -20 cm /Fm Do Q",
               "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> "
               "/XObject << /Fm 11 0 R >> >>")
    return pdf.build()


def page_dict(text: str):
    """The page's dictionary written as `text` (PAGE_DICT's keys with some damage)."""
    def make() -> bytes:
        pdf = build([SECRET_LINE])
        pdf.stream(30, b"BT /F1 12 Tf 72 600 Td (Keep3) Tj ET")
        pdf.obj(10, text)
        return pdf.build()
    return make


PAGE_KEYS = "/Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >>"
COPY_MESSAGE = r"^page_index 0: the page dictionary \(object 10\) cannot be copied faithfully: {}$"

ZONE = [72, 80, 200, 100]
TREE_MESSAGE = "^cannot redact: the page tree {}, so they number the pages differently$"
REFUSED = [
    ("untyped kid", untyped_kid, {0: [ZONE]}, RuntimeError,
     TREE_MESSAGE.format("holds an object without /Type that other readers count as a page")),
    ("page listed twice", page_listed_twice, {0: [ZONE]}, RuntimeError,
     TREE_MESSAGE.format("leads to a page twice, which other readers list twice")),
    ("page past the end beside a good one", header_after_endobj, {0: [ZONE], 7: [ZONE]}, RuntimeError,
     "^page_index out of range$"),
    ("negative page", header_after_endobj, {-1: [ZONE]}, RuntimeError, "^page_index out of range$"),
    ("NaN coordinate", header_after_endobj, {0: [ZONE, [0, math.nan, 10, 10]]}, ValueError,
     r"^page_index 0: zone 1 has a coordinate that is not a number$"),
    ("content stream that is also a form, among others", content_in_streams_one_a_form, {0: [ZONE]},
     RuntimeError, r"^page_index 0: content stream \(object 11\) is also a form XObject, and the page's content "
     r"runs on into other streams, apart from which it cannot be rewritten$"),
    ("content drawing itself as a form", content_drawing_itself, {0: [ZONE]}, RuntimeError,
     r"^page_index 0: form /Fm \(object 11\) lies within reach of a redaction zone but is the page's own content$"),
    ("no cross-reference section", lambda: build([SECRET_LINE]).build(omit_startxref=True), {0: [ZONE]},
     RuntimeError, "^cannot update a file without a cross-reference section$"),
    ("no catalog", lambda: build([SECRET_LINE]).build().replace(b"/Root", b"/Rooo"), {0: [ZONE]},
     RuntimeError, r"^cannot update a file without a document catalog \(/Root\)$"),
    ("no page tree", lambda: build([SECRET_LINE]).build().replace(b"/Pages 2 0 R", b"/Pagez 2 0 R"), {0: [ZONE]},
     RuntimeError, "^cannot update a file without a page tree$"),
    ("font missing from the resources", lambda: build([SECRET_LINE.replace(b"/F1 ", b"/F7 ")]).build(), {0: [ZONE]},
     RuntimeError, "^page_index 0: text in a font that the page's resources do not give lies within reach of a "
                   "redaction zone$"),
    ("font given inline", lambda: build([SECRET_LINE], fonts=f"/F1 {HELVETICA}").build(), {0: [ZONE]},
     RuntimeError, "^page_index 0: text in a font that the page's resources do not give lies within reach of a "
                   "redaction zone$"),
    ("encrypted by a key spelled with an escape",
     lambda: build([SECRET_LINE]).build(trailer_extra="/Encr#79pt << /Filter /Standard /V 1 /R 2 >>"),
     {0: [ZONE]}, RuntimeError, "^cannot redact an encrypted document$"),
    ("revisions too many to wipe", many_revisions, {0: [ZONE]}, RuntimeError,
     "^cannot wipe the earlier revisions of the file within the work its size allows$"),
    # Damage that would have the copy of the page dictionary lose its keys, or keep the old content.
    ("string that never closes inside /Contents", page_dict(f"<< /Contents [11 0 R (30 0 R] {PAGE_KEYS} >>"),
     {0: [ZONE]}, RuntimeError, COPY_MESSAGE.format(
         "its /Contents value is not references alone, so readers may end it at different places")),
    ("string that never closes before /Contents", page_dict(f"<< /T (x {PAGE_KEYS} /Contents 11 0 R >>"),
     {0: [ZONE]}, RuntimeError, COPY_MESSAGE.format(
         r"readers of the copy would take another /Contents entry than the new one \(one after a string that "
         r"never closes, or a second one\)")),
    ("string holding >>", page_dict(f"<< /Type /Page /T (a>>b) {PAGE_KEYS} /Contents 11 0 R >>"), {0: [ZONE]}, RuntimeError,
     COPY_MESSAGE.format(r'readers take it to end at different places \(a "<<" or ">>" inside a string or '
                         r'comment, or a "<" that opens no hexadecimal string\)')),
    ("content past the decoding cap",
     lambda: long_content_page(SECRET_LINE, b" " * (1 << 20), 300, SECRET_LINE, passes=2), {0: [ZONE]},
     RuntimeError, "^page_index 0: the page's content passes the decoding cap, past which its text cannot be read$"),
]


@pytest.mark.parametrize("make,request_,error,message", [row[1:] for row in REFUSED],
                         ids=[row[0] for row in REFUSED])
def test_refused(make, request_, error, message, tmp_path):
    doc = quorvex_core.Document(make())
    out = tmp_path / "out.pdf"
    for call in (lambda: doc.redact_pages_bytes(request_), lambda: doc.redact_pages(str(out), request_),
                 lambda: doc.redact_rects(str(out), *list(request_.items())[-1])):
        with pytest.raises(error, match=message):
            call()
    assert not out.exists()


@pytest.mark.parametrize("zone,removed,kept", [
    ([-math.inf, -math.inf, math.inf, math.inf], ["Keep1", "SECRET", "Keep2"], []),
    ([-1e300, -1e300, 1e300, 1e300], ["Keep1", "SECRET", "Keep2"], []),
    ([3.4e38, 1e300, -3.4e38, -1e300], ["Keep1", "SECRET", "Keep2"], []),
    ([110, 80, math.inf, 100], ["SECRET", "Keep2"], ["Keep1"]),
], ids=["infinite", "huge", "huge corners swapped", "one infinite side"])
def test_zones_beyond_the_page(zone, removed, kept):
    source = build([SECRET_LINE]).build()
    out = redact(source, {0: [zone]})
    check_redaction(out, 0, removed, kept, [], source)


def test_repeated_and_concurrent_calls_agree():
    # About 700 KB: the wipe of each call reads the file twice over, which once drained the
    # budget of the document's own reading within 16 calls.
    lines = [b"BT /F1 12 Tf 72 %d Td (Line%d%s) Tj ET" % (700 - 12 * i, i, b"x" * 60) for i in range(50)]
    source = build([b"\n".join(lines)] * 200 + [SECRET_LINE]).build()
    zones = {200: [word_zone(source, 200, "SECRET")], 3: [[72, 80, 200, 100]]}
    first = quorvex_core.Document(source)
    reference = first.redact_pages_bytes(zones)
    check_redaction(reference, 200, ["SECRET"], ["Keep1", "Keep2"], [b"SECRET"], source)
    for _ in range(24):
        assert first.redact_pages_bytes(zones) == reference
    assert first.get_all_text() == quorvex_core.Document(source).get_all_text()
    shared = quorvex_core.Document(source)
    with concurrent.futures.ThreadPoolExecutor(16) as pool:
        outputs = list(pool.map(lambda _: shared.redact_pages_bytes(zones), range(16)))
    assert all(out == reference for out in outputs)


# --- Text drawn outside the content and its forms -----------------------------------------------
# Each shape draws SECRET in a stream the page draws outside its content: over (72, 690) to
# (272, 720), under ZONE, while the page's own line reads "Keep1 GONE Keep2" at y 600.

HIDDEN_LINE = b"BT /F1 12 Tf 72 600 Td (Keep1 GONE Keep2) Tj ET "
HIDDEN_TEXT = b"BT /F1 12 Tf 0 10 Td (SECRET) Tj ET"
OWN_FONT = "/Resources << /Font << /F1 3 0 R >> >>"
TILING = "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 200 30] /XStep 200 /YStep 30 /Matrix [1 0 0 1 72 690] "
SMALL_FORM = "/Type /XObject /Subtype /Form /BBox [0 0 200 30] "


def hidden(content: bytes, objects: dict, resources: str = "", fonts: str = "/F1 3 0 R", annots: str = "",
           update: dict | None = None) -> bytes:
    pdf = build([HIDDEN_LINE + content], objects=objects, resources=resources, fonts=fonts)
    if annots:
        pdf.obj(10, PAGE_DICT.format("", 11).replace("/Contents", f"/Annots [{annots}] /Contents"))
    if update:
        pdf.update()
        for num, (data, dict_text) in update.items():
            pdf.stream(num, data, dict_text)
    return pdf.build()


@pytest.mark.parametrize("state", [b"", b"/F1 12 Tf 30 Tw ", b"/F1 12 Tf 2 Tc "], ids=["plain", "Tw", "Tc"])
def test_form_that_is_also_an_annotation_appearance(state):
    # Form 50 is drawn by the page at y 500 and is the appearance of a stamp far from it.
    objects = {50: (b"BT 0 0 Td (Keep3 SECRET Keep4) Tj ET", SMALL_FORM + OWN_FONT),
               60: "<< /Type /Annot /Subtype /Stamp /Rect [300 100 500 130] /AP << /N 50 0 R >> >>"}
    pdf = build([HIDDEN_LINE + b"/F1 12 Tf " + state + b"q 1 0 0 1 72 500 cm /Fm Do Q"], objects=objects)
    pdf.obj(10, PAGE_DICT.format("/XObject << /Fm 50 0 R >>", 11).replace("/Contents", "/Annots [60 0 R] /Contents"))
    source = pdf.build()
    # The page draws its own copy; the stamp keeps the form as it was.
    check_own_copy(source, redact(source, {0: [word_zone(source, 0, "SECRET")]}), {0: (["SECRET"], KEPT)}, (50,))
    # The annotation stands as it is where the form loses nothing.
    out = redact(source, {0: [word_zone(source, 0, "GONE")]})
    check_redaction(out, 0, ["GONE"], ["Keep1", "Keep2"], [], source)
    assert b"\n50 0 obj" not in out[len(source):]


def pattern_filling_a_path() -> bytes:
    return hidden(b"/Pattern cs /P0 scn 72 690 200 30 re f", {60: (HIDDEN_TEXT, TILING + OWN_FONT)},
                  "/Pattern << /P0 60 0 R >>")


def pattern_filling_text() -> bytes:
    return hidden(b"/Pattern cs /P0 scn BT /F1 24 Tf 72 695 Td (Filled) Tj ET", {60: (HIDDEN_TEXT, TILING + OWN_FONT)},
                  "/Pattern << /P0 60 0 R >>")


def form_drawn_by_a_pattern() -> bytes:
    return hidden(b"/Pattern cs /P0 scn 72 690 200 30 re f",
                  {60: (b"/Fm Do", TILING + "/Resources << /XObject << /Fm 64 0 R >> >>"),
                   64: (HIDDEN_TEXT, SMALL_FORM + OWN_FONT)}, "/Pattern << /P0 60 0 R >>")


def soft_mask_group() -> bytes:
    return hidden(b"/GS0 gs 72 690 200 30 re f", {60: (HIDDEN_TEXT, SMALL_FORM + "/Matrix [1 0 0 1 72 690] " +
                                                       "/Group << /S /Transparency >> " + OWN_FONT)},
                  "/ExtGState << /GS0 << /SMask << /S /Luminosity /G 60 0 R >> >> >>")


def type3_glyph_drawing_text() -> bytes:
    font = ("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
            "/CharProcs << /a 61 0 R >> /Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97 "
            "/Widths [1000] " + OWN_FONT + " >>")
    return hidden(b"BT /T3 24 Tf 72 695 Td (a) Tj ET", {60: font, 61: (b"1000 0 d0 BT /F1 400 Tf (SECRET) Tj ET", "")},
                  fonts="/F1 3 0 R /T3 60 0 R")


def annotation(appearance: str, rect: str = "72 690 272 720", text: bytes = HIDDEN_TEXT) -> bytes:
    return hidden(b"", {62: f"<< /Type /Annot /Subtype /FreeText /Rect [{rect}] /AP << /N {appearance} >> >>",
                        63: (text, SMALL_FORM + OWN_FONT), 64: (b"", SMALL_FORM)}, annots="62 0 R")


HIDDEN_MESSAGE = "^page_index 0: the {} may show text under a redaction zone, and redaction does not rewrite it$"
HIDDEN = [
    (pattern_filling_a_path, r"tiling pattern /P0 \(object 60\)"),
    (pattern_filling_text, r"tiling pattern /P0 \(object 60\)"),
    (form_drawn_by_a_pattern, r"form /Fm \(object 64\) inside tiling pattern /P0 \(object 60\)"),
    (soft_mask_group, r"soft mask group \(object 60\)"),
    (type3_glyph_drawing_text, r"Type 3 glyph procedure of font /T3 \(object 61\)"),
    (lambda: annotation("63 0 R"), r"appearance stream \(object 63\) of annotation object 62"),
    (lambda: annotation("<< /On 63 0 R /Off 64 0 R >>"), r"appearance stream \(object 63\) of annotation object 62"),
]


@pytest.mark.parametrize("make,what", HIDDEN, ids=["pattern filling a path", "pattern filling text",
                                                   "form drawn by a pattern", "soft mask group", "Type 3 glyph",
                                                   "annotation", "annotation states"])
def test_text_outside_the_content_refused(make, what, tmp_path):
    source = make()
    assert "SECRET" in pdftotext(source) or b"(SECRET)" in source
    doc = quorvex_core.Document(source)
    with pytest.raises(RuntimeError, match=HIDDEN_MESSAGE.format(what)):
        doc.redact_pages(str(tmp_path / "out.pdf"), {0: [ZONE]})
    assert not (tmp_path / "out.pdf").exists()
    # Without a zone nothing can be under one.
    assert doc.redact_pages_bytes({0: []})


@pytest.mark.parametrize("source", [
    # A pattern of paths only, and an annotation's text away from every zone, change nothing.
    hidden(b"/Pattern cs /P0 scn 72 690 200 30 re f", {60: (b"0 0 10 10 re f", TILING)}, "/Pattern << /P0 60 0 R >>"),
    annotation("63 0 R", rect="300 100 500 130", text=b"BT /F1 12 Tf 0 10 Td (NOTE) Tj ET"),
    # An earlier revision's pattern drew SECRET; the update that made it paths only leaves
    # it readable at the earlier %%EOF unless the wipe blanks it.
    hidden(b"/Pattern cs /P0 scn 72 690 200 30 re f", {60: (HIDDEN_TEXT, TILING + OWN_FONT)},
           "/Pattern << /P0 60 0 R >>", update={60: (b"0 0 10 10 re f", TILING)}),
], ids=["pattern of paths", "annotation away from the zone", "earlier revision of a pattern"])
def test_text_outside_the_content_away_from_zones(source):
    zone = word_zone(source, 0, "GONE")
    out = redact(source, {0: [zone, ZONE]})
    check_redaction(out, 0, ["GONE", "SECRET"], ["Keep1", "Keep2"], [b"GONE"], source)
    if b"(NOTE)" in source:  # the annotation stays as it was
        assert b"/Annots [62 0 R]" in out[len(source):] and "NOTE" in pdftotext(out)
