"""Document: opening from paths and bytes, page count, encryption flag, page rectangles."""

import json
import os
import shutil
import subprocess
import sys

import pytest

import quorvex_core
from conftest import BYTES_LIKE, BYTES_LIKE_IDS, CORPUS
from pdfgen import PdfBuilder, simple_pdf, text_pages

Document = quorvex_core.Document
CANNOT_OPEN = "Cannot open PDF file or xref not found"
OUT_OF_RANGE = "page_index out of range"


def test_path_and_bytes_open_alike(two_page_pdf):
    by_path = Document(str(two_page_pdf))
    by_bytes = Document(two_page_pdf.read_bytes())
    assert by_path.page_count() == by_bytes.page_count() == 2
    assert by_path.page_rect(1) == by_bytes.page_rect(1) == [0.0, 0.0, 612.0, 792.0]


@pytest.mark.parametrize("make", BYTES_LIKE, ids=BYTES_LIKE_IDS)
def test_bytes_like_objects_are_pdf_data(two_page_pdf, make):
    doc = Document(make(two_page_pdf.read_bytes()))
    assert doc.page_count() == 2
    assert doc.get_text_plain(1) == "Hello\n"
    assert doc.render_page(1, scale=0.1)["width"] == 61  # PDFium reads the same bytes
    # A path's bytes are data that is no PDF: the file is not opened.
    assert Document(make(str(two_page_pdf).encode())).page_count() == 0


def test_paths_that_do_not_open(tmp_path):
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    (tmp_path / "a.pdf").write_bytes(simple_pdf())
    for path in [tmp_path / "missing.pdf", tmp_path, fifo]:
        with pytest.raises(RuntimeError, match=f"^{CANNOT_OPEN}$"):
            Document(str(path))
    with pytest.raises(RuntimeError, match=f"^{CANNOT_OPEN}$"):
        Document(str(tmp_path / "a.pdf") + "\0.txt")  # not truncated at the NUL


# Opens the file named by the first argument, lets the parent shorten it, then reads every page
# the ways a caller would and prints the results as JSON.
READ_AFTER_SHORTENING = r"""
import json, sys
import quorvex_core
doc = quorvex_core.Document(sys.argv[1])
print("opened", flush=True)
sys.stdin.readline()
pages = range(doc.page_count())
print(json.dumps({"text": [doc.get_text_plain(i) for i in pages], "all": doc.get_all_text(),
                  "dict": [doc.get_json(i) for i in pages],
                  "redacted": len(doc.redact_pages_bytes({i: [[0, 0, 612, 792]] for i in pages}))}))
"""


