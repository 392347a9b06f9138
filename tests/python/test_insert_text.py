"""Document.insert_text_to_pages_json and its fit-spacing twin: what they return, the text
and ink of their outputs in every reader, and the requests they refuse."""

import json
import os
import pathlib
import re
import shutil
import subprocess
import sys

import numpy
import pytest

import quorvex_core
from insertion_checks import (box_mask, ink, opens_everywhere, pdfium_text, pdftotext, pixels, pymupdf_text,
                              qpdf_check)
from pdfgen import PdfBuilder, simple_pdf, text_pages

Document = quorvex_core.Document
BUILD_FONTS = pathlib.Path(__file__).resolve().parents[2] / "build/release/tests/cpp/insert_text/fonts"

# Every script the built-in fonts cover, each in the font chosen for it.
SCRIPTS = {
    "latin": "Hello inserted world",
    "greek": "Γειά σου κόσμε",
    "cyrillic": "Привет мир",
    "arabic": "مرحبا بالعالم",
    "hebrew-digits": "שלום 2024 עולם",
    "chinese": "你好世界",
    "japanese": "こんにちは世界",
    "korean": "안녕하세요 세계",
    "thai": "สวัสดีชาวโลก",
    "devanagari": "नमस्ते दुनिया",
    "emoji": "😀 👍 ❤ ✅",
}


def task(text, rect, **extra):
    return {"text": text, "rect": list(rect), "color": [0, 0, 0], **extra}


def tasks_json(page_tasks):
    return json.dumps({str(page): tasks for page, tasks in page_tasks.items()})


@pytest.fixture
def blank():
    return simple_pdf(b"", font=False, pages=2)


def insert(data, page_tasks, fonts_dir="", fit=False):
    doc = Document(data)
    method = doc.insert_text_to_pages_fit_spacing_json if fit else doc.insert_text_to_pages_json
    return method(tasks_json(page_tasks), fonts_dir)


def words(text):
    return text.split()


def characters(text):
    """The text's characters without white space and bidi controls, sorted: what a reader
    must give back however it orders them."""
    return sorted(c for c in text if not c.isspace() and c not in "\u200e\u200f\u202a\u202b\u202c\u202d\u202e")


def readers(out, tmp_path):
    return {"get_text_plain": Document(out).get_text_plain(0), "pdftotext": pdftotext(out, tmp_path),
            "pdfium": pdfium_text(out), "pymupdf": pymupdf_text(out)}


@pytest.mark.parametrize("text", SCRIPTS.values(), ids=SCRIPTS.keys())
def test_inserted_text_reads_back(blank, tmp_path, text):
    out = insert(blank, {0: [task(text, (72, 72, 500, 110), size=16)]})
    qpdf_check(out, tmp_path)
    opens_everywhere(out)
    texts = readers(out, tmp_path)
    assert " ".join(words(texts["get_text_plain"])) == text
    # Every reader gives each character once and no other. Where they put a right-to-left run
    # among digits, a mark over its base, or the space between emoji is their own affair.
    for reader, read in texts.items():
        assert characters(read) == characters(text), reader


# Clusters: a base with a mark; ligatures; one glyph that two clusters spell differently;
# a character no font covers, drawn as the missing glyph.
CLUSTERS = {
    "combining-mark": "q\u0301 quick queen",
    "ligatures": "office fluffy",
    "one-glyph-two-spellings": "\u00e9t\u00e9 e\u0301te\u0301",
    "uncovered": "a\u1c5ab \u1c5a\ua500",
}


@pytest.mark.parametrize("text", CLUSTERS.values(), ids=CLUSTERS.keys())
def test_cluster_texts_read_back_exactly(blank, tmp_path, text):
    out = insert(blank, {0: [task(text, (72, 72, 500, 110), size=16)]})
    for reader, read in readers(out, tmp_path).items():
        if reader == "pdfium" and "\u1c5a" in text:
            # PDFium takes no /ActualText that the span's font cannot encode: it drops the
            # missing glyph's character, and never shows another in its place.
            assert set(characters(read)) <= set(characters(text)) and "\u1c5a" not in read
            continue
        assert " ".join(words(read)).replace("\r", "") == text, reader


