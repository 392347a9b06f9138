"""Redaction benchmark: redact_pages_bytes over every page of a 100-page text document, two
zones a page. Prints pages per second with all workers and with one, the speed-up of all
over one (the work runs on one processor for the second: the same threads, pinned to one
core), the process's peak memory, and the size of the output over the input. Each figure is
taken twice: on a document opened for the call, whose first page also builds the font maps
(a few milliseconds during which the other workers wait for the document's caches), and on
a document whose maps an earlier call built.

Run after the module is installed (scripts/bootstrap.sh):
    .venv/bin/python bench/redact_bench.py [--rounds N]
"""

import argparse
import os
import pathlib
import resource
import statistics
import subprocess
import sys
import time

REPO = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(REPO / "tests"))

import quorvex_core  # noqa: E402
from pdfgen import PdfBuilder  # noqa: E402

PAGES = 100
LINES = 45
WORDS = ("alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel", "india", "juliet", "kilo")


def document() -> bytes:
    """Pages of 45 lines of Helvetica 11, compressed as a writer would."""
    pdf = PdfBuilder()
    kids = " ".join(f"{10 + 2 * i} 0 R" for i in range(PAGES))
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
    pdf.obj(2, f"<< /Type /Pages /Kids [{kids}] /Count {PAGES} >>")
    pdf.obj(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
    for i in range(PAGES):
        lines = []
        for n in range(LINES):
            words = " ".join(WORDS[(i + n + k) % len(WORDS)] for k in range(12))
            lines.append(f"({words} {i}-{n}) Tj T*")
        content = ("BT /F1 11 Tf 14 TL 56 760 Td " + " ".join(lines) + " ET").encode()
        pdf.obj(10 + 2 * i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                            f"/Resources << /Font << /F1 3 0 R >> >> /Contents {11 + 2 * i} 0 R >>")
        pdf.stream(11 + 2 * i, content, compress=True)
    return pdf.build()


# Two zones a page: a word near the top, and three lines lower down.
ZONES = {i: [[100, 40, 180, 60], [56, 300, 400, 340]] for i in range(PAGES)}


def timed(source: bytes, rounds: int, warm: bool) -> tuple[float, int]:
    """The median time of a call, on a fresh document or on one whose maps are built."""
    times, size = [], 0
    warmed = quorvex_core.Document(source)
    warmed.redact_pages_bytes(ZONES)
    for _ in range(rounds):
        doc = warmed if warm else quorvex_core.Document(source)
        started = time.perf_counter()
        out = doc.redact_pages_bytes(ZONES)
        times.append(time.perf_counter() - started)
        size = len(out)
    return statistics.median(times), size


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--one-core", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    source = document()
    if args.one_core:
        os.sched_setaffinity(0, {min(os.sched_getaffinity(0))})
        print(" ".join(str(timed(source, args.rounds, warm)[0]) for warm in (False, True)))
        return
    one = subprocess.run([sys.executable, __file__, "--one-core", "--rounds", str(args.rounds)], check=True,
                         capture_output=True, text=True)
    one_core = [float(v) for v in one.stdout.split()]
    cores = len(os.sched_getaffinity(0))
    # The serial update write keeps redaction below the text pools' target.
    print(f"redact_pages_bytes  pages {PAGES}  zones/page 2  cores {cores}  (speed-up target {0.5 * cores:.1f})")
    for label, warm, one_time in (("fresh document", False, one_core[0]), ("maps built", True, one_core[1])):
        all_cores, out_size = timed(source, args.rounds, warm)
        print(f"  {label:15} all workers {PAGES / all_cores:8.1f} pages/s  one core {PAGES / one_time:8.1f} pages/s"
              f"  speed-up {one_time / all_cores:5.2f}")
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
    print(f"  peak memory   {peak:8.1f} MiB")
    print(f"  output/input  {out_size / len(source):8.2f}  ({out_size} / {len(source)} bytes: content is written"
          f" uncompressed)")


if __name__ == "__main__":
    main()
