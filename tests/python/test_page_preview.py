"""Document.render_page: pixel sizes, clips, pixels against pypdfium2, errors, sources."""

import math
import pathlib

import numpy
import pypdfium2
import pytest

import quorvex_core
from conftest import CORPUS
from pdfgen import PdfBuilder, simple_pdf

Document = quorvex_core.Document

RED_RECT = b"1 0 0 rg 100 100 200 150 re f"  # x 100..300, y 100..250 from the bottom


def rendered(doc, *args):
    result = doc.render_page(*args)
    assert list(result) == ["width", "height", "channels", "stride", "samples"]
    assert result["channels"] == 4 and result["stride"] == result["width"] * 4
    assert len(result["samples"]) == result["stride"] * result["height"]
    return numpy.frombuffer(result["samples"], numpy.uint8).reshape(result["height"], result["width"], 4)


@pytest.fixture
def red_doc():
    return Document(simple_pdf(RED_RECT, font=False))


@pytest.mark.parametrize("scale,clip,size", [
    (1.0, None, (612, 792)),
    (0.5, None, (306, 396)),
    (2.0, (100.2, 50, 200.7, 80), (202, 60)),
    (2.0, (200.7, 80, 100.2, 50), (202, 60)),
    (1.0, (-50, 10, -10, 20), (1, 10)),
    (1.0, (10, -50, 20, -10), (10, 1)),
    (1.0, (612, 0, 700, 10), (0, 10)),
    (1.0, (0, 792, 10, 900), (10, 0)),
    (1.5, (0, 0, 1000, 1000), (918, 1188)),
    (0.001, None, (1, 1)),
], ids=["whole", "half", "clip", "clip-swapped", "left-of-page", "above-page", "beyond-right", "beyond-bottom",
        "clip-over-page", "tiny-scale"])
def test_size(red_doc, scale, clip, size):
    pixels = rendered(red_doc, 0, scale, clip)
    assert (pixels.shape[1], pixels.shape[0]) == size


def test_red_rectangle_on_white(red_doc):
    pixels = rendered(red_doc, 0, 1.0)
    inside = pixels[792 - 250:792 - 100, 100:300]
    assert (inside == [255, 0, 0, 255]).all()
    outside = pixels.copy()
    outside[792 - 250 - 1:792 - 100 + 1, 100 - 1:300 + 1] = 255
    assert (outside == 255).all()


@pytest.mark.parametrize("scale,clip", [(1.0, (90, 530, 320, 700)), (2.0, (100.2, 50, 200.7, 80)),
                                        (2.0, (299.5, 541.5, 310.25, 560))], ids=["edges", "worked", "fractional"])
def test_clip_is_the_same_pixels_as_the_whole_page(red_doc, scale, clip):
    whole = rendered(red_doc, 0, scale)
    part = rendered(red_doc, 0, scale, clip)
    x0, y0 = math.floor(clip[0] * scale), math.floor(clip[1] * scale)
    assert (part == whole[y0:y0 + part.shape[0], x0:x0 + part.shape[1]]).all()


def test_blank_page_is_opaque_white():
    assert (rendered(Document(simple_pdf(b"", font=False)), 0) == 255).all()