def test_file_shortened_under_an_open_document(tmp_path):
    # Pages far apart in the file, so that the later ones lie past the shortened end.
    pages = [b"BT /F1 12 Tf 72 700 Td (Page %d) Tj ET %% " % i + b"x" * 40000 for i in range(6)]
    data = simple_pdf(pages)
    expected = Document(data)
    path = tmp_path / "shortened.pdf"
    path.write_bytes(data)
    for length in [len(data) // 3, 0]:
        child = subprocess.Popen([sys.executable, "-c", READ_AFTER_SHORTENING, str(path)], stdin=subprocess.PIPE,
                                 stdout=subprocess.PIPE, text=True)
        assert child.stdout.readline() == "opened\n"
        os.truncate(path, length)
        out, _ = child.communicate("\n", timeout=60)
        assert child.returncode == 0, f"shortened to {length}: exit status {child.returncode}"
        read = json.loads(out)
        assert read["text"] == [expected.get_text_plain(i) for i in range(6)]
        assert read["all"] == expected.get_all_text()
        assert read["dict"] == [expected.get_json(i) for i in range(6)]
        assert read["redacted"] > len(data)
        path.write_bytes(data)


def test_any_bytes_open(tmp_path):
    for data in [b"", b"not a pdf at all"]:
        doc = Document(data)
        assert doc.page_count() == 0
        with pytest.raises(RuntimeError, match=f"^{OUT_OF_RANGE}$"):
            doc.page_rect(0)
    (tmp_path / "empty.pdf").write_bytes(b"")
    assert Document(str(tmp_path / "empty.pdf")).page_count() == 0


ROTATED = [0.0, 0.0, 792.0, 612.0000610351562]


@pytest.mark.parametrize("extra,expected", [
    ("", [0.0, 0.0, 612.0, 792.0]),
    ("/Rotate 44", [0.0, 0.0, 612.0, 792.0]),
    ("/Rotate 360", [0.0, 0.0, 612.0, 792.0]),
    ("/Rotate 720", [0.0, 0.0, 612.0, 792.0]),
    ("/Rotate -360", [0.0, 0.0, 612.0, 792.0]),
    ("/Rotate 90", ROTATED),
    ("/Rotate 45", ROTATED),
    ("/Rotate -270", ROTATED),
    ("/Rotate 180", [0.0, 0.0, 612.0000610351562, 792.0000610351562]),
    ("/Rotate 270", [0.0, 0.0, 792.0, 612.0]),
    ("/Rotate -90", [0.0, 0.0, 792.0, 612.0]),
    ("/CropBox [100 100 300 400]", [0.0, 0.0, 200.0, 300.0]),
    ("/CropBox [0 0 0 0]", [0.0, 0.0, 0.0, 0.0]),
    ("/CropBox [300 400 100 100]", [0.0, 0.0, 200.0, 300.0]),  # corners in another order
    ("/CropBox [0 0 1e39 10]", [0.0, 0.0, 612.0, 792.0]),  # too large for a float: no crop box
], ids=["none", "44", "360", "720", "-360", "90", "45", "-270", "180", "270", "-90", "crop", "zero-crop",
        "reversed-crop", "infinite-crop"])
def test_page_rect(extra, expected):
    assert Document(simple_pdf(b"", page_extra=extra)).page_rect(0) == expected


@pytest.mark.parametrize("mediabox", ["0 0 1e39 792", "-1e39 0 612 792"])
def test_page_rect_of_a_box_too_large_for_a_float(mediabox):
    # The box counts as missing (the default A4 applies) instead of making every extent infinite.
    assert Document(simple_pdf(b"", mediabox=mediabox)).page_rect(0) == [0.0, 0.0, 595.0, 842.0]


@pytest.mark.parametrize("extra", ["", "/Rotate 90"], ids=["upright", "turned"])
def test_page_rect_of_a_page_wider_than_the_float_range(extra):
    # 6e38 points across: held to the largest float, the width and height the text outputs give.
    doc = Document(simple_pdf(b"BT /F1 12 Tf 72 700 Td (Hi) Tj ET", mediabox="-3e38 -3e38 3e38 3e38",
                              page_extra=extra))
    page = doc.get_dict(0)
    largest = 3.4028234663852886e+38
    assert doc.page_rect(0) == [0.0, 0.0, largest, largest] == [0.0, 0.0, page["width"], page["height"]]


def test_page_rect_index(doc):
    for index in (-1, 2):
        with pytest.raises(RuntimeError, match=f"^{OUT_OF_RANGE}$"):
            doc.page_rect(index)
    assert doc.page_rect(page_index=1) == doc.page_rect(1)


def test_clear_page_cache_changes_nothing(doc):
    before = [doc.page_rect(i) for i in range(2)]
    assert doc.clear_page_cache() is None
    assert [doc.page_rect(i) for i in range(2)] == before


def revised_pdf(xref, objstm, **damage):
    """A page whose MediaBox an update changes: page_rect shows which revision was read."""
    pdf = PdfBuilder(xref=xref, compress=False)
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
    pdf.obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>")
    if objstm:
        pdf.compress(1, 2, 3)
    pdf.update(xref)
    pdf.obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] >>")
    if objstm:
        pdf.compress(3)
    return pdf.build(**damage)


