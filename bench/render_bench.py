"""Page rendering against bare PDFium: Document.render_page and the same PDFium calls made
directly (through pypdfium2.raw) render the first page of corpus files at scale 1 and 2,
interleaved in one run after a warm-up.

The peer makes exactly the calls render_page makes for a whole page: open the file, load
the page, read its size, make a BGRA bitmap, fill it white, render with annotations and
no exception catching (flags 0x101), close everything. render_page adds its checks, the
RGBA repacking and the Python result. Each page is timed `--repeat` times on both sides;
printed per scale: the median over pages of the page's ratio (our median time over the
peer's) and the ratio of the total times, which the few slowest pages dominate.

    .venv/bin/python bench/render_bench.py [--files N] [--repeat R]
"""

import argparse
import ctypes
import math
import resource
import statistics
import sys

import pypdfium2.raw as raw

import quorvex_core

from bench_common import CORPUS, interleaved_medians
MAX_PIXELS_AT_SCALE_1 = 4_000_000  # keeps one run within a few minutes
RENDER_FLAGS = raw.FPDF_ANNOT | raw.FPDF_NO_CATCH


def pixels(scale, side):
    """render_page's bitmap side: the product in single precision, halves away from zero."""
    return max(1, math.floor(ctypes.c_float(scale * side).value + 0.5))


def pdfium_render(path, scale):
    document = raw.FPDF_LoadDocument(path, None)
    page = raw.FPDF_LoadPage(document, 0)
    width = pixels(scale, raw.FPDF_GetPageWidthF(page))
    height = pixels(scale, raw.FPDF_GetPageHeightF(page))
    bitmap = raw.FPDFBitmap_CreateEx(width, height, raw.FPDFBitmap_BGRA, None, 0)
    raw.FPDFBitmap_FillRect(bitmap, 0, 0, width, height, 0xFFFFFFFF)
    raw.FPDF_RenderPageBitmap(bitmap, page, 0, 0, width, height, 0, RENDER_FLAGS)
    raw.FPDFBitmap_Destroy(bitmap)
    raw.FPDF_ClosePage(page)
    raw.FPDF_CloseDocument(document)


def page_area(path):
    """The first page's area in points, or None when PDFium cannot load it."""
    document = raw.FPDF_LoadDocument(path, None)
    if not document:
        return None
    page = raw.FPDF_LoadPage(document, 0)
    area = raw.FPDF_GetPageWidthF(page) * raw.FPDF_GetPageHeightF(page) if page else None
    if page:
        raw.FPDF_ClosePage(page)
    raw.FPDF_CloseDocument(document)
    return area


def usable_files(limit):
    files = []
    for path in sorted(CORPUS.rglob("*.pdf")):
        encoded = str(path).encode()
        area = page_area(encoded)
        if area is None or area > MAX_PIXELS_AT_SCALE_1:
            continue
        try:
            doc = quorvex_core.Document(str(path))
            doc.render_page(0, 1.0)
        except (RuntimeError, IndexError):
            continue
        files.append((encoded, doc))
    step = max(1, len(files) // limit)
    return files[::step][:limit]


def run(files, scale, repeat):
    # Each page after a warm-up call of each side (file cache, fonts, PDFium's own caches).
    medians = [interleaved_medians([lambda: doc.render_page(0, scale), lambda: pdfium_render(path, scale)], repeat)
               for path, doc in files]
    ours_page = [ours for ours, _ in medians]
    peer_page = [peer for _, peer in medians]
    ratios = [o / p for o, p in zip(ours_page, peer_page)]
    print(f"render scale={scale:g}: {len(files)} pages x {repeat}, "
          f"render_page median {statistics.median(ours_page) * 1e3:.2f} ms, "
          f"PDFium median {statistics.median(peer_page) * 1e3:.2f} ms; "
          f"median ratio {statistics.median(ratios):.3f}, "
          f"ratio of totals {sum(ours_page) / sum(peer_page):.3f}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--files", type=int, default=150)
    parser.add_argument("--repeat", type=int, default=5)
    args = parser.parse_args()
    if not CORPUS.is_dir():
        sys.exit(f"corpus not found at {CORPUS} (set QV_CORPUS)")
    raw.FPDF_InitLibrary()
    files = usable_files(args.files)
    for scale in (1.0, 2.0):
        run(files, scale, args.repeat)
    print(f"peak memory: {resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024:.0f} MiB")


if __name__ == "__main__":
    main()
