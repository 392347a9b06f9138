"""The writers over the real-world corpus, with bytes before the header and with damage.

Bytes before "%PDF-": with 1, 7, 512 or 1,000 NUL bytes in front, every file with a header
reads as many pages as without them, and the text, rectangle and redaction updates of the file
with 7 or 1,000 such bytes read back with every page in this module, PDFium and qpdf (as many
as the reader finds in the file itself, or more: PDFium saves the text update whole, and the
readers may read that better than the file; a peer is asked only about files where it finds as
many pages as this module, as qpdf does not where it believes a /Count of ten billion). Damage: each file with a few bytes changed, in its page dictionaries,
in its last kilobyte and anywhere, by a mutation seeded by its name; no writer's output has
fewer pages than what it was given, in this module or PDFium. A writer's refusal is counted by
its reason, never as a failure. Run as a script, it prints the figures of both sweeps.
"""

from __future__ import annotations

import collections
import json
import os
import pathlib
import random
import re
import subprocess
import sys
import tempfile

import pytest

from corpus_sweep import serve, sweep

ROOT = pathlib.Path(__file__).resolve().parents[2]
CORPUS = pathlib.Path(os.environ.get("QV_CORPUS", ROOT.parent / "shared" / "corpus"))

pytestmark = pytest.mark.skipif(not CORPUS.is_dir(), reason=f"corpus not found at {CORPUS}")

SECONDS_PER_FILE = 240
READER_SECONDS = 20
MEMORY_BYTES = 4 << 30
WORKERS = 3
READ_PREFIXES = (1, 7, 512, 1000)
WRITTEN_PREFIXES = (7, 1000)
# Bytes a mutation writes: those that end or open tokens, strings and dictionaries.
MUTATION_BYTES = b"<>()[]/%\n 0R"


def qpdf_pages(pdf: bytes) -> int | None:
    """qpdf's page count; None when it fails or does not finish."""
    with tempfile.NamedTemporaryFile(suffix=".pdf") as f:
        f.write(pdf)
        f.flush()
        try:
            run = subprocess.run(["qpdf", "--show-npages", f.name], capture_output=True, timeout=READER_SECONDS)
        except subprocess.TimeoutExpired:
            return None
    return int(run.stdout.split()[0]) if run.returncode in (0, 3) and run.stdout.strip() else None


def pdfium_pages(pdf: bytes) -> int | None:
    import pypdfium2

    try:
        doc = pypdfium2.PdfDocument(pdf)
    except pypdfium2.PdfiumError:
        return None
    count = len(doc)
    doc.close()
    return count


def written(doc) -> dict[str, bytes | str]:
    """Each writer's output for one box on the first page, or its refusal's message."""
    x0, y0, x1, y1 = doc.page_rect(0)
    width, height = x1 - x0, y1 - y0
    box = [width * 0.1, height * 0.1, width * 0.5, height * 0.1 + min(30, height * 0.5)]
    calls = {
        "text": lambda: doc.insert_text_to_pages_json(
            json.dumps({"0": [{"text": "Qv", "rect": box, "size": 12, "color": [255, 0, 0]}]})),
        "rectangle": lambda: doc.insert_rects_to_pages_json(json.dumps({"0": [{"rect": box, "color": [0, 0, 255]}]})),
        "redaction": lambda: doc.redact_pages_bytes({0: [box]}),
    }
    outputs = {}
    for name, call in calls.items():
        try:
            outputs[name] = bytes(call())
        except (RuntimeError, ValueError) as error:
            outputs[name] = str(error)
    return outputs


