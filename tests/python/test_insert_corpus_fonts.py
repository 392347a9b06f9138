"""Insertion over a sample of the real-world corpus (every eighth file, or QV_INSERT_SAMPLE): on
the first page, four boxes of mixed scripts, a multi-line one and named families. Every span
PyMuPDF finds in a box is drawn in the font its task asked for, or, for the characters that
family lacks, in the fallback the built-in fonts give them; every word reads back in this
module, pdftotext, PDFium and PyMuPDF. A file a reader cannot read the first page of to its
end before insertion does not count against the engine; refused files count with their
reason. The counts are printed."""

from __future__ import annotations

import json
import os
import pathlib
import sys

import pytest

from corpus_sweep import serve, sweep
from test_insert_corpus import CORPUS, MEMORY_BYTES, REFUSALS, poppler_text, pymupdf_text, sweep_case

pytestmark = pytest.mark.skipif(not CORPUS.is_dir(), reason=f"corpus not found at {CORPUS}")

SECONDS_PER_FILE = 120
SAMPLE_STEP = int(os.environ.get("QV_INSERT_SAMPLE", "8"))
BIDI_CONTROLS = dict.fromkeys(map(ord, "\u200e\u200f\u202a\u202b\u202c\u202d\u202e"))
CJK_FALLBACK = "DroidSansFallback"  # the first built-in font that covers Chinese

# (text, task keys, font asked for); characters from U+3000 up take the CJK fallback.
TASKS = [
    ("Qvserif Ελληνικά\nкириллица line", {"font_family": "DejaVu Serif", "multiline": True}, "DejaVuSerif"),
    ("Qvmono\tbold 0123", {"font_family": "Liberation Mono", "bold": True}, "LiberationMono-Bold"),
    ("Qvmixed 你好 שלום", {"font_family": "DejaVu Sans"}, "DejaVuSans"),
    ("Qvsansmono words", {"font_family": "DejaVu Sans Mono"}, "DejaVuSansMono"),
]
RIGHT_TO_LEFT = {"שלום"}


def boxes(doc):
    x0, y0, x1, y1 = doc.page_rect(0)
    width, height = x1 - x0, y1 - y0
    return [[width * 0.05, height * (0.25 + 0.15 * i), width * 0.95, height * (0.25 + 0.15 * i) + min(40, height * 0.12)]
            for i in range(len(TASKS))]


def expected_font(task_font: str, c: str) -> str:
    return CJK_FALLBACK if ord(c) >= 0x3000 else task_font


def font_name(name: str) -> str:
    return name.split("+", 1)[-1].removesuffix("-Identity-H")


def spans(pdf: bytes):
    """PyMuPDF's spans of the first page, and the matrix to the page as displayed in points
    (PyMuPDF counts in user units)."""
    import pymupdf

    with pymupdf.open(stream=pdf) as doc:
        page = doc[0]
        unit = max(page.rect.width, page.rect.height) / max(page.cropbox.width, page.cropbox.height)
        blocks = page.get_text("dict", flags=pymupdf.TEXTFLAGS_TEXT)["blocks"]  # no image data: slow to decode
        return ([span for block in blocks if block["type"] == 0 for line in block["lines"] for span in line["spans"]],
                page.rotation_matrix * pymupdf.Matrix(1 / unit, 1 / unit))


def span_key(span):
    return span["text"], span["font"], tuple(round(v) for v in span["bbox"])


def font_problems(pdf: bytes, source: bytes, rects) -> list[str]:
    """Inserted spans (those the page did not hold) drawn in another font than their task
    asked for, and boxes holding none."""
    import pymupdf

    problems = []
    old = {span_key(span) for span in spans(source)[0]}
    found, shown = spans(pdf)
    found = [span for span in found if span_key(span) not in old]
    for (text, _keys, font), rect in zip(TASKS, rects):
        box = pymupdf.Rect(rect) + (-2, -2, 2, 2)
        inside = [s for s in found if box.contains(pymupdf.Rect(s["bbox"]) * shown) and s["text"].strip()]
        if not inside:
            problems.append(f"no span in the box of {text!r}")
        for span in inside:
            wanted = {expected_font(font, c) for c in span["text"] if not c.isspace()}
            if wanted != {font_name(span["font"])}:
                problems.append(f"{span['text']!r} drawn in {span['font']}, asked {sorted(wanted)}")
    return problems