# Right to left, a letter and its marks are one cluster of several glyphs, given with its text.
POINTED = {
    "hebrew": "שָׁלוֹם עוֹלָם",
    "arabic": "مَرْحَبًا بِكُمْ",
}


@pytest.mark.parametrize("text", POINTED.values(), ids=POINTED.keys())
def test_pointed_right_to_left_text_gives_each_character_once(blank, tmp_path, text):
    out = insert(blank, {0: [task(text, (72, 72, 500, 110), size=16)]})
    qpdf_check(out, tmp_path)
    letters = [c for c in text if c.isalpha()]
    for reader, read in readers(out, tmp_path).items():
        # Readers differ on where a mark goes, and PDFium also on where a pointed letter or
        # word goes; none loses or repeats a character.
        assert characters(read) == characters(text), reader
        if reader != "pdfium":
            assert [c for c in read if c.isalpha()] == letters, reader


# Lam-alef and the other ligatures of Arabic: one glyph for two letters, which readers put
# into logical order letter by letter. Arabic in no family is drawn in a font made for it.
LIGATURE_WORDS = "سلام كلام دولار فلا لا"


@pytest.mark.parametrize("family,font", [("", b"Amiri"), ("DejaVu Sans", b"DejaVuSans")], ids=["default", "dejavu"])
def test_right_to_left_ligatures_read_in_logical_order(blank, tmp_path, family, font):
    out = insert(blank, {0: [task(LIGATURE_WORDS, (72, 72, 500, 110), size=16, font_family=family)]})
    assert re.search(rb"/BaseFont ?/[A-Z]{6}\+" + font, out)
    for reader, read in readers(out, tmp_path).items():
        assert " ".join(words(read)) == LIGATURE_WORDS, reader
    # A line of one right-to-left glyph: PyMuPDF takes its text as stored, the others as
    # right-to-left text; the font made for Arabic draws lam and alef apart.
    alone = insert(blank, {0: [task("لا", (72, 72, 500, 110), size=16, font_family=family)]})
    for reader, read in readers(alone, tmp_path).items():
        assert read.strip() == "لا" or (reader == "pymupdf" and family), reader


@pytest.mark.parametrize("family,font", [
    ("Times New Roman", b"LiberationSerif"), ("Times", b"LiberationSerif"), ("serif", b"LiberationSerif"),
    ("Courier", b"LiberationMono"), ("Courier New", b"LiberationMono"), ("monospace", b"LiberationMono"),
    ("Arial", b"LiberationSans"), ("Helvetica", b"LiberationSans"), ("sans-serif", b"LiberationSans"),
    ("DejaVu Serif", b"DejaVuSerif"),
])
def test_standard_family_names_choose_the_family_of_the_same_metrics(blank, family, font):
    out = insert(blank, {0: [task("Family", (72, 72, 300, 100), font_family=family)]})
    assert re.findall(rb"/BaseFont ?/[A-Z]{6}\+([A-Za-z-]+)", out)[0].startswith(font)


def test_inserted_line_reads_as_words_beside_old_text(tmp_path):
    # PDFium read text placed glyph by glyph beside the page's own text as single letters.
    source = simple_pdf(b"BT /F1 15 Tf 72 720 Td (First Page) Tj ET")
    text = "Qvmark inserted سلام"
    out = insert(source, {0: [task(text, (36, 36, 336, 66))]})
    for reader, read in readers(out, tmp_path).items():
        assert text in " ".join(words(read)), reader


