"""Document.get_drawings: records of filled and stroked paths, in the order and shape callers read."""

import pathlib

import pytest

import quorvex_core
from conftest import CORPUS
from pdfgen import PdfBuilder, simple_pdf

Document = quorvex_core.Document

SHAPES = (b"1 0 0 rg 0 0 1 RG 2 w 10 20 100 50 re B\n"  # filled and stroked
          b"0 G [3 2] 0 d 1 J 200 700 m 300 700 l S\n"  # dashed, round caps
          b"[] 0 d 0 J 0 1 0 RG 50 400 m 60 450 120 450 130 400 c S\n")  # a curve

RECT_PATH = [{"cmd": 0, "pts": [(10.0, 772.0)]}, {"cmd": 1, "pts": [(110.0, 772.0)]},
             {"cmd": 1, "pts": [(110.0, 722.0)]}, {"cmd": 1, "pts": [(10.0, 722.0)]},
             {"cmd": 1, "pts": [(10.0, 772.0)]}, {"cmd": 4, "pts": []}]
IDENTITY = (1.0, 0.0, 0.0, 1.0, 0.0, 0.0)


def stroke_style(width=2.0, cap=0, join=0, dashes=()):
    return {"line_width": width, "start_cap": cap, "dash_cap": cap, "end_cap": cap, "line_join": join,
            "miter_limit": 10.0, "dash_phase": 0.0, "dashes": list(dashes)}


EXPECTED = [
    {"type": "fill", "fill_color": {"components": [1.0, 0.0, 0.0], "alpha": 1.0}, "ctm": IDENTITY,
     "path": RECT_PATH},
    {"type": "stroke", "stroke_color": {"components": [0.0, 0.0, 1.0], "alpha": 1.0}, "ctm": IDENTITY,
     "path": RECT_PATH, "stroke": stroke_style()},
    {"type": "stroke", "stroke_color": {"components": [0.0, 0.0, 0.0], "alpha": 1.0}, "ctm": IDENTITY,
     "path": [{"cmd": 0, "pts": [(200.0, 92.0)]}, {"cmd": 1, "pts": [(300.0, 92.0)]}],
     "stroke": stroke_style(cap=1, dashes=(3.0, 2.0))},
    {"type": "stroke", "stroke_color": {"components": [0.0, 1.0, 0.0], "alpha": 1.0}, "ctm": IDENTITY,
     "path": [{"cmd": 0, "pts": [(50.0, 392.0)]},
              {"cmd": 3, "pts": [(60.0, 342.0), (120.0, 342.0), (130.0, 392.0)]}],
     "stroke": stroke_style()},
]


def without_box(drawing):
    return {key: value for key, value in drawing.items() if key != "scissor_clip"}


def test_records_and_key_order():
    drawings = Document(simple_pdf(SHAPES, font=False)).get_drawings(0)
    assert [without_box(d) for d in drawings] == EXPECTED
    for drawing, expected in zip(drawings, EXPECTED):
        assert list(drawing) == ["type", "scissor_clip"] + list(expected)[1:]
        assert all(type(v) is tuple for v in (drawing["scissor_clip"], drawing["ctm"]))
        # The box holds the outline's end points, top-down.
        left, top, right, bottom = drawing["scissor_clip"]
        xs = [p[0] for item in drawing["path"] for p in item["pts"]]
        ys = [p[1] for item in drawing["path"] for p in item["pts"] if item["cmd"] != 3]
        assert left <= min(xs) and right >= max(xs) and top <= min(ys) and bottom >= max(ys)


@pytest.mark.parametrize("content,cap,join", [
    (b"0 J 0 j", 0, 0), (b"1 J 1 j", 1, 1), (b"2 J 2 j", 2, 2), (b"0 J 5 M 2 j", 0, 2),
], ids=["butt-miter", "round", "projecting-bevel", "miter-limit-ignored"])
def test_caps_and_joins(content, cap, join):
    pdf = simple_pdf(content + b" 3 w 10 10 m 100 10 l S", font=False)
    (drawing,) = Document(pdf).get_drawings(0)
    assert drawing["stroke"] == stroke_style(width=3.0, cap=cap, join=join)


def unlisted_pdf():
    """Paths that draw nothing, a transparent fill, text and an image: none is listed."""
    pdf = PdfBuilder()
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
    pdf.obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << "
               "/Font << /F1 5 0 R >> /XObject << /Im 6 0 R >> /ExtGState << /Clear << /ca 0 /CA 0 >> >> >> >>")
    pdf.stream(4, b"10 10 50 50 re n  BT /F1 12 Tf 10 100 Td (text) Tj ET  q 20 0 0 20 100 100 cm /Im Do Q "
                  b"/Clear gs 1 0 0 rg 10 10 50 50 re f 10 10 m 90 90 l S")
    pdf.obj(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
    pdf.stream(6, b"\xff\x00\x00", "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB "
                                   "/BitsPerComponent 8")
    return pdf.build(root=1)


def test_what_is_not_listed():
    assert Document(unlisted_pdf()).get_drawings(0) == []


def test_matrix_is_reported_and_points_are_not_transformed():
    pdf = simple_pdf(b"q 2 0 0 3 10 20 cm 0 0 1 rg 1 2 4 5 re f Q", font=False)
    (drawing,) = Document(pdf).get_drawings(0)
    assert drawing["ctm"] == (2.0, 0.0, 0.0, 3.0, 10.0, 20.0)
    assert drawing["path"][0] == {"cmd": 0, "pts": [(1.0, 790.0)]}
    assert drawing["scissor_clip"] == (12.0, 792 - 41.0, 20.0, 792 - 26.0)  # the box is on the page


@pytest.mark.parametrize("page_index", [-1, 2, 2 ** 31 - 1])
def test_page_outside_the_document_is_refused(page_index):
    doc = Document(simple_pdf(SHAPES, font=False, pages=2))
    with pytest.raises(RuntimeError, match="^page_index out of range$"):
        doc.get_drawings(page_index)


def test_sources(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    path = tmp_path / "shapes.pdf"
    path.write_bytes(simple_pdf(SHAPES, font=False))
    assert len(Document(str(path)).get_drawings(0)) == 4
    # A Document made from bytes reads its bytes, never a file named like its placeholder path.
    pathlib.Path("<memory>").write_bytes(simple_pdf(SHAPES, font=False))
    assert len(Document(simple_pdf(b"0 0 1 rg 1 1 5 5 re f", font=False)).get_drawings(0)) == 1
    for data in (b"", b"not a pdf"):
        assert Document(data).get_drawings(0) == []
    # And a Document opened from a real file of that name reads the file.
    assert len(Document("<memory>").get_drawings(0)) == 4


KEYS = {"type", "scissor_clip", "fill_color", "stroke_color", "ctm", "path", "stroke"}


@pytest.mark.skipif(not CORPUS.is_dir(), reason="corpus not present")
def test_corpus_records_are_well_formed():
    listed = 0
    for path in sorted(CORPUS.rglob("*.pdf"))[::40]:
        for drawing in Document(str(path)).get_drawings(0):
            assert set(drawing) <= KEYS and drawing["type"] in ("fill", "stroke")
            assert ("stroke" in drawing) == (drawing["type"] == "stroke")
            assert all(len(item["pts"]) == {0: 1, 1: 1, 3: 3, 4: 0}[item["cmd"]] for item in drawing["path"])
            listed += 1
    assert listed > 0