# A classic table cannot list compressed objects: that combination does not exist.
@pytest.mark.parametrize("xref,objstm", [("table", False), ("stream", False), ("hybrid", False), ("stream", True),
                                         ("hybrid", True)],
                         ids=["table-plain", "stream-plain", "hybrid-plain", "stream-objstm", "hybrid-objstm"])
def test_cross_reference_layouts(xref, objstm):
    doc = Document(revised_pdf(xref, objstm))
    assert doc.page_count() == 1
    assert doc.page_rect(0) == [0.0, 0.0, 200.0, 300.0]


# Bytes before "%PDF-": a mail header, a run of NUL bytes. Offsets count from the header;
# the objects inside object streams are found only through the cross-reference stream.
@pytest.mark.parametrize("prefix", [b"\0" * 7, b"Received: by mail\r\n" * 20, b"\0" * 1000],
                         ids=["7-nul", "mail-header", "1000-nul"])
def test_bytes_before_the_header(prefix):
    doc = Document(prefix + revised_pdf("stream", True))
    assert doc.page_count() == 1
    assert doc.page_rect(0) == [0.0, 0.0, 200.0, 300.0]


TYPESET_BOOK = CORPUS / "sample-files/009-pdflatex-geotopo/GeoTopo-komprimiert.pdf"


@pytest.mark.skipif(not TYPESET_BOOK.is_file(), reason=f"{TYPESET_BOOK} not found")
def test_bytes_before_the_header_of_a_typeset_book():
    data = TYPESET_BOOK.read_bytes()
    plain, prefixed = Document(data), Document(b"\0" * 7 + data)
    assert prefixed.page_count() == plain.page_count() == 117
    for index in (0, 116):
        assert prefixed.get_text_plain(index) == plain.get_text_plain(index)


def test_prev_loop_ends():
    # The original section's /Prev names the update's section: a loop of two.
    data = revised_pdf("table", False, prev_override={0: 10 ** 9})
    newest = b"%010d" % data.rindex(b"xref")
    doc = Document(data.replace(b"/Prev 1000000000", b"/Prev " + newest))
    assert doc.page_rect(0) == [0.0, 0.0, 200.0, 300.0]


def test_comments_inside_reference_arrays():
    # Comments stand between references as white space does, and a "]" inside one ends nothing:
    # a generator that ends every line with a comment must not lose the pages or contents.
    pdf = text_pages([b"BT /F1 12 Tf 72 700 Td (%s) Tj ET" % word for word in (b"one", b"two", b"three")])
    pdf.obj(2, "<< /Type /Pages /Count 3 /Kids [ %first kid ]\n 10 0 R %\n 12 0 R\r% ] [\r\r\n 14 0 R %\n] >>")
    pdf.obj(10, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                "/Contents [11 0 R %]\n 20 0 R] >>")
    pdf.stream(20, b"BT /F1 12 Tf 72 600 Td (more) Tj ET")
    doc = Document(pdf.build())
    assert doc.page_count() == 3
    assert doc.get_text_plain(0).split() == ["one", "more"]
    assert doc.get_text_plain(2).split() == ["three"]


qpdf = pytest.mark.skipif(shutil.which("qpdf") is None, reason="qpdf not installed")


def run_qpdf(tmp_path, *args):
    source = tmp_path / "in.pdf"
    source.write_bytes(simple_pdf(b"BT /F1 12 Tf (Hi) Tj ET", pages=3, page_extra="/Rotate 90"))
    out = tmp_path / "out.pdf"
    subprocess.run(["qpdf", *args, str(source), str(out)], check=True)
    return out


@qpdf
def test_linearized(tmp_path):
    doc = Document(str(run_qpdf(tmp_path, "--linearize", "--object-streams=disable")))
    assert doc.page_count() == 3
    assert not doc.is_encrypted()
    assert doc.page_rect(2) == ROTATED


@qpdf
def test_encrypted_still_opens(tmp_path):
    doc = Document(str(run_qpdf(tmp_path, "--encrypt", "user", "owner", "256", "--")))
    assert doc.is_encrypted()
    assert doc.page_count() == 3
