"""The file text insertion returns: its update saved whole by PDFium, unless the engine reads
fewer pages in PDFium's file than in the update."""

import json
import pathlib
import re

import pytest

import quorvex_core
from pdfgen import simple_pdf

Document = quorvex_core.Document

TEXT_FIXTURES = pathlib.Path(__file__).resolve().parents[1] / "fixtures" / "text"


def tasks(doc):
    width = doc.page_rect(0)[2]
    box = [4, 4, width - 4, 28]
    return json.dumps({"0": [{"text": "Inserted line", "rect": box, "size": 8, "color": [0, 0, 0]}]})


def source(name):
    return simple_pdf(b"BT /F1 12 Tf 72 700 Td (Hello) Tj ET") if name == "generated" else (
        TEXT_FIXTURES / name).read_bytes()


def damaged_catalog(data):
    """The catalog's /Pages reference damaged to "N 00R" (same length): the engine still
    finds the pages, PDFium reads none."""
    damaged, count = re.subn(rb"/Pages (\d+) 0 R", rb"/Pages \1 00R", data, count=1)
    assert count == 1
    return damaged


@pytest.mark.parametrize("name", ["generated", "libreoffice_vertical.pdf", "cairo_identity_h.pdf"])
@pytest.mark.parametrize("method", ["insert_text_to_pages_json", "insert_text_to_pages_fit_spacing_json"])
def test_pages_lost_by_pdfium_keep_the_update(name, method):
    data = damaged_catalog(source(name))
    doc = Document(data)
    assert doc.page_count() == 1
    out = getattr(doc, method)(tasks(doc))
    assert out.startswith(data)  # the update as the engine wrote it
    result = Document(out)
    assert result.page_count() == 1
    assert "Inserted line" in result.get_text_plain(0)


def test_sound_file_is_saved_whole():
    data = source("libreoffice_vertical.pdf")
    doc = Document(data)
    out = doc.insert_text_to_pages_json(tasks(doc))
    assert not out.startswith(data) and out.count(b"%%EOF") == 1
    assert "Inserted line" in Document(out).get_text_plain(0)
