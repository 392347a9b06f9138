"""Document.get_page_font_basenames: resource name to base-font name of a page's fonts."""

import pytest

from pdfgen import PdfBuilder
from quorvex_core import Document

OUT_OF_RANGE = "page_index out of range"


def font_page(font_dict: bytes, fonts: dict[int, bytes]) -> bytes:
    """One page whose /Font dictionary is `font_dict`, with font objects by number."""
    pdf = PdfBuilder()
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
    pdf.obj(3, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font " + font_dict + b" >> >>")
    for num, text in fonts.items():
        pdf.obj(num, text)
    return pdf.build(root=1)


@pytest.mark.parametrize("font_dict, fonts, expected", [
    (b"<< /F1 10 0 R >>", {10: b"<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Arial-BoldMT >>"},
     {"F1": "Arial-BoldMT"}),
    (b"<< /F1 10 0 R /F2 10 0 R >>", {10: b"<< /Subtype /Type1 /BaseFont /Helvetica >>"},
     {"F1": "Helvetica", "F2": "Helvetica"}),
    (b"<< /T3 10 0 R >>", {10: b"<< /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] >>"}, {}),
    (b"<< >>", {}, {}),
    (b"<< /F1 10 0 R >>", {10: b"<< /Subtype /Type0 /BaseFont /\xc3\xa9t\xc3\xa9 >>"}, {"F1": "\u00e9t\u00e9"}),
    # Names are reported with their #xx escapes decoded, and bytes that are not UTF-8 as
    # their Latin-1 characters.
    (b"<< /F1 10 0 R >>", {10: b"<< /Subtype /TrueType /BaseFont /Times#20New#20Roman,Bold >>"},
     {"F1": "Times New Roman,Bold"}),
    (b"<< /F1 10 0 R >>", {10: b"<< /Subtype /Type1 /BaseFont /Caf\xe9 >>"}, {"F1": "Caf\u00e9"}),
    (b"<< /F1 10 0 R >>", {10: b"<< /Subtype /Type1 /BaseFont /Caf#e9 >>"}, {"F1": "Caf\u00e9"}),
    (b"<< /F\xff 10 0 R >>", {10: b"<< /Subtype /Type1 /BaseFont /Helvetica >>"}, {"F\u00ff": "Helvetica"}),
], ids=["subset-tag", "two-names", "type3-without-name", "no-fonts", "utf8-name", "escapes", "latin1-name",
        "escaped-latin1", "latin1-resource-name"])
def test_base_names(font_dict, fonts, expected):
    doc = Document(font_page(font_dict, fonts))
    assert doc.get_page_font_basenames(0) == expected
    assert doc.get_page_font_basenames(page_index=0) == expected
    assert doc.get_page_font_basenames() == expected


def test_page_index_out_of_range():
    doc = Document(font_page(b"<< >>", {}))
    for index in (-1, 1):
        with pytest.raises(RuntimeError, match=f"^{OUT_OF_RANGE}$"):
            doc.get_page_font_basenames(index)
