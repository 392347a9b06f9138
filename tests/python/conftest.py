import json
import os
import pathlib
import subprocess
import sys

import pytest

TESTS = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(TESTS))

from pdfgen import simple_pdf  # noqa: E402

import quorvex_core  # noqa: E402

# The real-world PDFs; tests that read them skip when the folder is absent.
CORPUS = pathlib.Path(os.environ.get("QV_CORPUS", TESTS.parent / "../shared/corpus"))


def run_corpus_worker(script: str, paths: list, seconds_per_file: float):
    """Runs `script` in a new interpreter over the paths, given one a line on its standard
    input, each answered by one JSON line; a path whose worker crashes or raises is reported
    and the rest run on. Returns (results, [(crashed path, end of its error output)])."""
    proc = subprocess.run([sys.executable, "-c", script], input="".join(f"{p}\n" for p in paths),
                          capture_output=True, text=True, timeout=seconds_per_file * len(paths))
    results = [json.loads(line) for line in proc.stdout.splitlines()]
    if proc.returncode == 0:
        return results, []
    done = {r["path"] for r in results}
    failed = next(p for p in paths if str(p) not in done)
    rest = paths[paths.index(failed) + 1:]
    more, crashed = run_corpus_worker(script, rest, seconds_per_file) if rest else ([], [])
    return results + more, [(failed, proc.stderr[-500:])] + crashed


def strided_memoryview(data: bytes) -> memoryview:
    """A memoryview of the bytes that is not one block: every other byte of a larger one."""
    return memoryview(bytes(b for c in data for b in (c, 0)))[::2]


# Bytes-like objects, each made from bytes: PDF data, never a path.
BYTES_LIKE = [bytes, bytearray, memoryview, strided_memoryview]
BYTES_LIKE_IDS = ["bytes", "bytearray", "memoryview", "strided-memoryview"]


@pytest.fixture
def two_page_pdf(tmp_path):
    path = tmp_path / "two.pdf"
    path.write_bytes(simple_pdf(b"BT /F1 12 Tf 72 700 Td (Hello) Tj ET", pages=2))
    return path


@pytest.fixture
def doc(two_page_pdf):
    return quorvex_core.Document(str(two_page_pdf))


@pytest.fixture
def editor():
    return quorvex_core.PdfiumEditorDoc()
