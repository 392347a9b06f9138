"""Redaction over the real-world corpus: on every text page of every file that is not
encrypted, one zone over one line (a text rectangle PDFium finds in it); the words checked
are those of the zoned line that occur nowhere else in the file. After the redaction no
extractor (get_text_plain, pdftotext, PDFium) finds them on the page, nor in any revision of
the output (the file cut at each %%EOF) that showed them on that page before; the words that
PDFium places well away from the zone are still extracted; and qpdf finds nothing new wrong
with the file. A file the engine refuses to redact (content or a form within reach of a zone
that it cannot read, text in patterns, soft masks, glyph procedures or annotation appearances
that a zone may reach, a form that something else draws too, a number readers read differently
where it places text) counts as refused, never as a leak. Each file runs in a worker process
with a time and memory bound, several workers at once.

The test sweeps a fixed sample of the corpus; QV_CORPUS_FULL=1 sweeps all of it. Run as a
script, it sweeps all of it and prints the figures: files, pages, words, leaks, words lost
and refusals by reason."""

from __future__ import annotations

import collections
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
# Every SAMPLE_STEP-th file of the sorted corpus, unless QV_CORPUS_FULL is set.
SAMPLE_STEP = 6
WORKERS = max(1, min(4, os.cpu_count() or 1))
WORD = re.compile(r"[A-Za-z]{5,}")
# What the engine says when it refuses a page it cannot read to the end.
REFUSALS = ("the page's content cannot be decoded", "the page's content passes the decoding cap",
            "lies within reach of a redaction zone",
            "cannot update a file without", "cannot redact: the page tree",
            "may show text under a redaction zone", "more streams than redaction can check",
            "loses text under a redaction zone but is also", "and readers read it differently")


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


def boxes_apart(a, b, margin: float) -> bool:
    """True when the boxes (x0, y0, x1, y1 in any order of corners) lie more than `margin` apart."""
    ax0, ax1 = sorted((a[0], a[2]))
    ay0, ay1 = sorted((a[1], a[3]))
    bx0, bx1 = sorted((b[0], b[2]))
    by0, by1 = sorted((b[1], b[3]))
    return ax1 + margin < bx0 or bx1 + margin < ax0 or ay1 + margin < by0 or by1 + margin < ay0


def words_away_from(textpage, rect) -> set[str]:
    """The words of the page that PDFium places, every letter, more than the zone's height
    (two points at least) away from the zone `rect` (user space)."""
    margin = max(2.0, abs(rect[3] - rect[1]))
    text = textpage.get_text_range()
    near, away = set(), set()
    for match in WORD.finditer(text):
        boxes = [textpage.get_charbox(i) for i in range(match.start(), match.end())]
        far = all(boxes_apart(box, rect, margin) for box in boxes)
        (away if far else near).add(match.group())
    return away - near


def check_file(path: str) -> dict:
    """One zone on each text page; the result: pages zoned, words checked, leaks found, words
    kept that went missing."""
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
    zones, words, kept = {}, {}, {}
    plain_before = {}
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
        kept[i] = words_away_from(textpage, rect)
        plain_before[i] = set(WORD.findall(doc.get_text_plain(i)))
    pdf.close()
    if not zones:
        return {"skipped": "no text"}
    try:
        out = doc.redact_pages_bytes(zones)
    except RuntimeError as error:
        if any(refusal in str(error) for refusal in REFUSALS):
            return {"refused": str(error)}
        raise
    leaks, lost = [], []
    redacted = pypdfium2.PdfDocument(out)
    redacted_doc = quorvex_core.Document(out)
    for i, unique in words.items():
        pdfium_after = redacted[i].get_textpage().get_text_range()
        plain_after = redacted_doc.get_text_plain(i)
        found = set(WORD.findall(pdfium_after + "\n" + plain_after + "\n" + pdftotext(out, i)))
        leaks += [f"page {i}: {w}" for w in unique if w in found]
        # A kept word may run into its neighbour once the text between them is gone: it is
        # looked for as a part of the text, not as a whole word.
        lost += [f"page {i}: {w} (PDFium)" for w in sorted(kept[i]) if w not in pdfium_after]
        lost += [f"page {i}: {w} (get_text_plain)" for w in sorted(kept[i] & plain_before[i]) if w not in plain_after]
    redacted.close()
    leaks += revision_leaks(source, out, words)
    result = {"pages": len(zones), "words": sum(len(w) for w in words.values()),
              "kept": sum(len(w) for w in kept.values()), "leaks": leaks, "lost": lost}
    if qpdf_status(source) == 0 and qpdf_status(out) != 0:
        result["qpdf"] = "qpdf finds errors in the output"
    return result


