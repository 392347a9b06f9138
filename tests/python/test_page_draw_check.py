"""A page whose streams would draw themselves without end, or draw more than PDFium can
hold or draw in reasonable time, is refused before PDFium loads it; every other reader of
the page still reads it."""

import json
import subprocess
import sys
import textwrap
import time

import pypdfium2
import pytest

import quorvex_core
from pdfgen import simple_pdf
from pdfgen.hostile import drawing_chain, forms_drawing_themselves, shadings

Document = quorvex_core.Document
PdfiumEditorDoc = quorvex_core.PdfiumEditorDoc

REPEATS = ", which PDFium would repeat until it runs out of memory or time"
LOOPS = [
    (1, "form /X0 draws itself"),
    (20, "form /X0 draws itself through form /X1, form /X2, form /X3 and 16 more"),
    (2, "form /X0 draws itself through form /X1"),
]


@pytest.mark.parametrize("count,reason", LOOPS, ids=["itself-twice", "loop-of-twenty", "each-other-twice"])
def test_loop_drawn_twice_is_refused(count, reason):
    data = forms_drawing_themselves(count)
    doc = Document(data)
    with pytest.raises(RuntimeError) as rendered:
        doc.render_page(0)
    assert str(rendered.value) == "render_page_to_bytes failed: " + reason + REPEATS
    with pytest.raises(RuntimeError) as drawings:
        doc.get_drawings(0)
    assert str(drawings.value) == reason + REPEATS
    editor = PdfiumEditorDoc(data)
    # Pages imported elsewhere stay refused there.
    combined = PdfiumEditorDoc()
    combined.import_pages(editor, "")
    for target in (editor, combined):
        for call in (lambda: target.clean_contents(0),
                     lambda: target.insert_image_rgba(0, 1, 1, b"\xff\0\0\xff", (0, 0, 10, 10))):
            with pytest.raises(RuntimeError) as loaded:
                call()
            assert str(loaded.value) == "Failed to load page: " + reason + REPEATS
        assert len(pypdfium2.PdfDocument(target.save())) == 1
    # The engine runs no form inside itself, and reads the page.
    assert "Hello world" in doc.get_text_plain(0)


@pytest.mark.parametrize("count", [1, 2])
def test_loop_drawn_once_is_drawn(count):
    # PDFium stops such a loop 41 forms deep, as it did before.
    doc = Document(forms_drawing_themselves(count, times=1))
    assert doc.render_page(0, scale=0.25)["width"] == 153
    assert doc.get_drawings(0) == []
    PdfiumEditorDoc(forms_drawing_themselves(count, times=1)).clean_contents(0)


DRAWN = ("the page draws more than 33554432 operators, path segments, glyphs and image pixels, each counted as "
         "often as it is drawn, through ")
UNBOUNDED = ", which PDFium would take unbounded memory or time to draw"

# Chains without a loop (kinds, how often each draws the next, lines at the bottom) that PDFium
# draws until memory runs out or for minutes: they double at each level, or a tiling pattern
# fills each of its cells with the next.
CHAINS = {
    "fifteen-levels-of-forms-over-2000-lines": (["form"] * 15, 2, 2000),
    "ten-levels-of-forms-over-200000-lines": (["form"] * 10, 2, 200000),
    "twenty-five-nested-tiling-patterns": (["pattern"] * 25, 1, 1),
    "twenty-four-soft-masks": (["mask"] * 24, 2, 1),
    "thirty-type3-glyphs": (["glyph"] * 30, 2, 1),
    "a-hundred-levels-of-forms-patterns-and-masks": (["form", "pattern", "mask"] * 34, 1, 1),
}

