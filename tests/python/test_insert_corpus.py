"""Insertion over the real-world corpus: on the first page of every file that is not
encrypted, one line of text and, apart, one rectangle. qpdf finds nothing new wrong with either
output, and pdftotext and PyMuPDF read the inserted line back on the page. A file the engine
refuses (no update possible, a page it cannot write to) counts as refused with its reason,
never as success; a reader that cannot read the file's own first page to its end cannot
reach the new line either, which counts against the file. The counts are printed."""

from __future__ import annotations

import json
import os
import pathlib
import subprocess
import sys
import tempfile

import pytest

from corpus_sweep import serve, sweep

ROOT = pathlib.Path(__file__).resolve().parents[2]
CORPUS = pathlib.Path(os.environ.get("QV_CORPUS", ROOT.parent / "shared" / "corpus"))

pytestmark = pytest.mark.skipif(not CORPUS.is_dir(), reason=f"corpus not found at {CORPUS}")

SECONDS_PER_FILE = 90
READER_SECONDS = 20  # some damaged files keep the tools busy for good
MEMORY_BYTES = 4 << 30
MARKER = "Qvinsertmarker"
# What the engine says when it refuses a file, or a page that has no page object.
REFUSALS = ("the file cannot take an incremental update", "cannot update a file", "cannot read the /Contents", "page_index out of range",
            "cannot insert on page", "below the smallest legible size")


def run_on_file(pdf: bytes, command: list[str]) -> subprocess.CompletedProcess | None:
    """The command's run with the bytes written to a file as its last argument; None when it
    does not finish in time."""
    with tempfile.NamedTemporaryFile(suffix=".pdf") as f:
        f.write(pdf)
        f.flush()
        try:
            return subprocess.run([*command, f.name], capture_output=True, timeout=READER_SECONDS)
        except subprocess.TimeoutExpired:
            return None


def qpdf_errors(pdf: bytes) -> bool:
    """True when qpdf --check finds errors (not mere warnings), or does not finish."""
    run = run_on_file(pdf, ["qpdf", "--check"])
    return run is None or run.returncode == 2


def poppler_text(pdf: bytes) -> tuple[str, bool] | None:
    """pdftotext's text of the first page and whether it read the page without an error;
    None when it does not finish."""
    with tempfile.NamedTemporaryFile(suffix=".pdf") as f:
        f.write(pdf)
        f.flush()
        try:
            run = subprocess.run(["pdftotext", "-f", "1", "-l", "1", f.name, "-"], capture_output=True,
                                 timeout=READER_SECONDS)
        except subprocess.TimeoutExpired:
            return None
    return run.stdout.decode("utf-8", "replace"), not run.stderr.strip()


def pymupdf_text(pdf: bytes) -> tuple[str, bool] | None:
    """PyMuPDF's text of the first page and whether it read the page without a warning; None
    when it fails."""
    import pymupdf

    pymupdf.TOOLS.mupdf_warnings()  # empties the store
    try:
        with pymupdf.open(stream=pdf) as doc:
            text = doc[0].get_text()
    except (RuntimeError, ValueError):
        return None
    return text, not pymupdf.TOOLS.mupdf_warnings()


def skip_reason(source: bytes, doc) -> str | None:
    """Why the file is no case for the sweep, if it is none."""
    import pymupdf
    import pypdfium2

    if doc.is_encrypted():
        return "encrypted"
    if doc.page_count() == 0:
        return "no page"
    try:
        with pymupdf.open(stream=source) as peer:
            if peer.needs_pass:
                return "PyMuPDF needs a password"
            if len(peer) != doc.page_count():
                return "the page counts differ"
    except (RuntimeError, ValueError):
        return "PyMuPDF cannot open it"
    # A crop box that passes the media box: the engine's page space is the crop box, the
    # visible page their intersection (PDFium's size), and a box placed in the first can fall
    # outside the second.
    try:
        pdf = pypdfium2.PdfDocument(source)
        shown = pdf[0].get_size()  # as displayed, turned by /Rotate
        pdf.close()
    except pypdfium2.PdfiumError:
        return "PDFium cannot open it"
    x0, y0, x1, y1 = doc.page_rect(0)
    if abs(shown[0] - (x1 - x0)) > 1 or abs(shown[1] - (y1 - y0)) > 1:
        return "the crop box passes the media box"
    return None


def sweep_case(path: str):
    """The file's bytes, its Document, and why it is no case for the sweep (None when it is one)."""
    import quorvex_core

    source = pathlib.Path(path).read_bytes()
    doc = quorvex_core.Document(source)
    return source, doc, skip_reason(source, doc)


def check_file(path: str) -> dict:
    source, doc, reason = sweep_case(path)
    if reason:
        return {"skipped": reason}
    x0, y0, x1, y1 = doc.page_rect(0)
    width, height = x1 - x0, y1 - y0
    box = [width * 0.05, height * 0.05, width * 0.95, height * 0.05 + min(30, height * 0.5)]
    try:
        text_out = doc.insert_text_to_pages_json(
            json.dumps({"0": [{"text": MARKER, "rect": box, "size": 12, "color": [255, 0, 0]}]}))
        rect_out = doc.insert_rects_to_pages_json(json.dumps({"0": [{"rect": box, "color": [0, 0, 255]}]}))
    except (RuntimeError, ValueError) as error:
        if any(refusal in str(error) for refusal in REFUSALS):
            return {"refused": str(error)}
        raise
    result = {"problems": [], "unread": []}
    for name, read in (("pdftotext", poppler_text), ("PyMuPDF", pymupdf_text)):
        before = read(source)
        after = read(text_out) if before is not None else None
        if after is None:
            result["unread"].append(f"{name} does not read the file")
        elif MARKER not in after[0]:
            result["problems" if before[1] else "unread"].append(f"{name} does not read the line")
    if not qpdf_errors(source):
        for name, out in (("text", text_out), ("rectangle", rect_out)):
            if qpdf_errors(out):
                result["problems"].append(f"qpdf finds errors in the {name} output")
    return result


@pytest.mark.sweep
def test_corpus_sweep():
    files = sorted(CORPUS.rglob("*.pdf"))
    results = sweep(__file__, files, SECONDS_PER_FILE)
    written = [r for r in results if "problems" in r]
    unread = [r for r in written if r["unread"]]
    refused = [r for r in results if "refused" in r]
    skipped = {}
    for r in results:
        if "skipped" in r:
            skipped[r["skipped"]] = skipped.get(r["skipped"], 0) + 1
    problems = [r for r in results if r.get("error") or r.get("problems")]
    print(f"\ninsertion corpus sweep: {len(files)} files; {len(written)} written, {len(written) - len(unread)} read "
          f"back by both readers, {len(unread)} whose own first page a reader cannot read to its end; "
          f"{len(refused)} refused; skipped {skipped}; {len(problems)} with problems")
    for r in refused:
        print(f"  refused {r['path']}: {r['refused']}")
    assert len(written) > 1000
    assert not problems, json.dumps(problems[:20], indent=1)


if __name__ == "__main__" and sys.argv[1:] == ["--worker"]:
    import pymupdf

    pymupdf.TOOLS.mupdf_display_errors(False)
    serve(check_file, MEMORY_BYTES)
