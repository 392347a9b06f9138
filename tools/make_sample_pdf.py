"""Writes samples/sample.pdf, the document the README's first command extracts."""

import pathlib
import sys

root = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(root / "tests"))
from pdfgen import PdfBuilder  # noqa: E402

pdf = PdfBuilder()
pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
pdf.obj(2, "<< /Type /Pages /Kids [4 0 R 6 0 R] /Count 2 >>")
pdf.obj(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
pdf.obj(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> /Contents 5 0 R >>")
pdf.stream(5, b"BT /F1 24 Tf 72 700 Td (quorvex_core sample) Tj ET\n"
              b"BT /F1 12 Tf 72 670 Td (A small PDF with two pages.) Tj 0 -16 Td (The second page is turned by 90 degrees.) Tj ET",
           compress=True)
pdf.obj(6, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Rotate 90 /Resources << /Font << /F1 3 0 R >> >> /Contents 7 0 R >>")
pdf.stream(7, b"BT /F1 18 Tf 72 760 Td (Page two) Tj ET", compress=True)
(root / "samples" / "sample.pdf").write_bytes(pdf.build(root=1, trailer_extra="/ID [<0123456789ABCDEF0123456789ABCDEF> <0123456789ABCDEF0123456789ABCDEF>]"))
