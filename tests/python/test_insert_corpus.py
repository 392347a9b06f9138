"""Insertion over the real-world corpus: on the first page of every file that is not
encrypted, one line of text and, apart, one rectangle. qpdf finds nothing new wrong with either
output, and pdftotext and PyMuPDF read the inserted line back on the page. A file the engine
refuses (no update possible, a /Contents it cannot edit) counts as refused with its reason,
never as success. Each file runs in a worker process with a time and memory bound, several
workers at once; the counts are printed."""

from __future__ import annotations

import concurrent.futures
import json
import os
import pathlib
import resource
import subprocess
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
CORPUS = pathlib.Path(os.environ.get("QV_CORPUS", ROOT.parent / "shared" / "corpus"))

pytestmark = pytest.mark.skipif(not CORPUS.is_dir(), reason=f"corpus not found at {CORPUS}")

SECONDS_PER_FILE = 60
MEMORY_BYTES = 4 << 30
MARKER = "Qvinsertmarker"
# What the engine says when it refuses a file or page it cannot write to.
REFUSALS = ("the file cannot take an incremental update", "cannot read the /Contents")


def run_on_file(pdf: bytes, command: list[str]) -> subprocess.CompletedProcess | None:
    """The command's run over the bytes written to a file; None after 30 seconds (some
    damaged files keep the tools busy for good)."""
    import tempfile

    with tempfile.NamedTemporaryFile(suffix=".pdf") as f:
        f.write(pdf)
        f.flush()
        try:
            return subprocess.run([*command, f.name], capture_output=True, timeout=30)
        except subprocess.TimeoutExpired:
            return None


def qpdf_errors(pdf: bytes) -> bool:
    """True when qpdf --check finds errors (not mere warnings), or gives up."""
    run = run_on_file(pdf, ["qpdf", "--check"])
    return run is None or run.returncode == 2


def poppler_text(pdf: bytes) -> tuple[str, bool] | None:
    """pdftotext's text of the first page, and whether it read the page without an error."""
    import tempfile

    with tempfile.NamedTemporaryFile(suffix=".pdf") as f:
        f.write(pdf)
        f.flush()
        try:
            run = subprocess.run(["pdftotext", "-f", "1", "-l", "1", f.name, "-"], capture_output=True, timeout=30)
        except subprocess.TimeoutExpired:
            return None
    return run.stdout.decode("utf-8", "replace"), not run.stderr.strip()


def pymupdf_text(pdf: bytes) -> tuple[str, bool]:
    """PyMuPDF's text of the first page, and whether it read the page without a warning."""
    import pymupdf

    pymupdf.TOOLS.mupdf_warnings()  # empties the store
    with pymupdf.open(stream=pdf) as doc:
        text = doc[0].get_text()
    return text, not pymupdf.TOOLS.mupdf_warnings()


def check_file(path: str) -> dict:
    import pymupdf
    import pypdfium2
    import quorvex_core

    source = pathlib.Path(path).read_bytes()
    doc = quorvex_core.Document(source)
    if doc.is_encrypted():
        return {"skipped": "encrypted"}
    if doc.page_count() == 0:
        return {"skipped": "no page"}
    x0, y0, x1, y1 = doc.page_rect(0)
    width, height = x1 - x0, y1 - y0
    try:
        with pymupdf.open(stream=source) as peer:
            if len(peer) != doc.page_count():
                return {"skipped": "the page counts differ"}
    except Exception:
        return {"skipped": "PyMuPDF cannot open it"}
    # A crop box that passes the media box: the engine's page space is the crop box, the
    # visible page their intersection (PDFium's size), and a box placed in the first can fall
    # outside the second.
    try:
        pdf = pypdfium2.PdfDocument(source)
        shown = pdf[0].get_size()  # as displayed, turned by /Rotate
        pdf.close()
    except pypdfium2.PdfiumError:
        return {"skipped": "PDFium cannot open it"}
    if abs(shown[0] - width) > 1 or abs(shown[1] - height) > 1:
        return {"skipped": "the crop box passes the media box"}
    box = [width * 0.05, height * 0.05, width * 0.95, height * 0.05 + min(30, height * 0.5)]
    text_tasks = json.dumps({"0": [{"text": MARKER, "rect": box, "size": 12, "color": [255, 0, 0]}]})
    rect_tasks = json.dumps({"0": [{"rect": box, "color": [0, 0, 255]}]})
    try:
        text_out = doc.insert_text_to_pages_json(text_tasks)
        rect_out = doc.insert_rects_to_pages_json(rect_tasks)
    except RuntimeError as error:
        if any(refusal in str(error) for refusal in REFUSALS):
            return {"refused": str(error)}
        raise
    result = {"problems": [], "unread": []}
    # A reader that stops inside the page's own content never reaches the new line: that
    # counts against the file, not the insertion.
    for name, read in (("pdftotext", poppler_text), ("PyMuPDF", pymupdf_text)):
        before, after = read(source), read(text_out)
        if before is None or after is None:
            result["unread"].append(f"{name} does not finish")
        elif MARKER not in after[0]:
            result["problems" if before[1] else "unread"].append(f"{name} does not read the line")
    if not qpdf_errors(source):
        for name, out in (("text", text_out), ("rectangle", rect_out)):
            if qpdf_errors(out):
                result["problems"].append(f"qpdf finds errors in the {name} output")
    return result


def worker() -> None:
    import pymupdf

    pymupdf.TOOLS.mupdf_display_errors(False)
    resource.setrlimit(resource.RLIMIT_AS, (MEMORY_BYTES, MEMORY_BYTES))
    for line in sys.stdin:
        path = line.rstrip("\n")
        try:
            result = check_file(path)
        except Exception as error:  # reported, not raised: the sweep goes on
            result = {"error": f"{type(error).__name__}: {error}"}
        print(json.dumps({"path": path, **result}), flush=True)


def run_one(path: pathlib.Path) -> dict:
    env = dict(os.environ, PYTHONPATH=str(pathlib.Path(__file__).parent))
    try:
        run = subprocess.run([sys.executable, __file__, "--worker"], input=f"{path}\n", capture_output=True,
                             text=True, timeout=SECONDS_PER_FILE, env=env)
    except subprocess.TimeoutExpired:
        return {"path": str(path), "error": f"over {SECONDS_PER_FILE} s"}
    if run.returncode != 0 or not run.stdout.strip():
        return {"path": str(path), "error": f"worker ended with {run.returncode}: {run.stderr[-500:]}"}
    return json.loads(run.stdout.strip().splitlines()[-1])


def test_corpus_sweep():
    files = sorted(CORPUS.rglob("*.pdf"))
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        results = list(pool.map(run_one, files))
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
    worker()
