"""What every insertion test asks of an output: qpdf accepts it, both readers open it, and
the text and ink it carries."""

import subprocess

import numpy
import pypdfium2

import quorvex_core

BIDI_CONTROLS = dict.fromkeys(map(ord, "\u200e\u200f\u202a\u202b\u202c\u202d\u202e"))


def qpdf_check(data, tmp_path):
    path = tmp_path / "checked.pdf"
    path.write_bytes(data)
    result = subprocess.run(["qpdf", "--check", str(path)], capture_output=True, text=True)
    assert result.returncode == 0, result.stdout + result.stderr


def pdftotext(data, tmp_path, page=0):
    """poppler's text of the page, without bidi controls."""
    path = tmp_path / "text.pdf"
    path.write_bytes(data)
    text = subprocess.run(["pdftotext", "-f", str(page + 1), "-l", str(page + 1), str(path), "-"],
                          capture_output=True, text=True, check=True).stdout
    return text.translate(BIDI_CONTROLS)


def pdfium_text(data, page=0):
    doc = pypdfium2.PdfDocument(data)
    try:
        return doc[page].get_textpage().get_text_range()
    finally:
        doc.close()


def pixels(data, page=0):
    """The page rendered by this module at scale 1, as rows of RGBA."""
    result = quorvex_core.Document(data).render_page(page)
    return numpy.frombuffer(result["samples"], numpy.uint8).reshape(result["height"], result["width"], 4)


def ink(image):
    return image[:, :, :3].min(axis=2) < 200


def box_mask(shape, rects, grow=0):
    mask = numpy.zeros(shape[:2], bool)
    for x0, y0, x1, y1 in rects:
        mask[max(0, int(y0) - grow):int(y1) + 1 + grow, max(0, int(x0) - grow):int(x1) + 1 + grow] = True
    return mask


def opens_everywhere(data):
    assert quorvex_core.Document(data).page_count() > 0
    doc = pypdfium2.PdfDocument(data)
    assert len(doc) > 0
    doc.close()


def pymupdf_text(data, page=0):
    import pymupdf  # a test oracle only

    with pymupdf.open(stream=data) as doc:
        return doc[page].get_text()


def poppler_ink(data, tmp_path, page=0):
    """Where poppler draws the page at 72 dpi: true for dark pixels."""
    path = tmp_path / "drawn.pdf"
    path.write_bytes(data)
    subprocess.run(["pdftoppm", "-r", "72", "-f", str(page + 1), "-l", str(page + 1), "-gray", "-singlefile",
                    str(path), str(tmp_path / "drawn")], check=True, capture_output=True)
    with open(tmp_path / "drawn.pgm", "rb") as image:
        magic, width, height, _maximum = image.readline(), *map(int, image.readline().split()), image.readline()
        assert magic.strip() == b"P5"
        return numpy.frombuffer(image.read(), numpy.uint8).reshape(height, width) < 128
