"""A page whose streams would draw themselves without end is refused before PDFium loads it;
every other reader of the page still reads it."""

import pypdfium2
import pytest

import quorvex_core
from pdfgen.hostile import forms_drawing_themselves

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