# Every PDFium service on the page, then on a plain page, under an address-space limit of
# 4 GB, or of the given megabytes more than the process takes when that is less.
SERVICES = textwrap.dedent("""
    import json, resource, sys
    taken = int(open("/proc/self/statm").read().split()[0]) * resource.getpagesize()
    limit = min(4 << 30, taken + (int(sys.argv[3]) << 20))
    resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    sys.path[:0] = {path!r}
    import quorvex_core
    page, plain = open(sys.argv[1], "rb").read(), open(sys.argv[2], "rb").read()
    doc = quorvex_core.Document(page)
    calls = [lambda: doc.render_page(0), lambda: doc.get_drawings(0),
             lambda: quorvex_core.PdfiumEditorDoc(page).clean_contents(0),
             lambda: quorvex_core.PdfiumEditorDoc(page).insert_image_rgba(0, 1, 1, bytes(4), (0, 0, 9, 9))]
    errors = []
    for call in calls:
        try:
            call()
            errors.append(None)
        except RuntimeError as error:
            errors.append(str(error))
    doc = quorvex_core.Document(plain)
    editor = quorvex_core.PdfiumEditorDoc(plain)
    editor.insert_image_rgba(0, 1, 1, bytes(4), (0, 0, 9, 9))
    print(json.dumps({{"errors": errors, "plain": [doc.render_page(0)["width"], len(doc.get_drawings(0)),
                                                  quorvex_core.Document(editor.save()).get_text_plain(0).strip()]}}))
""").format(path=sys.path)


def run_services(tmp_path, page: bytes, room_mb: int = 4096) -> list:
    """The errors of the services on `page` in a child; it then draws, reads and saves a
    plain page."""
    (tmp_path / "page.pdf").write_bytes(page)
    plain = tmp_path / "plain.pdf"
    plain.write_bytes(simple_pdf(b"0 0 1 rg 10 10 50 50 re f BT /F1 12 Tf 72 700 Td (Hello) Tj ET"))
    started = time.monotonic()
    run = subprocess.run([sys.executable, "-c", SERVICES, str(tmp_path / "page.pdf"), str(plain), str(room_mb)],
                         capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr[-2000:]
    assert time.monotonic() - started < 30
    result = json.loads(run.stdout)
    # The process goes on: the next pages are drawn, read and saved.
    assert result["plain"] == [612, 1, "Hello"]
    return result["errors"]


PREFIXES = ["render_page_to_bytes failed: ", "", "Failed to load page: ", "Failed to load page: "]


@pytest.mark.parametrize("kinds,times,lines", CHAINS.values(), ids=CHAINS.keys())
def test_chain_drawing_too_much_is_refused_at_once(tmp_path, kinds, times, lines):
    for prefix, error in zip(PREFIXES, run_services(tmp_path, drawing_chain(kinds, times, lines))):
        assert error.startswith(prefix + DRAWN) and error.endswith(UNBOUNDED), error


def test_huge_images_do_not_wrap_the_count_under_the_bound(tmp_path):
    # 1024 images of 2^60 pixels each count 2^54 and more: their sum passes 2^64.
    image = b"BI /W 1073741824 /H 1073741824 /CS /G /BPC 8 ID x EI\n"
    drawn = DRAWN.removesuffix(", through ")
    for prefix, error in zip(PREFIXES, run_services(tmp_path, simple_pdf(image * 1024))):
        assert error == prefix + drawn + UNBOUNDED, error


def test_page_needing_more_memory_than_is_left_is_refused(tmp_path):
    # Within the bound, but PDFium would hold some 700 MB of it: PDFium cannot give back the
    # memory of a page it fails to load, so the page is not handed to it with 300 MB left.
    for prefix, error in zip(PREFIXES, run_services(tmp_path, drawing_chain(["form"] * 13, 2, 400), 300)):
        assert error.startswith(prefix + "PDFium would take about ") and error.endswith(
            " MB to load the page, more than the process's address-space limit leaves"), error


def test_chain_within_the_bound_is_drawn():
    doc = Document(drawing_chain(["form", "mask", "glyph", "pattern"], 2, 100))
    assert doc.render_page(0, scale=0.5)["width"] == 100
    assert doc.get_drawings(0) == []


def test_rendering_stops_past_its_steps():
    # Each shading is a step of PDFium's renderer; the page is within the bound of drawn work.
    assert Document(shadings(60000)).render_page(0, scale=0.25)["width"] == 50
    with pytest.raises(RuntimeError) as error:
        Document(shadings(70000)).render_page(0, scale=0.25)
    assert str(error.value) == ("render_page_to_bytes failed: PDFium stopped drawing the page after 65536 steps (a "
                                "form, a shading or a hundred other objects each), more than a page is given")