def revision_leaks(source: bytes, out: bytes, words: dict[int, list[str]]) -> list[str]:
    """The zoned words that a revision of the output (the file cut at one of the source's
    %%EOF) still shows, in PDFium, pdftotext or get_text_plain, among those that the same
    revision of the source shows once, on the zoned page: a word the revision shows elsewhere
    is not the redacted one."""
    import quorvex_core
    from leak_check import pdfium_all_text, pdftotext, revisions

    leaks = []
    for cut in revisions(source):
        before = pdfium_all_text(cut)
        shown = WORD.findall(before + "\n" + pdftotext(cut))
        pages = before.split("\f")
        earlier = out[:len(cut)]
        after = pdfium_all_text(earlier) + "\n" + pdftotext(earlier)
        earlier_doc = quorvex_core.Document(earlier)
        for i, unique in words.items():
            on_page = set(WORD.findall(pages[i])) if i < len(pages) else set()
            checked = [w for w in unique if w in on_page and shown.count(w) <= 2]
            if not checked:
                continue
            plain = earlier_doc.get_text_plain(i) if i < earlier_doc.page_count() else ""
            leaks += [f"revision of {len(cut)} bytes, page {i}: {w}" for w in checked if w in after or w in plain]
    return leaks


def corpus_files(full: bool) -> list[pathlib.Path]:
    files = sorted(CORPUS.rglob("*.pdf"))
    return files if full else files[::SAMPLE_STEP]


def figures(results: list[dict]) -> dict:
    """Files, pages and words checked, leaks and lost words with their files, and the
    refusals counted by reason (page and object numbers left out)."""
    checked = [r for r in results if "words" in r]
    reasons = collections.Counter(re.sub(r"\d+", "N", r["refused"]) for r in results if "refused" in r)
    return {
        "files": len(results), "files redacted": len(checked), "pages": sum(r["pages"] for r in checked),
        "words checked": sum(r["words"] for r in checked), "words kept checked": sum(r["kept"] for r in checked),
        "leaks": {r["path"]: r["leaks"] for r in checked if r["leaks"]},
        "lost": {r["path"]: r["lost"] for r in checked if r["lost"]},
        "qpdf": [r["path"] for r in checked if r.get("qpdf")],
        "errors": {r["path"]: r["error"] for r in results if r.get("error")},
        "refusals": dict(reasons.most_common()),
        "skipped": dict(collections.Counter(r["skipped"] for r in results if "skipped" in r).most_common()),
    }


@pytest.mark.sweep
def test_corpus_sweep():
    full = bool(os.environ.get("QV_CORPUS_FULL"))
    results = sweep(__file__, corpus_files(full), SECONDS_PER_FILE, WORKERS)
    found = figures(results)
    assert found["words checked"] > (500 if full else 50)
    problems = {key: found[key] for key in ("leaks", "lost", "qpdf", "errors") if found[key]}
    assert not problems, json.dumps(problems, indent=1)[:5000]


if __name__ == "__main__":
    if sys.argv[1:] == ["--worker"]:
        serve(check_file, MEMORY_BYTES)
    else:
        print(json.dumps(figures(sweep(__file__, corpus_files(True), SECONDS_PER_FILE, WORKERS)), indent=1))
