"""Every corpus PDF opens in bounded time and memory without crashing; page counts agree
with qpdf wherever qpdf reads the file without a warning, except where a rule of this
reader gives another count (KNOWN_COUNTS)."""

import concurrent.futures
import shutil
import subprocess

import pytest

from conftest import CORPUS, run_corpus_worker

pytestmark = pytest.mark.skipif(not CORPUS.is_dir(), reason=f"corpus not found at {CORPUS}")

SECONDS_PER_FILE = 20
MEMORY_BYTES = 4 << 30

# Opens each file named on stdin under an address-space limit; one JSON line per file.
WORKER = f"""
import json, resource, sys, time
resource.setrlimit(resource.RLIMIT_AS, ({MEMORY_BYTES}, {MEMORY_BYTES}))
import quorvex_core
for line in sys.stdin:
    path = line.rstrip("\\n")
    started = time.monotonic()
    doc = quorvex_core.Document(path)
    count = doc.page_count()
    for index in range(count):
        doc.page_rect(index)
    print(json.dumps({{"path": path, "pages": count, "seconds": time.monotonic() - started}}), flush=True)
"""

TWICE = "a page or node reached twice in the tree is listed once"
ENCRYPTED = "nothing is decrypted: encrypted object streams and cross-reference data do not decode"
# File (relative to the corpus) -> the rule of this reader that gives another count than qpdf.
KNOWN_COUNTS = {
    "pdfjs/Pages-tree-refs.pdf": TWICE,
    "qpdf/qtest/qpdf/duplicate-page-inherited.pdf": TWICE,
    "qpdf/qtest/qpdf/page_api_2.pdf": TWICE,
    "qpdf/qtest/qpdf/direct-pages.pdf": "only references in /Kids are walked; direct page dictionaries are not",
    "pdfjs/poppler-67295-0.pdf": "/Count is never read: pages are counted by walking the tree",
    "qpdf/qtest/qpdf/deep-pages.pdf": "the only page is not reachable from /Pages (the chain ends in a loop)",
    "pdfjs/bug1815476.pdf": ENCRYPTED,
    "pdfjs/empty_protected.pdf": ENCRYPTED,
    "pdfjs/issue17069.pdf": ENCRYPTED,
    "pdfjs/secHandler.pdf": ENCRYPTED,
    "qpdf/qtest/qpdf/enc-XI-R6,V5,O=master.pdf": ENCRYPTED,
    "qpdf/qtest/qpdf/encrypted-with-images.pdf": ENCRYPTED,
    "qpdf/qtest/qpdf/many-nulls.pdf": "the tree's only kid is unreadable, so text-like streams stand in as pages",
    "qpdf/qtest/qpdf/xref-compressed-in-compressed.pdf": "an object stream is found only by its byte offset",
}


def corpus_files():
    return sorted(p for p in CORPUS.rglob("*.pdf") if p.is_file())


def open_files(paths):
    """Runs the worker over the paths; returns (results by path, crashed paths)."""
    results, crashed = run_corpus_worker(WORKER, paths, SECONDS_PER_FILE)
    return {r["path"]: r for r in results}, crashed


def qpdf_pages(path):
    proc = subprocess.run(["qpdf", "--show-npages", str(path)], capture_output=True, timeout=60)
    if proc.returncode != 0 or proc.stderr.strip():
        return None
    return int(proc.stdout.split()[0])


def test_corpus_opens_and_counts_pages():
    files = corpus_files()
    chunks = [files[i::8] for i in range(8)]
    results, crashed = {}, []
    with concurrent.futures.ThreadPoolExecutor(8) as pool:
        for done, failures in pool.map(open_files, chunks):
            results.update(done)
            crashed += failures
    assert not crashed, f"crashed or raised: {crashed}"
    slow = {p: r["seconds"] for p, r in results.items() if r["seconds"] > SECONDS_PER_FILE}
    assert not slow
    if shutil.which("qpdf") is None:
        pytest.skip("qpdf not installed: page counts not compared")
    with concurrent.futures.ThreadPoolExecutor(8) as pool:
        expected = dict(zip(files, pool.map(qpdf_pages, files)))
    wrong = {}
    for path, pages in expected.items():
        name = str(path.relative_to(CORPUS))
        if pages is not None and pages != results[str(path)]["pages"] and name not in KNOWN_COUNTS:
            wrong[name] = (results[str(path)]["pages"], pages)
    assert not wrong, f"page counts (ours, qpdf): {wrong}"