# Where a page's fonts come from: its own /Resources (inline or an object, with /Font inline, by
# reference, empty or absent), its parent's, or nowhere; keys before and after /Resources.
# Page 3 draws a square (object 4) with font object 5 where a /Font names one.
RESOURCE_SHAPES = {
    "inline-font-inline": ("<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
                           {}),
    "inline-font-reference": ("<< /Resources << /Font 6 0 R >> /Type /Page /Parent 2 0 R /Contents 4 0 R >>",
                              {6: "<< /F1 5 0 R >>"}),
    "inline-no-font-keys-after": (
        "<< /Type /Page /Resources << /ProcSet [/PDF /ImageB] /XObject << >> >> /MediaBox [0 0 612 792] "
        "/Contents 4 0 R /Parent 2 0 R >>", {}),
    "inline-empty": ("<< /Type /Page /Parent 2 0 R /Resources << >> /Contents 4 0 R /Rotate 0 >>", {}),
    "inline-empty-font": ("<< /Type /Page /Resources << /Font << >> >> /Parent 2 0 R /Contents 4 0 R >>", {}),
    "object-font-inline": ("<< /Type /Page /Parent 2 0 R /Resources 6 0 R /Contents 4 0 R >>",
                           {6: "<< /Font << /F1 5 0 R >> >>"}),
    "object-font-reference": ("<< /Type /Page /Parent 2 0 R /Resources 6 0 R /Contents 4 0 R >>",
                              {6: "<< /Font 7 0 R /ProcSet [/PDF] >>", 7: "<< /F1 5 0 R >>"}),
    "object-no-font": ("<< /Type /Page /Resources 6 0 R /Parent 2 0 R /Contents 4 0 R >>",
                       {6: "<< /ProcSet [/PDF] >>"}),
    "object-empty": ("<< /Type /Page /Parent 2 0 R /Resources 6 0 R /Contents 4 0 R >>", {6: "<< >>"}),
    "inherited-font": ("<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>", {}, "/Resources << /Font << /F1 5 0 R >> >>"),
    "inherited-no-font": ("<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>", {}, "/Resources << /ProcSet [/PDF] >>"),
    "inherited-object": ("<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>", {6: "<< >>"}, "/Resources 6 0 R"),
    "absent": ("<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>", {}),
    "keys-spelled-with-escapes": (
        "<< /Type /Page /Parent 2 0 R /Res#6Furces << /F#6Fnt << /F1 5 0 R >> >> /C#6Fntents 4 0 R >>", {}),
}


