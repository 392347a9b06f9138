"""What a redaction must leave behind: none of the removed words or glyph codes anywhere in
the output (every stream of every revision inflated), in none of the text extractors of the
output or of any earlier revision (the file cut at each %%EOF), and every kept word still
extracted; a file qpdf finds nothing wrong with."""

from __future__ import annotations

import re
import shutil
import subprocess
import tempfile
import zlib

import pypdfium2

import quorvex_core



def stream_datas(pdf: bytes) -> list[bytes]:
    """The data of every stream in the file, all revisions, inflated where it inflates."""
    datas = []
    for match in re.finditer(rb"stream\r?\n", pdf):
        start = match.end()
        if pdf[max(0, match.start() - 3):match.start()] == b"end":
            continue
        end = pdf.find(b"endstream", start)
        data = pdf[start:end if end >= 0 else len(pdf)]
        datas.append(data)
        try:
            datas.append(zlib.decompressobj().decompress(data))
        except zlib.error:
            pass
    return datas


def pdftotext(pdf: bytes, page: int | None = None) -> str:
    """The text of one page, or of every page. Some damaged files keep it busy for good:
    subprocess.TimeoutExpired after 30 seconds."""
    pages = [] if page is None else ["-f", str(page + 1), "-l", str(page + 1)]
    with tempfile.NamedTemporaryFile(suffix=".pdf") as f:
        f.write(pdf)
        f.flush()
        run = subprocess.run(["pdftotext", "-q", *pages, f.name, "-"], capture_output=True, timeout=30)
    return run.stdout.decode("utf-8", "replace")


def pdfium_text(pdf: bytes, page: int) -> str:
    document = pypdfium2.PdfDocument(pdf)
    try:
        return document[page].get_textpage().get_text_range()
    finally:
        document.close()


def pdfium_all_text(pdf: bytes) -> str:
    """Every page's text; empty when PDFium cannot open the file."""
    try:
        document = pypdfium2.PdfDocument(pdf)
    except pypdfium2.PdfiumError:
        return ""
    try:
        return "\f".join(page.get_textpage().get_text_range() for page in document)
    finally:
        document.close()


def revisions(pdf: bytes) -> list[bytes]:
    """The file cut after each %%EOF (and the end-of-line behind it), as a reader of that
    revision sees it."""
    cuts = []
    for match in re.finditer(rb"%%EOF(\r\n|\r|\n)?", pdf):
        cuts.append(pdf[:match.end()])
    return cuts


def check_every_revision(out: bytes, removed: list[str]) -> None:
    """No reader of any revision of the file extracts a removed word."""
    for cut in revisions(out):
        extracted = {"pdftotext": pdftotext(cut), "pdfium": pdfium_all_text(cut),
                     "get_all_text": quorvex_core.Document(cut).get_all_text()}
        for name, text in extracted.items():
            for word in removed:
                assert word not in text, f"{name} extracts {word!r} from the revision of {len(cut)} bytes"


def pymupdf_text(pdf: bytes, page: int) -> str:
    import pymupdf  # a test oracle only
    with pymupdf.open(stream=pdf) as doc:
        return doc[page].get_text()


def texts(pdf: bytes, page: int, pymupdf: bool = False) -> dict[str, str]:
    """The page's text as each reader reads it; PyMuPDF's too with `pymupdf`."""
    found = {"pdftotext": pdftotext(pdf, page), "pdfium": pdfium_text(pdf, page),
             "get_text_plain": quorvex_core.Document(pdf).get_text_plain(page)}
    if pymupdf:
        found["pymupdf"] = pymupdf_text(pdf, page)
    return found


def qpdf_status(pdf: bytes) -> int:
    with tempfile.NamedTemporaryFile(suffix=".pdf") as f:
        f.write(pdf)
        f.flush()
        return subprocess.run(["qpdf", "--check", f.name], capture_output=True).returncode


def check_redaction(out: bytes, page: int, removed: list[str], kept: list[str], codes: list[bytes] = (),
                    source: bytes | None = None, anywhere: bool = True) -> None:
    """`removed` words occur nowhere else in the source; `codes` are the byte sequences that
    showed them (searched as bytes and as hexadecimal text of either case). Without
    `anywhere`, the words are looked for in the streams only."""
    blobs = ([out] if anywhere else []) + stream_datas(out)
    for word in removed:
        for encoded in (word.encode("utf-8"), word.encode("utf-16-be")):
            assert not any(encoded in blob for blob in blobs), f"{word!r} is still in the file"
    for code in codes:
        for form in (code, code.hex().upper().encode(), code.hex().encode()):
            assert not any(form in blob for blob in blobs), f"glyph codes {code!r} are still in the file"
    for name, text in texts(out, page).items():
        for word in removed:
            assert word not in text, f"{name} still extracts {word!r}: {text!r}"
        for word in kept:
            assert word in text, f"{name} lost {word!r}: {text!r}"
    check_every_revision(out, removed)
    if shutil.which("qpdf") and (source is None or qpdf_status(source) == 0):
        assert qpdf_status(out) == 0
