"""Whatever state a page's old content leaves open, inserted text and rectangles draw and read
as if the page held nothing else; and files with bytes before their header take updates that
qpdf reads without repair."""

import json
import subprocess

import pytest

import quorvex_core
from insertion_checks import ink, pdfium_text, pdftotext, pixels, pymupdf_text, qpdf_check
from pdfgen import PdfBuilder, simple_pdf

Document = quorvex_core.Document
TEXT = "Fresh inserted words"

# Old content that ends with something open: a save with a scale before it, a restore too
# many, a marked-content sequence (ActualText, a hidden layer), a text object, a string, an
# array, a dictionary, an inline image, a comment.
OPEN_SHAPES = {
    "scale-then-open-save": b"0.1 0 0 0.1 0 0 cm q 0 0 1 rg 0 0 10 10 re f",
    "extra-restore": b"0 0 1 rg 0 0 10 10 re f Q Q",
    "open-actualtext": b"/Span <</ActualText (HIDDEN)>> BDC",
    "open-hidden-layer": b"/OC /L1 BDC",
    "open-text-object": b"BT /F1 12 Tf 10 10 Td (old) Tj",
    "open-string": b"BT /F1 12 Tf 10 10 Td (old (nested Tj ET",
    "open-hex-string": b"BT /F1 12 Tf 10 10 Td <4142 Tj ET",
    "open-array": b"BT /F1 12 Tf 10 10 Td [(old) 5 (x) TJ ET",
    "open-dictionary": b"/Span << /ActualText (HIDDEN) BDC",
    "open-inline-image": b"q 10 0 0 10 0 0 cm BI /W 2 /H 2 /BPC 8 /CS /G ID \x00\x00",
    "comment-at-end": b"0 0 1 rg 0 0 10 10 re f % a comment",
    "undecodable-inline-image": b"q 10 0 0 10 0 0 cm BI /W 2 /H 2 /BPC 8 /CS /G /F /Lzw ID \x00\x00\x00\x00 EI Q",
}

# Old content after which readers end an inline image in different places, and some would
# take the new content into it: the page is refused. Its dictionary left open (poppler takes
# what follows for more keys, MuPDF refuses an image closed with no data); the data of a
# filter PDFium does not know opening a string (PDFium reads it for operands).
UNCLOSABLE = {
    "inline-image-dictionary": b"q BI /W 2 /H 2 /CS /G",
    "inline-image-key": b"q BI /W 2 /H",
    "unknown-filter-string-in-data": b"q 10 0 0 10 0 0 cm BI /W 2 /H 2 /BPC 8 /CS /G /F /Lzw ID (\x00\x00\x00 EI Q",
    "unknown-filter-array": b"BI /W 2 /H 2 /BPC 8 /CS /G /Filter [/Lzw] ID <0000 EI",
}


def page_with(content):
    """One page drawing `content`, with Helvetica as /F1 and a layer /L1 that is hidden."""
    pdf = PdfBuilder()
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [6 0 R] /D << /OFF [6 0 R] >> >> >>")
    pdf.obj(2, "<< /Type /Pages /Kids [4 0 R] /Count 1 >>")
    pdf.obj(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
    pdf.obj(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
               "/Resources << /Font << /F1 3 0 R >> /Properties << /L1 6 0 R >> >> /Contents 5 0 R >>")
    pdf.stream(5, content)
    pdf.obj(6, "<< /Type /OCG /Name (Hidden) >>")
    return pdf.build(root=1)


def qpdf_finds_no_error(data, tmp_path):
    """qpdf may warn about the old content's own syntax, as it does for the input."""
    path = tmp_path / "checked.pdf"
    path.write_bytes(data)
    check = subprocess.run(["qpdf", "--check", str(path)], capture_output=True, text=True)
    assert check.returncode != 2 and "damaged" not in check.stderr, check.stdout + check.stderr


@pytest.mark.parametrize("content", OPEN_SHAPES.values(), ids=OPEN_SHAPES.keys())
def test_old_content_left_open_cannot_change_the_new_text(tmp_path, content):
    doc = Document(page_with(content))
    out = doc.insert_text_to_pages_json(json.dumps(
        {"0": [{"text": TEXT, "rect": [72, 72, 400, 110], "size": 16, "color": [0, 0, 0]}]}))
    qpdf_finds_no_error(out, tmp_path)
    for reader, read in {"get_text_plain": Document(out).get_text_plain(0), "pdftotext": pdftotext(out, tmp_path),
                         "pdfium": pdfium_text(out), "pymupdf": pymupdf_text(out)}.items():
        assert TEXT in " ".join(read.split()) and "HIDDEN" not in read, reader
    assert ink(pixels(out))[72:110, 72:400].sum() > 400

    rects = doc.insert_rects_to_pages_json(json.dumps(
        {"0": [{"rect": [100, 200, 200, 300], "color": [255, 0, 0], "pad": 0}]}))
    qpdf_finds_no_error(rects, tmp_path)
    assert (pixels(rects)[202:298, 102:198, :3] == [255, 0, 0]).all()


@pytest.mark.parametrize("content", UNCLOSABLE.values(), ids=UNCLOSABLE.keys())
def test_old_content_no_new_content_could_follow_refused(content):
    doc = Document(page_with(content))
    message = "^cannot insert on page 0: its content leaves an inline image open that readers close in different places$"
    with pytest.raises(RuntimeError, match=message):
        doc.insert_text_to_pages_json(json.dumps({"0": [{"text": TEXT, "rect": [72, 72, 400, 110], "color": [0, 0, 0]}]}))
    with pytest.raises(RuntimeError, match=message):
        doc.insert_rects_to_pages_json(json.dumps({"0": [{"rect": [100, 200, 200, 300], "color": [255, 0, 0]}]}))


def test_balanced_old_content_keeps_one_save_around_it():
    source = simple_pdf(b"q 0 0 1 rg 0 0 10 10 re f Q")
    out = Document(source).insert_rects_to_pages_json(json.dumps({"0": [{"rect": [10, 10, 50, 50], "color": [0, 0, 0]}]}))
    update = out[len(source):]
    # The call's two wrapper streams and the new stream: nothing of a page's own.
    assert update.count(b"stream\n\nq\n\nendstream") == 1 and update.count(b"stream\n\nQ\n\nendstream") == 1
    assert update.count(b" obj\n") == 4


@pytest.mark.parametrize("kind", ["text", "rect"])
def test_update_of_a_file_with_bytes_before_its_header(tmp_path, kind):
    source = b"Bytes before the header\n" * 3 + simple_pdf(b"0 0 1 rg 10 10 50 50 re f", font=False)
    qpdf_check(source, tmp_path)
    doc = Document(source)
    if kind == "text":
        # The incremental update itself, as PDFium's re-save would hide its offsets.
        out = doc.insert_text_to_pages_json(json.dumps(
            {"0": [{"text": TEXT, "rect": [72, 72, 400, 110], "color": [0, 0, 0]}]}))
    else:
        out = doc.insert_rects_to_pages_json(json.dumps(
            {"0": [{"rect": [100, 200, 200, 300], "color": [255, 0, 0]}]}))
    path = tmp_path / "out.pdf"
    path.write_bytes(out)
    check = subprocess.run(["qpdf", "--check", str(path)], capture_output=True, text=True)
    assert check.returncode == 0 and "damaged" not in check.stderr, check.stdout + check.stderr