def reader_texts(pdf: bytes, source: bytes) -> dict[str, str | None]:
    """Each reader's text of the first page; None where the reader cannot read the
    source's first page to its end."""
    import pypdfium2
    import quorvex_core

    texts: dict[str, str | None] = {}
    for name, read in (("pdftotext", poppler_text), ("PyMuPDF", pymupdf_text)):
        before = read(source)
        after = read(pdf) if before is not None and before[1] else None
        texts[name] = after[0] if after else None
    texts["get_text_plain"] = quorvex_core.Document(pdf).get_text_plain(0)
    doc = pypdfium2.PdfDocument(pdf)
    try:
        texts["PDFium"] = doc[0].get_textpage().get_text_range()
    finally:
        doc.close()
    return texts


def missing_words(read: str) -> list[str]:
    """The tasks' words the text lacks. Where the page's own text meets a box, readers may
    join a word to it: the words are looked for in the text without white space."""
    joined = "".join(read.translate(BIDI_CONTROLS).split())
    wanted = [w for text, _keys, _font in TASKS for w in text.split()]
    return [w for w in wanted if w not in joined and not (w in RIGHT_TO_LEFT and w[::-1] in joined)]


def check_file(path: str) -> dict:
    source, doc, reason = sweep_case(path)
    if reason:
        return {"skipped": reason}
    rects = boxes(doc)
    tasks = [{"text": text, "rect": rect, "size": 12, "color": [0, 0, 0], **keys}
             for (text, keys, _font), rect in zip(TASKS, rects)]
    try:
        out = doc.insert_text_to_pages_json(json.dumps({"0": tasks}))
    except (RuntimeError, ValueError) as error:
        if any(refusal in str(error) for refusal in REFUSALS):
            return {"refused": str(error)}
        raise
    texts = reader_texts(out, source)
    # The fonts are seen through PyMuPDF.
    result = {"problems": font_problems(out, source, rects) if texts["PyMuPDF"] is not None else [], "unread": []}
    for reader, read in texts.items():
        if read is None:
            result["unread"].append(reader)
        elif missing := missing_words(read):
            result["problems"].append(f"{reader} misses {missing}")
    return result


@pytest.mark.sweep
def test_corpus_sample_fonts_and_readers():
    files = sorted(CORPUS.rglob("*.pdf"))[::SAMPLE_STEP]
    results = sweep(__file__, files, SECONDS_PER_FILE, workers=3)
    written = [r for r in results if "problems" in r]
    refused = [r for r in results if "refused" in r]
    skipped = sum("skipped" in r for r in results)
    problems = [r for r in results if r.get("error") or r.get("problems")]
    clean = sum(not r["problems"] and not r["unread"] for r in written)
    partly = sum(not r["problems"] and bool(r["unread"]) for r in written)
    print(f"\ninsertion font sweep: {len(files)} files; {len(written)} written: {clean} with every span in its font "
          f"and every word read back by all four readers, {partly} so in the readers that read the file's own first "
          f"page to its end; {len(refused)} refused; {skipped} skipped; {len(problems)} with problems")
    for r in refused:
        print(f"  refused {r['path']}: {r['refused']}")
    assert not problems, json.dumps(problems[:20], indent=1, ensure_ascii=False)


if __name__ == "__main__" and sys.argv[1:] == ["--worker"]:
    import pymupdf

    pymupdf.TOOLS.mupdf_display_errors(False)
    serve(check_file, MEMORY_BYTES)
