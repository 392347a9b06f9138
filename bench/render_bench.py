"""Page rendering against PDFium's own time: Document.render_page and pypdfium2 render the
first page of corpus files at scale 1 and 2, interleaved in one run after a warm-up.

pypdfium2 does the bare PDFium work (open the file, load the page, make a BGRA bitmap,
fill it white, render with annotations); render_page adds its checks, the RGBA repacking
and the Python result. Prints one line per workload and the peak memory.

    .venv/bin/python bench/render_bench.py [--files N] [--repeat R]
"""

import argparse
import os
import pathlib
import resource
import statistics
import sys
import time

import pypdfium2
import pypdfium2.raw as raw

import quorvex_core

ROOT = pathlib.Path(__file__).resolve().parent.parent
CORPUS = pathlib.Path(os.environ.get("QV_CORPUS", ROOT / "../shared/corpus"))
MAX_PIXELS_AT_SCALE_1 = 4_000_000  # keeps one run within a few minutes


def pdfium_render(path, scale):
    document = pypdfium2.PdfDocument(path)
    page = document[0]
    width, height = (max(1, round(scale * side)) for side in page.get_size())
    bitmap = pypdfium2.PdfBitmap.new_native(width, height, raw.FPDFBitmap_BGRA)
    bitmap.fill_rect((255, 255, 255, 255), 0, 0, width, height)
    raw.FPDF_RenderPageBitmap(bitmap, page, 0, 0, width, height, 0, raw.FPDF_ANNOT)
    bitmap.close()
    page.close()
    document.close()


def usable_files(limit):
    files = []
    for path in sorted(CORPUS.rglob("*.pdf")):
        try:
            document = pypdfium2.PdfDocument(str(path))
            width, height = document[0].get_size()
            document.close()
            doc = quorvex_core.Document(str(path))
            doc.render_page(0, 1.0)
        except (pypdfium2.PdfiumError, RuntimeError, IndexError):
            continue
        if width * height <= MAX_PIXELS_AT_SCALE_1:
            files.append((str(path), doc))
    step = max(1, len(files) // limit)
    return files[::step][:limit]


def timed(call):
    start = time.perf_counter()
    call()
    return time.perf_counter() - start


def run(files, scale, repeat):
    ours, peer = [], []
    for path, doc in files:  # warm-up: file cache, fonts, PDFium's own caches
        doc.render_page(0, scale)
        pdfium_render(path, scale)
    for _ in range(repeat):
        for path, doc in files:
            ours.append(timed(lambda: doc.render_page(0, scale)))
            peer.append(timed(lambda: pdfium_render(path, scale)))
    ours_total, peer_total = sum(ours), sum(peer)
    print(f"render scale={scale:g}: {len(files)} files, "
          f"render_page median {statistics.median(ours) * 1e3:.2f} ms ({len(ours) / ours_total:.1f} pages/s), "
          f"pypdfium2 median {statistics.median(peer) * 1e3:.2f} ms ({len(peer) / peer_total:.1f} pages/s), "
          f"ratio of totals {ours_total / peer_total:.3f}, ratio of medians "
          f"{statistics.median(ours) / statistics.median(peer):.3f}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--files", type=int, default=150)
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()
    if not CORPUS.is_dir():
        sys.exit(f"corpus not found at {CORPUS} (set QV_CORPUS)")
    files = usable_files(args.files)
    for scale in (1.0, 2.0):
        run(files, scale, args.repeat)
    print(f"peak memory: {resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024:.0f} MiB")


if __name__ == "__main__":
    main()
