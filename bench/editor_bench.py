"""PdfiumEditorDoc.clean_contents against the same PDFium calls made directly, on pages of
many small filled paths at two content sizes, interleaved in one run after a warm-up.

The peer (through pypdfium2.raw, one Python call per PDFium call) loads the page, removes
and frees every object from the first, regenerates the content and closes the page;
clean_contents does that after its checks (the page's streams and the page tree). Removing
from the last instead, PDFium would look each object up from the first, work that grows
with the square of the objects (`--from-last` times that order too, at the smaller size:
the larger takes minutes). Each side empties a freshly loaded document `--repeat` times per
size; printed per size: the medians and ours over the peer's, then how much longer each
side takes for four times the content (4 when the work is linear in it).

    .venv/bin/python bench/editor_bench.py [--repeat R]
"""

import argparse
import ctypes
import statistics
import sys
import time

import pypdfium2.raw as raw

import quorvex_core

from bench_common import REPO

sys.path.insert(0, str(REPO / "tests"))
from pdfgen import simple_pdf  # noqa: E402

SIZES_MB = (1, 4)
PATH = b"0 0 1 1 re f\n"  # one page object


def page_with_paths(megabytes):
    return simple_pdf(PATH * (megabytes * 1024 * 1024 // len(PATH)), font=False)


def ours(data):
    doc = quorvex_core.PdfiumEditorDoc(data)
    start = time.perf_counter()
    doc.clean_contents(0)
    return time.perf_counter() - start


def peer(data, from_last=False):
    buffer = ctypes.create_string_buffer(data, len(data))
    document = raw.FPDF_LoadMemDocument64(buffer, len(data), None)
    start = time.perf_counter()
    page = raw.FPDF_LoadPage(document, 0)
    while (count := raw.FPDFPage_CountObjects(page)) > 0:
        obj = raw.FPDFPage_GetObject(page, count - 1 if from_last else 0)
        raw.FPDFPage_RemoveObject(page, obj)
        raw.FPDFPageObj_Destroy(obj)
    raw.FPDFPage_GenerateContent(page)
    raw.FPDF_ClosePage(page)
    elapsed = time.perf_counter() - start
    raw.FPDF_CloseDocument(document)
    return elapsed


def medians(data, repeat, sides):
    for side in sides:  # warm-up
        side(data)
    times = [[] for _ in sides]
    order = list(range(len(sides)))
    for r in range(repeat):
        for k in order if r % 2 == 0 else reversed(order):
            times[k].append(sides[k](data))
    return [statistics.median(t) for t in times]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--from-last", action="store_true")
    args = parser.parse_args()
    raw.FPDF_InitLibrary()
    results = {}
    for megabytes in SIZES_MB:
        data = page_with_paths(megabytes)
        results[megabytes] = medians(data, args.repeat, (ours, peer))
        mine, theirs = results[megabytes]
        print(f"clean_contents {megabytes} MB ({len(data) // len(PATH)} objects) x {args.repeat}: "
              f"ours {mine * 1e3:.1f} ms, PDFium {theirs * 1e3:.1f} ms, ratio {mine / theirs:.2f}")
        if args.from_last and megabytes == SIZES_MB[0]:
            [last] = medians(data, args.repeat, (lambda d: peer(d, from_last=True),))
            print(f"  PDFium removing from the last: {last * 1e3:.1f} ms")
    small, large = (results[m] for m in SIZES_MB)
    print(f"growth for {SIZES_MB[1] // SIZES_MB[0]}x the content: ours {large[0] / small[0]:.2f}x, "
          f"PDFium {large[1] / small[1]:.2f}x")


if __name__ == "__main__":
    main()
