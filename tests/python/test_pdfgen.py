"""The fixture writer itself: every layout it writes is a valid PDF, and its damage is real."""

import shutil
import subprocess

import pytest

from pdfgen import PdfBuilder

pytestmark = pytest.mark.skipif(shutil.which("qpdf") is None, reason="qpdf not installed")


def build(xref="table", objstm=False, update=None, **damage):
    pdf = PdfBuilder(xref=xref)
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
    pdf.obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> "
               "/Contents 4 0 R >>")
    pdf.stream(4, b"BT /F1 12 Tf 72 700 Td (Hello) Tj ET", compress=True)
    pdf.obj(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
    if objstm:
        pdf.compress(1, 2, 5)
    if update:
        pdf.update(update)
        pdf.stream(4, b"BT /F1 12 Tf 72 700 Td (Updated) Tj ET")
        pdf.obj(6, "<< /Producer (pdfgen) >>")
        if update != "table":
            pdf.compress(6)
    return pdf.build(trailer_extra="/Info 6 0 R" if update else "", **damage)


def check(tmp_path, data):
    path = tmp_path / "f.pdf"
    path.write_bytes(data)
    result = subprocess.run(["qpdf", "--check", str(path)], capture_output=True, text=True)
    return result.returncode, result.stdout + result.stderr


@pytest.mark.parametrize("kwargs", [
    {}, {"xref": "stream"}, {"xref": "stream", "objstm": True}, {"xref": "hybrid", "objstm": True},
    {"update": "table"}, {"xref": "stream", "objstm": True, "update": "stream"}, {"update": "hybrid"},
], ids=["table", "stream", "objstm", "hybrid", "incremental-table", "incremental-stream", "incremental-hybrid"])
def test_layouts_are_valid(tmp_path, kwargs):
    status, output = check(tmp_path, build(**kwargs))
    assert status == 0 and "WARNING" not in output, output


@pytest.mark.parametrize("damage", [
    {"offset_shift": {3: 7}}, {"startxref_override": 5}, {"omit_startxref": True},
    {"update": "table", "prev_override": {1: 0}},
], ids=["wrong-offset", "bad-startxref", "no-startxref", "bad-prev"])
def test_damage_is_detected(tmp_path, damage):
    status, output = check(tmp_path, build(**damage))
    assert status != 0 or "WARNING" in output, output