def annotated_pdf():
    """Text, a stroked curve, a half-transparent fill and a square annotation."""
    pdf = PdfBuilder()
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
    pdf.obj(2, "<< /Type /Pages /Kids [4 0 R] /Count 1 >>")
    pdf.obj(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
    pdf.obj(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 5 0 R /Annots [6 0 R] "
               "/Resources << /Font << /F1 3 0 R >> /ExtGState << /G1 << /ca 0.5 >> >> >> >>")
    pdf.stream(5, b"BT /F1 18 Tf 20 150 Td (Hello, render) Tj ET "
                  b"0 0 1 RG 3 w 20 20 m 60 120 140 0 200 90 c S "
                  b"/G1 gs 0 0.6 0 rg 120 60 100 80 re f")
    pdf.obj(6, "<< /Type /Annot /Subtype /Square /Rect [200 10 290 60] /AP << /N 7 0 R >> >>")
    pdf.stream(7, b"1 0 1 rg 0 0 90 50 re f", "/Type /XObject /Subtype /Form /BBox [0 0 90 50]")
    return pdf.build(root=1)


def pypdfium2_rgba(source, scale):
    """pypdfium2 drawing the page into a bitmap of the same size, on white, with annotations."""
    raw = pypdfium2.raw
    page = pypdfium2.PdfDocument(source)[0]
    size = [max(1, math.floor(float(numpy.float32(scale) * numpy.float32(side)) + 0.5)) for side in page.get_size()]
    bitmap = pypdfium2.PdfBitmap.new_native(*size, raw.FPDFBitmap_BGRA)
    bitmap.fill_rect((255, 255, 255, 255), 0, 0, *size)
    raw.FPDF_RenderPageBitmap(bitmap, page, 0, 0, *size, 0, raw.FPDF_ANNOT)
    return bitmap.to_numpy()[:, :, [2, 1, 0, 3]]


@pytest.mark.parametrize("scale", [1.0, 2.0, 3.0])
def test_pixels_equal_pypdfium2(scale):
    data = annotated_pdf()
    ours = rendered(Document(data), 0, scale)
    assert (ours[int(165 * scale), int(245 * scale)] == [255, 0, 255, 255]).all()  # the annotation is drawn
    assert numpy.array_equal(ours, pypdfium2_rgba(data, scale))




@pytest.mark.skipif(not CORPUS.is_dir(), reason="corpus not present")
def test_corpus_pixels_equal_pypdfium2():
    compared = 0
    for path in sorted(CORPUS.rglob("*.pdf"))[::40]:
        try:
            reference = pypdfium2.PdfDocument(str(path))
            if len(reference) == 0 or reference[0].get_width() * reference[0].get_height() > 2e6:
                continue
        except pypdfium2.PdfiumError:
            continue
        ours = rendered(Document(str(path)), 0, 1.0)
        assert numpy.array_equal(ours, pypdfium2_rgba(str(path), 1.0)), path
        compared += 1
    assert compared > 0


@pytest.mark.parametrize("args,message", [
    ((0, 0.0), "scale must be > 0"),
    ((0, -1.0), "scale must be > 0"),
    ((0, math.nan), "scale must be > 0"),
    ((0, math.inf), "scale must be finite"),
    ((0, 0.0, "not a clip"), "scale must be > 0"),
    ((-1,), "render_page_to_bytes failed: page_index out of range"),
    ((1,), "render_page_to_bytes failed: page_index out of range"),
    ((0, 1.0, (0, 0, math.nan, 10)), "render_page_to_bytes failed: clip values must be finite"),
    ((0, 1.0, (0, -math.inf, 10, 10)), "render_page_to_bytes failed: clip values must be finite"),
    ((0, 1e6), "render_page_to_bytes failed: bitmap too large: the page at this scale needs more than 2 GiB"),
    ((0, 3e38), "render_page_to_bytes failed: bitmap too large: the page at this scale needs more than 2 GiB"),
], ids=["zero", "negative", "nan", "inf", "scale-before-clip", "index-1", "index-count", "clip-nan", "clip-inf",
        "huge", "overflowing"])
def test_errors(red_doc, args, message):
    with pytest.raises(RuntimeError) as error:
        red_doc.render_page(*args)
    assert str(error.value) == message


@pytest.mark.parametrize("clip", [[0, 0, 10, 10], (x for x in (0, 0, 10, 10)), numpy.array([0, 0, 10, 10.0]),
                                  (numpy.float32(0), 0, 10, True * 10)],
                         ids=["list", "generator", "numpy", "number-like"])
def test_clip_conversions(red_doc, clip):
    assert rendered(red_doc, 0, 1.0, clip).shape == (10, 10, 4)


@pytest.mark.parametrize("clip", [(1, 2, 3), (1, 2, 3, 4, 5), "abcd", 7, ("a", 0, 1, 1)])
def test_clip_that_is_not_four_numbers(red_doc, clip):
    with pytest.raises(RuntimeError) as error:
        red_doc.render_page(0, 1.0, clip)
    assert str(error.value) == "clip must be None or a sequence of four numbers"


def test_unreadable_bytes(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    pathlib.Path("<memory>").write_bytes(simple_pdf(RED_RECT, font=False))
    for data in (b"", b"not a pdf"):
        with pytest.raises(RuntimeError) as error:
            Document(data).render_page(0)
        assert str(error.value) == "render_page_to_bytes failed: FPDF_LoadDocument failed, error=3"


def test_sources(tmp_path):
    path = tmp_path / "page.pdf"
    path.write_bytes(simple_pdf(RED_RECT, font=False))
    from_path = Document(str(path))
    from_bytes = Document(simple_pdf(RED_RECT, font=False))
    path.write_bytes(simple_pdf(b"", font=False))  # the file as it was at opening is drawn, as its text is read
    for doc in [from_path, from_bytes]:
        assert (rendered(doc, 0)[792 - 200, 200] == [255, 0, 0, 255]).all()


def test_file_named_like_the_bytes_placeholder(tmp_path, monkeypatch):
    """A Document opened from a real file named "<memory>" renders that file."""
    monkeypatch.chdir(tmp_path)
    pathlib.Path("<memory>").write_bytes(simple_pdf(RED_RECT, font=False))
    pixels = rendered(Document("<memory>"), 0)
    assert (pixels[792 - 200, 200] == [255, 0, 0, 255]).all() and (pixels[0, 0] == 255).all()