def shaped_pdf(page, objects, tree_extra=""):
    pdf = PdfBuilder()
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
    pdf.obj(2, f"<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] {tree_extra} >>")
    pdf.obj(3, page)
    pdf.stream(4, b"0 0 1 rg 300 600 50 50 re f")
    pdf.obj(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
    for num, text in objects.items():
        pdf.obj(num, text)
    return pdf.build()


@pytest.mark.parametrize("shape", RESOURCE_SHAPES.values(), ids=RESOURCE_SHAPES.keys())
def test_every_resources_shape_takes_text_and_rectangles(tmp_path, shape):
    source = shaped_pdf(*shape)
    text = "Inserted on every shape"
    out = insert(source, {0: [task(text, (72, 72, 400, 110), size=16)]})
    rects = Document(source).insert_rects_to_pages_json(
        json.dumps({"0": [{"rect": [72, 200, 200, 260], "color": [255, 0, 0], "pad": 0}]}))
    for result in (out, rects):
        qpdf_check(result, tmp_path)
        assert Document(result).page_rect(0) == [0, 0, 612, 792]
    for reader in (Document(out).get_text_plain(0), pdftotext(out, tmp_path), pdfium_text(out), pymupdf_text(out)):
        assert " ".join(words(reader)) == text
    # The old content still draws, under the new text and beside the rectangle.
    for result in (out, rects):
        assert (pixels(result)[150:190, 305:345, :3] == [0, 0, 255]).all()
    assert (pixels(rects)[202:258, 74:198, :3] == [255, 0, 0]).all()


def test_ink_inside_the_boxes_only(blank):
    rects = [(72, 72, 400, 110), (100, 300, 500, 340), (300, 600, 560, 700)]
    texts = [SCRIPTS["latin"], SCRIPTS["arabic"], "Several words that wrap\nover lines"]
    out = insert(blank, {0: [task(t, r, size=14, multiline=True) for t, r in zip(texts, rects)]})
    image = pixels(out)
    marks = ink(image)
    for rect in rects:
        assert (marks & box_mask(image.shape, [rect])).any(), rect
    assert not (marks & ~box_mask(image.shape, rects, grow=2)).any()


# Lines are placed as one block inside the box, and text too high for it shrinks until it fits.
TALL_TASKS = {
    "8-lines-in-200": ("\n".join(f"Line {i} of eight" for i in range(8)), (72, 72, 400, 272), 24, True),
    "12-lines-in-300": ("\n".join(f"Line {i} of twelve" for i in range(12)), (72, 72, 400, 372), 24, True),
    "10-lines-in-30": ("\n".join(f"Line {i}" for i in range(10)), (72, 72, 400, 102), 12, True),
    "size-200-in-30": ("Big", (72, 72, 400, 102), 200, False),
    "wrapped-words": ("word " * 80, (72, 72, 300, 150), 14, True),
}


@pytest.mark.parametrize("fit", [False, True], ids=["shrink", "squeeze"])
@pytest.mark.parametrize("text,rect,size,multiline", TALL_TASKS.values(), ids=TALL_TASKS.keys())
def test_text_too_high_for_its_box_shrinks_into_it(blank, text, rect, size, multiline, fit):
    out = insert(blank, {0: [task(text, rect, size=size, multiline=multiline)]}, fit=fit)
    image = pixels(out)
    marks = ink(image)
    assert not (marks & ~box_mask(image.shape, [rect], grow=1)).any()
    rows = numpy.nonzero(marks.any(axis=1))[0]
    # The block fills the box's height: shrunk no further than it must be.
    assert rows.max() - rows.min() > 0.6 * (rect[3] - rect[1])
    assert " ".join(words(pdfium_text(out))) == " ".join(words(text))


def test_text_on_a_rotated_page_reads_upright(tmp_path):
    # The same displayed page, once drawn upright and once through /Rotate 90.
    upright = simple_pdf(b"", font=False, mediabox="0 0 612 792")
    rotated = simple_pdf(b"", font=False, mediabox="0 0 792 612", page_extra="/Rotate 90")
    page_tasks = {0: [task("Upright text 123", (72, 100, 400, 140), size=20)]}
    a, b = pixels(insert(upright, page_tasks)), pixels(insert(rotated, page_tasks))
    assert a.shape == b.shape
    assert ink(a).sum() > 500
    assert (ink(a) != ink(b)).mean() < 0.002
    assert " ".join(words(pdftotext(insert(rotated, page_tasks), tmp_path))) == "Upright text 123"


def test_second_insertion_keeps_both_texts(blank, tmp_path):
    first = insert(blank, {0: [task("First pass", (72, 72, 400, 110)), task("你好", (72, 120, 400, 150))]})
    second = insert(first, {0: [task("Second pass", (72, 200, 400, 240)), task("世界", (72, 250, 400, 280))]})
    qpdf_check(second, tmp_path)
    assert words(pdfium_text(second)) == ["First", "pass", "你好", "Second", "pass", "世界"]
    marks = ink(pixels(second))
    for y0, y1 in [(72, 110), (120, 150), (200, 240), (250, 280)]:
        assert marks[y0:y1, 72:400].any()


def test_cid_keyed_cff_font(blank, tmp_path):
    fonts = BUILD_FONTS / "cjk"
    if not fonts.is_dir():
        pytest.skip("no CID-keyed test font (fonts-noto-cjk, then the C++ test build)")
    out = insert(blank, {0: [task(SCRIPTS["chinese"], (72, 72, 400, 110), size=24)]}, str(fonts))
    qpdf_check(out, tmp_path)
    assert len(out) < 500_000  # a subset of a 16 MB font
    assert pdfium_text(out) == SCRIPTS["chinese"]
    assert pdftotext(out, tmp_path).strip() == SCRIPTS["chinese"]
    assert ink(pixels(out))[72:110, 72:400].sum() > 200


def test_fonts_taken_by_their_content(blank, tmp_path):
    # A Type 1 program named .otf, and a collection (fonts-noto-cjk) named .ttf.
    type1 = pathlib.Path("/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1")
    collection = pathlib.Path("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc")
    if not (type1.exists() and collection.exists()):
        pytest.skip("fonts-urw-base35 or fonts-noto-cjk missing")
    fonts = tmp_path / "fonts"
    fonts.mkdir()
    shutil.copy(type1, fonts / "NimbusSans-Regular.otf")
    shutil.copy(collection, fonts / "NotoSansCJK-Regular.ttf")
    text = "你好 Hello"
    out = insert(blank, {0: [task(text, (72, 72, 400, 110), size=16, font_family="Nimbus Sans"),
                             task(text, (72, 120, 400, 160), size=16, font_family="Noto Sans CJK KR")]}, str(fonts))
    qpdf_check(out, tmp_path)
    # The Type 1 program was never taken; one face of the collection, reduced, was.
    assert b"Nimbus" not in out and b"+NotoSansCJKkr-Regular" in out
    assert len(out) - len(blank) < 500_000, len(out)  # two faces of a 19 MB collection
    path = tmp_path / "out.pdf"
    path.write_bytes(out)
    poppler = subprocess.run(["pdftotext", str(path), "-"], capture_output=True, text=True)
    assert poppler.stderr == "" and words(poppler.stdout) == words(text) * 2
    assert words(pdfium_text(out)) == words(text) * 2


def test_too_wide_line_shrinks_or_squeezes(blank):
    text = "A line far too long for the little box it is given"
    narrow = {0: [task(text, (72, 72, 172, 110), size=20)]}
    for fit in (False, True):
        marks = ink(pixels(insert(blank, narrow, fit=fit)))
        columns = numpy.nonzero(marks.any(axis=0))[0]
        rows = numpy.nonzero(marks.any(axis=1))[0]
        assert columns.min() >= 70 and columns.max() <= 174
        height = rows.max() - rows.min()
        # Shrinking makes the glyphs small; squeezing keeps their height.
        assert (height > 12) == fit, height


# Text that would fit its box only below 2 points is refused, never written as "0.003 Tf".
ILLEGIBLE = {
    "one-line": (" ".join(["word"] * 2000), (72, 72, 300, 100), False),
    "many-lines": (" ".join(["word"] * 20000), (72, 72, 172, 102), True),
}


@pytest.mark.parametrize("fit", [False, True], ids=["shrink", "squeeze"])
@pytest.mark.parametrize("text,rect,multiline", ILLEGIBLE.values(), ids=ILLEGIBLE.keys())
def test_text_legible_only_below_two_points_refused(blank, text, rect, multiline, fit):
    fitting = task("fits", (72, 300, 300, 330))
    how = "squeezed to glyphs " if fit and not multiline else "at "
    with pytest.raises(ValueError, match=f'^page "1", task 1, "text": fits its box only {how}' + r"\d+\.\d+ points"
                                         r"( wide)?, below the smallest legible size of 2 points$"):
        insert(blank, {1: [fitting, task(text, rect, multiline=multiline)]}, fit=fit)


def test_shrunk_line_drawn_as_measured(blank):
    # Shrunk to a size between 2 and 3 points: the glyphs end where the layout measured them.
    text = " ".join(f"w{i}" for i in range(60))
    out = insert(blank, {0: [task(text, (72, 72, 372, 100))]})
    import pymupdf  # a test oracle only

    with pymupdf.open(stream=out) as doc:
        spans = [span for block in doc[0].get_text("dict")["blocks"] for line in block["lines"]
                 for span in line["spans"]]
    assert all(2 <= span["size"] < 3 for span in spans)
    assert max(span["bbox"][2] for span in spans) <= 372.01
    columns = numpy.nonzero(ink(pixels(out)).any(axis=0))[0]
    assert columns.max() <= 373


def test_results(blank, tmp_path):
    path = tmp_path / "in.pdf"
    path.write_bytes(blank)
    for doc in (Document(blank), Document(str(path))):
        for method in (doc.insert_text_to_pages_json, doc.insert_text_to_pages_fit_spacing_json):
            assert method("{}") == blank  # nothing done: the input as it is
            assert method("null", "") == blank
            out = method(tasks_json({0: [task("Saved again", (72, 72, 300, 100))]}))
            # Saved once more by PDFium: one complete file, no incremental section.
            assert out.count(b"%%EOF") == 1 and not out.startswith(blank)
    gone = Document(str(path))
    path.unlink()
    assert gone.insert_text_to_pages_json("{}") == blank  # the file as it was at opening


def test_file_without_cross_reference_section_refused(blank):
    # The objects and a trailer, nothing to chain an update to: the engine reads them by repair.
    bare = blank[:blank.index(b"xref\n")] + b"trailer\n<< /Root 1 0 R >>\n%%EOF\n"
    doc = Document(bare)
    assert doc.page_count() == 2
    for call in (lambda: doc.insert_text_to_pages_json(tasks_json({0: [task("x", (10, 10, 100, 40))]})),
                 lambda: doc.insert_rects_to_pages_json('{"0": [{"rect": [10, 10, 50, 50], "color": [0, 0, 0]}]}')):
        with pytest.raises(RuntimeError, match="^cannot update a file without a cross-reference section$"):
            call()


def test_page_dictionary_that_cannot_be_copied_whole_refused():
    # One changed byte, "/CropBox" as "/Crop<ox", opens a hexadecimal string for readers that
    # walk tokens, which then end the dictionary elsewhere than readers that count brackets:
    # a copy would lose /MediaBox and the end of /Resources for some of them.
    pdf = text_pages([b"BT /F1 12 Tf 72 700 Td (Hello) Tj ET"])
    pdf.obj(10, "<< /Type /Page /Parent 2 0 R /Crop<ox [0 0 612 792] /MediaBox [0 0 612 792] "
                "/Resources << /Font << /F1 3 0 R >> >> /Contents 11 0 R >>")
    doc = Document(pdf.build())
    assert doc.page_count() == 1
    message = (r"^page_index 0: the page dictionary \(object 10\) cannot be copied faithfully: readers take it "
               r"to end at different places")
    for call in (lambda: doc.insert_text_to_pages_json(tasks_json({0: [task("x", (10, 10, 100, 40))]})),
                 lambda: doc.insert_rects_to_pages_json('{"0": [{"rect": [10, 10, 50, 50], "color": [0, 0, 0]}]}')):
        with pytest.raises(RuntimeError, match=message):
            call()


def info_object(data, tmp_path):
    """qpdf's view of the object the trailer's /Info names; empty when the trailer names none
    (PDFium's re-save drops a dangling /Info)."""
    path = tmp_path / "info.pdf"
    path.write_bytes(data)
    trailer = subprocess.run(["qpdf", "--show-object=trailer", str(path)], capture_output=True, text=True).stdout
    info = re.search(r"/Info (\d+) 0 R", trailer)
    if info is None:
        return ""
    number = info.group(1)
    return subprocess.run(["qpdf", f"--show-object={number}", str(path)], capture_output=True, text=True).stdout


def test_new_objects_never_take_a_number_the_file_refers_to(blank, tmp_path):
    # The trailer names /Info 7 0 R, an object the file does not hold (its highest is 6).
    source = blank.replace(b"/Root 1 0 R", b"/Root 1 0 R /Info 7 0 R")
    doc = Document(source)
    for out in (doc.insert_text_to_pages_json(tasks_json({0: [task("x", (10, 10, 100, 40))]})),
                doc.insert_rects_to_pages_json('{"0": [{"rect": [10, 10, 50, 50], "color": [0, 0, 0]}]}')):
        assert "stream" not in info_object(out, tmp_path)


def test_timings_on_standard_error(blank, capfd):
    doc = Document(blank)
    doc.insert_text_to_pages_json(tasks_json({0: [task("x", (10, 10, 100, 40))]}))
    doc.insert_rects_to_pages_json('{"0": [{"rect": [10, 10, 50, 50], "color": [0, 0, 0]}]}')
    out, err = capfd.readouterr()
    assert out == ""
    assert "Text Insert Profiling:\n  Font Resolve: " in err and "Rect Insert Profiling:\n  Streams Gen : " in err


@pytest.mark.parametrize("json_str", ["not json", "{", '{"0": []} x'])
def test_text_that_is_no_json_refused(blank, json_str):
    doc = Document(blank)
    for method in (doc.insert_text_to_pages_json, doc.insert_text_to_pages_fit_spacing_json,
                   doc.insert_rects_to_pages_json):
        with pytest.raises(RuntimeError, match="^JSON parse error: .*syntax error"):
            method(json_str)


def bad(**changes):
    """One text task with the given keys changed (None removes a key), as JSON."""
    fields = {"text": "x", "rect": [10, 10, 100, 40], "color": [0, 0, 0], **changes}
    return json.dumps({"0": [task("ok", (10, 50, 100, 80)), {k: v for k, v in fields.items() if v is not None}]})


# Each refused with the page key, the task's position and the key, whatever reader would
# have made of it; nothing is written.
BAD_TEXT_TASKS = {
    "negative-size": (bad(size=-12), 'page "0", task 1, "size": must be from 1 to 4096 points, not -12'),
    "zero-size": (bad(size=0), 'page "0", task 1, "size": must be from 1 to 4096 points, not 0'),
    "tiny-size": (bad(size=1e-30), 'page "0", task 1, "size": must be from 1 to 4096 points, not 1e-30'),
    "inverted-rect": (bad(rect=[100, 10, 10, 40]), 'page "0", task 1, "rect": [100, 10, 10, 40] must have x0 < x1'),
    "zero-area-rect": (bad(rect=[10, 40, 100, 40]), 'page "0", task 1, "rect": [10, 40, 100, 40] must have x0 < x1'),
    "off-page-rect": (bad(rect=[700, 10, 800, 40]), 'page "0", task 1, "rect": lies outside the page '
                                                     '(0, 0, 612.000, 792.000)'),
    "five-numbers": (bad(rect=[10, 10, 100, 40, 5]), 'page "0", task 1, "rect": must be an array of 4 numbers, '
                                                      'not an array of 5'),
    "colour-above-255": (bad(color=[0, 300, 0]), 'page "0", task 1, "color": must be an array of 3 numbers from 0'),
    "negative-colour": (bad(color=[-1, 0, 0]), 'page "0", task 1, "color": must be an array of 3 numbers from 0'),
    "rect-missing": (bad(rect=None), 'page "0", task 1, "rect": is missing'),
    "text-number": (bad(text=5), 'page "0", task 1, "text": must be a string, not number'),
    "bold-number": (bad(bold=1), 'page "0", task 1, "bold": must be true or false, not number'),
    "task-array": ('{"0": [[1, 2]]}', 'page "0", task 0: must be an object, not array'),
    "duplicate-page": (json.dumps({"0": [], "00": [task("x", (10, 10, 100, 40))]}),
                       'page keys "0" and "00" both name page 0'),
    "repeated-page-key": ('{"0": [], "0": [%s]}' % json.dumps(task("x", (10, 10, 100, 40))),
                          'page keys "0" and "0" both name page 0'),
    "page-value-object": ('{"0": {"text": "x"}}', 'page "0": must be a list of tasks, not object'),
    "key": ('{"x": []}', 'page key "x" is not a number'),
    "key-overflow": ('{"99999999999": []}', 'page key "99999999999" is out of range'),
    "top-level-number": ("5", "the task list is number, not an object or an array of pages"),
}


@pytest.mark.parametrize("json_str,message", BAD_TEXT_TASKS.values(), ids=BAD_TEXT_TASKS.keys())
def test_bad_tasks_refused_naming_the_task(blank, json_str, message):
    doc = Document(blank)
    for method in (doc.insert_text_to_pages_json, doc.insert_text_to_pages_fit_spacing_json):
        with pytest.raises(ValueError, match="^" + re.escape(message)):
            method(json_str)


def test_unknown_keys_ignored(blank):
    out = Document(blank).insert_text_to_pages_json(json.dumps({"0": [task("Kept", (72, 72, 300, 100), note=[1])]}))
    assert pdfium_text(out) == "Kept"


@pytest.mark.parametrize("key", ["-1", "2", "99999999"])
def test_page_index_out_of_range_refused(blank, key):
    doc = Document(blank)
    with pytest.raises(RuntimeError, match="^page_index out of range$"):
        doc.insert_text_to_pages_json(json.dumps({key: [task("x", (10, 10, 100, 40))], "0": []}))


def test_page_key_read_as_its_leading_number(blank):
    out = Document(blank).insert_text_to_pages_json(json.dumps({"1abc": [task("Page two", (72, 72, 300, 100))],
                                                               "0x1": [task("Page one", (72, 72, 300, 100))]}))
    assert pdfium_text(out, 1) == "Page two"
    assert pdfium_text(out, 0) == "Page one"


def encrypted(tmp_path, data):
    source, target = tmp_path / "plain.pdf", tmp_path / "encrypted.pdf"
    source.write_bytes(data)
    subprocess.run(["qpdf", "--encrypt", "", "owner", "256", "--", str(source), str(target)], check=True)
    return target.read_bytes()


def test_encrypted_document_refused(blank, tmp_path):
    doc = Document(encrypted(tmp_path, blank))
    assert doc.is_encrypted()
    for call in (lambda: doc.insert_text_to_pages_json(tasks_json({0: [task("x", (10, 10, 100, 40))]})),
                 lambda: doc.insert_text_to_pages_fit_spacing_json(tasks_json({0: [task("x", (10, 10, 100, 40))]})),
                 lambda: doc.insert_rects_to_pages_json('{"0": [{"rect": [10, 10, 50, 50], "color": [0, 0, 0]}]}')):
        with pytest.raises(RuntimeError, match="^cannot insert into an encrypted document$"):
            call()


LOCALE_SCRIPT = """
import locale, sys
locale.setlocale(locale.LC_ALL, "de_DE.UTF-8")
assert locale.localeconv()["decimal_point"] == ","
import quorvex_core
doc = quorvex_core.Document(open(sys.argv[1], "rb").read())
open(sys.argv[2], "wb").write(doc.insert_rects_to_pages_json(
    '{"0": [{"rect": [10.25, 20.5, 50, 60], "pad": 0, "color": [255, 128, 0]}]}'))
open(sys.argv[3], "wb").write(doc.insert_text_to_pages_json(
    '{"0": [{"text": "\u05e9\u05dc\u05d5\u05dd", "rect": [10.5, 20.25, 300, 60], "size": 11.5, "color": [255, 128, 0],'
    ' "bold": true, "font_family": "Ezra SIL"}]}'))
"""


def test_numbers_written_with_a_point_under_a_comma_locale(blank, tmp_path):
    locales = tmp_path / "locales"
    locales.mkdir()
    made = subprocess.run(["localedef", "-i", "de_DE", "-f", "UTF-8", str(locales / "de_DE.UTF-8")],
                          capture_output=True)
    if made.returncode not in (0, 1) or not (locales / "de_DE.UTF-8").exists():
        pytest.skip("cannot make a comma-decimal locale")
    source, rects, text = tmp_path / "in.pdf", tmp_path / "rects.pdf", tmp_path / "text.pdf"
    source.write_bytes(blank)
    subprocess.run([sys.executable, "-c", LOCALE_SCRIPT, str(source), str(rects), str(text)], check=True,
                   env={**os.environ, "LOCPATH": str(locales)})
    assert b"1.000 0.502 0.000 rg\n10.250 732.000 39.750 39.500 re\n" in rects.read_bytes()
    expanded = tmp_path / "expanded.pdf"
    subprocess.run(["qpdf", "--qdf", "--object-streams=disable", str(text), str(expanded)], check=True)
    operators = [line for line in expanded.read_bytes().splitlines()
                 if line.endswith((b" Tm", b" Tf", b" rg", b" RG", b" w"))]
    assert b"0.3450 w" in operators and any(line.endswith(b" 11.500 Tf") for line in operators)
    assert not any(re.search(rb"\d,\d", line) for line in operators)
