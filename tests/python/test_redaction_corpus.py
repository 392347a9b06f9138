"""Redaction over the real-world corpus: on every text page of every file that is not
encrypted, one zone over one line (a text rectangle PDFium finds in it); the words checked
are those of the zoned line that occur nowhere else in the file. After the redaction no
extractor finds them on the page, nor in any earlier revision of the output that showed them
on that page, and qpdf finds nothing new wrong with the file. A file the
engine refuses to redact (content or a form within reach of a zone that it cannot read, text
in patterns, soft masks, glyph procedures or annotation appearances that a zone may reach)
counts as refused, never as a leak. Each file runs in a worker process with a time and
memory bound, several workers at once."""

from __future__ import annotations

import json
import math
import os
import pathlib
import re
import subprocess
import sys

import pytest

from corpus_sweep import serve, sweep

ROOT = pathlib.Path(__file__).resolve().parents[2]
CORPUS = pathlib.Path(os.environ.get("QV_CORPUS", ROOT.parent / "shared" / "corpus"))

pytestmark = pytest.mark.skipif(not CORPUS.is_dir(), reason=f"corpus not found at {CORPUS}")

SECONDS_PER_FILE = 60
MEMORY_BYTES = 4 << 30
WORD = re.compile(r"[A-Za-z]{5,}")
# What the engine says when it refuses a page it cannot read to the end.
REFUSALS = ("the page's content cannot be decoded", "lies within reach of a redaction zone",
            "cannot update a file without", "cannot redact: the page tree",
            "may show text under a redaction zone", "more streams than redaction can check")


def top_down(page, box):
    x0, y0, x1, y1 = page.get_bbox()  # the media box and the crop box intersected, inherited ones too
    if x1 - x0 < 1 or y1 - y0 < 1:
        x0, y0, x1, y1 = 0, 0, 1, 1
    r = (((page.get_rotation() % 360) + 45) // 90 * 90) % 360
    phi = -math.radians(r)
    a, b, c, d = math.cos(phi), -math.sin(phi), -math.sin(phi), -math.cos(phi)
    corners = [(x0, y0), (x1, y0), (x0, y1), (x1, y1)]
    e = -min(a * x + c * y for x, y in corners)
    f = -min(b * x + d * y for x, y in corners)
    l, bottom, r_, t = box
    points = [(a * x + c * y + e, b * x + d * y + f) for x in (l, r_) for y in (bottom, t)]
    return [min(p[0] for p in points), min(p[1] for p in points), max(p[0] for p in points),
            max(p[1] for p in points)]


def check_file(path: str) -> dict:
    """One zone on each text page; the result: pages zoned, words checked, leaks found."""
    import pypdfium2
    import quorvex_core
    from leak_check import pdftotext, qpdf_status

    source = pathlib.Path(path).read_bytes()
    doc = quorvex_core.Document(source)
    if doc.is_encrypted():
        return {"skipped": "encrypted"}
    try:
        pdf = pypdfium2.PdfDocument(source)
        pages = [pdf[i] for i in range(len(pdf))]
    except pypdfium2.PdfiumError:
        return {"skipped": "PDFium cannot open it"}
    if len(pages) != doc.page_count():
        return {"skipped": "the page counts differ"}
    try:
        whole_text = pdftotext(source)
    except subprocess.TimeoutExpired:
        return {"skipped": "pdftotext does not finish"}
    # Words counted in PDFium's text of every page and in pdftotext's of the whole file, which
    # also reads annotations: a word checked stands once in each.
    counts: dict[str, int] = {}
    for text in [page.get_textpage().get_text_range() for page in pages]:
        for word in WORD.findall(text):
            counts[word] = counts.get(word, 0) + 1
    everywhere: dict[str, int] = {}
    for word in WORD.findall(whole_text):
        everywhere[word] = everywhere.get(word, 0) + 1
    zones, words = {}, {}
    for i, page in enumerate(pages):
        # Where the two disagree on the page's boxes, a zone PDFium places lands elsewhere.
        width, height = page.get_size()
        if page.get_rotation() % 180:
            width, height = height, width
        x0, y0, x1, y1 = doc.page_rect(i)
        if abs((x1 - x0) - width) > 1 or abs((y1 - y0) - height) > 1:
            continue
        textpage = page.get_textpage()
        rects = textpage.count_rects()
        if rects == 0:
            continue
        rect = textpage.get_rect(rects // 2)
        line = textpage.get_text_bounded(*rect)
        unique = [w for w in WORD.findall(line) if counts.get(w) == 1 and everywhere.get(w, 0) <= 1]
        zones[i] = [top_down(page, rect)]
        words[i] = unique
    pdf.close()
    if not zones:
        return {"skipped": "no text"}
    try:
        out = doc.redact_pages_bytes(zones)
    except RuntimeError as error:
        if any(refusal in str(error) for refusal in REFUSALS):
            return {"refused": str(error)}
        raise
    leaks = []
    redacted = pypdfium2.PdfDocument(out)
    for i, unique in words.items():
        found = set(WORD.findall(redacted[i].get_textpage().get_text_range() + "\n" + pdftotext(out, i)))
        leaks += [f"page {i}: {w}" for w in unique if w in found]
    redacted.close()
    leaks += revision_leaks(source, out, words)
    result = {"pages": len(zones), "words": sum(len(w) for w in words.values()), "leaks": leaks}
    if qpdf_status(source) == 0 and qpdf_status(out) != 0:
        result["qpdf"] = "qpdf finds errors in the output"
    return result


def revision_leaks(source: bytes, out: bytes, words: dict[int, list[str]]) -> list[str]:
    """The zoned words that a revision of the output (the file cut at one of the source's
    %%EOF) still shows, among those that the same revision of the source shows once, on the
    zoned page: a word the revision shows elsewhere is not the redacted one."""
    from leak_check import pdfium_all_text, pdftotext, revisions

    leaks = []
    for cut in revisions(source):
        before = pdfium_all_text(cut)
        shown = WORD.findall(before + "\n" + pdftotext(cut))
        pages = before.split("\f")
        after = pdfium_all_text(out[:len(cut)]) + "\n" + pdftotext(out[:len(cut)])
        for i, unique in words.items():
            on_page = set(WORD.findall(pages[i])) if i < len(pages) else set()
            leaks += [f"revision of {len(cut)} bytes, page {i}: {w}" for w in unique
                      if w in on_page and shown.count(w) <= 2 and w in after]
    return leaks


def test_corpus_sweep():
    results = sweep(__file__, sorted(CORPUS.rglob("*.pdf")), SECONDS_PER_FILE)
    problems = [r for r in results if r.get("error") or r.get("leaks") or r.get("qpdf")]
    checked = [r for r in results if "words" in r]
    assert sum(r["words"] for r in checked) > 500
    assert not problems, json.dumps(problems[:20], indent=1)


if __name__ == "__main__" and sys.argv[1:] == ["--worker"]:
    serve(check_file, MEMORY_BYTES)