def check_prefixed(path: str) -> dict:
    import quorvex_core

    source = pathlib.Path(path).read_bytes()
    pages = quorvex_core.Document(source).page_count()
    result = {"pages": pages, "read": {}, "written": 0, "refused": [], "short": []}
    # Without a header, bytes in front only move every object away from its offset.
    for count in READ_PREFIXES if b"%PDF-" in source[:1024] else ():
        found = quorvex_core.Document(b"\0" * count + source).page_count()
        if found != pages:
            result["read"][count] = found
    doc = quorvex_core.Document(source)
    if pages == 0 or doc.is_encrypted():
        return result
    peers = {name: read for name, read in (("PDFium", pdfium_pages), ("qpdf", qpdf_pages)) if read(source) == pages}
    for count in WRITTEN_PREFIXES:
        for name, out in written(quorvex_core.Document(b"\0" * count + source)).items():
            if isinstance(out, str):
                result["refused"].append(out)
                continue
            result["written"] += 1
            if quorvex_core.Document(out).page_count() < pages:
                result["short"].append(f"{count} bytes, {name}: this module")
            for peer, read in peers.items():
                if (read(out) or 0) < pages:
                    result["short"].append(f"{count} bytes, {name}: {peer}")
    return result


def mutants(path: str, source: bytes) -> list[bytes]:
    """The file with bytes changed in a page dictionary, in its last kilobyte, and anywhere."""
    rng = random.Random(pathlib.Path(path).name)
    places = [m.start() for m in re.finditer(rb"/Type\s*/Page\b", source)]
    regions = [(max(0, len(source) - 1024), len(source)), (0, len(source))]
    if places:
        at = rng.choice(places)
        regions.insert(0, (max(0, at - 200), min(len(source), at + 200)))
    out = []
    for begin, end in regions:
        data = bytearray(source)
        for _ in range(rng.randint(1, 3)):
            data[rng.randrange(begin, end)] = rng.choice(MUTATION_BYTES)
        out.append(bytes(data))
    return out


def check_mutated(path: str) -> dict:
    import quorvex_core

    source = pathlib.Path(path).read_bytes()
    result = {"written": 0, "refused": [], "short": []}
    if not source:
        return result
    for k, data in enumerate(mutants(path, source)):
        doc = quorvex_core.Document(data)
        pages = doc.page_count()
        if pages == 0 or doc.is_encrypted() or doc.page_rect(0)[2] <= doc.page_rect(0)[0]:
            continue
        pdfium = pdfium_pages(data)
        for name, out in written(doc).items():
            if isinstance(out, str):
                result["refused"].append(out)
                continue
            result["written"] += 1
            if quorvex_core.Document(out).page_count() < pages:
                result["short"].append(f"mutant {k}, {name}: this module")
            if pdfium is not None and (pdfium_pages(out) or 0) < pdfium:
                result["short"].append(f"mutant {k}, {name}: PDFium")
    return result


def corpus_files() -> list[pathlib.Path]:
    return sorted(CORPUS.rglob("*.pdf"))


def figures(results: list[dict]) -> dict:
    reasons = collections.Counter(re.sub(r"\d+", "N", r) for result in results for r in result.get("refused", []))
    return {
        "files": len(results),
        "read with fewer or more pages": {r["path"]: r["read"] for r in results if r.get("read")},
        "outputs": sum(r.get("written", 0) for r in results),
        "outputs with fewer pages": {r["path"]: r["short"] for r in results if r.get("short")},
        "errors": {r["path"]: r["error"] for r in results if r.get("error")},
        "refusals": dict(reasons.most_common()),
    }


def run_sweep(kind: str) -> dict:
    return figures(sweep(__file__, corpus_files(), SECONDS_PER_FILE, WORKERS, worker_args=[kind]))


@pytest.mark.sweep
@pytest.mark.parametrize("kind", ["prefixed", "mutated"])
def test_writer_sweep(kind):
    found = run_sweep(kind)
    print(json.dumps({k: v for k, v in found.items() if k != "refusals"}, indent=1))
    assert found["outputs"] > 1000
    problems = {key: found[key] for key in ("read with fewer or more pages", "outputs with fewer pages", "errors")
                if found[key]}
    assert not problems, json.dumps(problems, indent=1)[:5000]


CHECKS = {"prefixed": check_prefixed, "mutated": check_mutated}

if __name__ == "__main__":
    if sys.argv[1:2] == ["--worker"]:
        serve(CHECKS[sys.argv[2]], MEMORY_BYTES)
    else:
        print(json.dumps({kind: run_sweep(kind) for kind in CHECKS}, indent=1))
