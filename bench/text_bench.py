"""Text outputs against PyMuPDF, PDFium's own text extraction and pdftotext, side by side in one run.

On a fixed list of text-heavy corpus files (Latin, CJK horizontal and vertical, Arabic and
Hebrew), each file's whole document is timed on every side after a warm-up, `--repeat`
times, interleaved, and the median taken. Every side opens the document afresh each time:
- get_text_plain of every page against PyMuPDF's page.get_text(), against PDFium through
  bare pypdfium2.raw calls (load the document, each page, its text page, count the
  characters, read the whole page's text, close everything) and against pdftotext (one
  process per file, whole document);
- get_dict against PyMuPDF's get_text("dict") and the same PDFium calls; get_rawdict
  against PyMuPDF's get_text("rawdict") and the same PDFium calls.
Printed per workload: pages per second of each side, the median of the files' ratios
(peer time over ours: above 1, we are faster), the ratio of the total times and the target.

get_all_text and get_all_dicts_json run over the files of 100 pages or more, each opened
afresh for every call, in two child processes: one with every core of this process's
affinity mask, one pinned to core 0 with `taskset -c 0` (the same worker pool, all of it on
one core). Printed: the speed-up and its target, 0.6 x cores.

Peak memory: each side runs its workload once over all files in a child process of its
own, which reports its peak resident size (pdftotext: the largest of its runs', taken by
GNU time); the figure of a child that only starts Python is printed beside them.

    .venv/bin/python bench/text_bench.py [--repeat R]
The corpus folder is $QV_CORPUS, by default ../shared/corpus beside the repository.
"""

import argparse
import ctypes
import functools
import json
import os
import pathlib
import resource
import statistics
import subprocess
import sys
import time

from bench_common import CORPUS, REPO, interleaved_medians

# Chosen by content: pages dense with text from several producers, then CJK (horizontal and
# vertical) and right-to-left (Arabic, Hebrew mixed with Latin). None is encrypted: the engine
# does not decrypt, so an encrypted file would time nothing on our side.
FILES = [
    "pdfjs/tracemonkey.pdf",
    "pdfjs/TAMReview.pdf",
    "pdfjs/pdkids.pdf",
    "pdfjs/freeculture.pdf",
    "pdfjs/issue840.pdf",
    "pdfjs/issue6127.pdf",
    "pdfminer/nonfree/i1040nr.pdf",
    "pdfminer/nonfree/naacl06-shinyama.pdf",
    "pdfminer/contrib/issue-1061-colour-space-stack.pdf",
    "qpdf/qtest/qpdf/deterministic-id-in.pdf",
    "sample-files/004-pdflatex-4-pages/pdflatex-4-pages.pdf",
    "sample-files/009-pdflatex-geotopo/GeoTopo-komprimiert.pdf",
    "sample-files/026-latex-multicolumn/multicolumn.pdf",
    "pdfjs/XiaoBiaoSong.pdf",
    "pdfjs/issue16538.pdf",
    "pdfminer/jo.pdf",
    "pdfjs/ThuluthFeatures.pdf",
    "pdfjs/bug1669099.pdf",
    "pdfjs/ArabicCIDTrueType.pdf",
    "pdfjs/issue19971.pdf",
]
MIN_POOL_PAGES = 100  # the pools are held to their target on documents of this many pages


def corpus_files():
    return [str(CORPUS / name) for name in FILES if (CORPUS / name).is_file()]


# ---- One document on each side -----------------------------------------------------------

def ours_pages(method):
    def run(path):
        import quorvex_core  # imported by the side that runs, so each child loads one library

        doc = quorvex_core.Document(path)
        pages = doc.page_count()
        call = getattr(doc, method)
        for i in range(pages):
            call(i)
        return pages

    return run


def page_count(path):
    import quorvex_core

    return quorvex_core.Document(path).page_count()


def pdfium_text(path):
    import pypdfium2.raw as raw

    document = raw.FPDF_LoadDocument(path.encode(), None)
    if not document:
        return 0
    pages = raw.FPDF_GetPageCount(document)
    for i in range(pages):
        page = raw.FPDF_LoadPage(document, i)
        text_page = raw.FPDFText_LoadPage(page)
        count = raw.FPDFText_CountChars(text_page)
        buffer = (ctypes.c_ushort * (count + 1))()
        written = raw.FPDFText_GetText(text_page, 0, count, buffer)
        bytes(buffer)[: max(0, written - 1) * 2].decode("utf-16-le", "replace")
        raw.FPDFText_ClosePage(text_page)
        raw.FPDF_ClosePage(page)
    raw.FPDF_CloseDocument(document)
    return pages


def pymupdf_pages(option):
    def run(path):
        import pymupdf

        with pymupdf.open(path) as doc:
            for page in doc:
                page.get_text(option)
            return doc.page_count

    return run


def pdftotext(path):
    subprocess.run(["pdftotext", "-q", "-enc", "UTF-8", path, "-"], stdout=subprocess.DEVNULL, check=False)
    return 0  # pages are counted by our side


def pdftotext_peak_kb(path):
    """pdftotext's own peak, through GNU time: a child started from a large process would
    report that process's peak as its own (the kernel carries it across exec)."""
    run = subprocess.run(["/usr/bin/time", "-f", "%M", "pdftotext", "-q", "-enc", "UTF-8", path, "-"],
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=False)
    return int(run.stderr.strip().splitlines()[-1])


def peak_kb():
    """This process's own peak resident size (VmHWM: unlike ru_maxrss, not inherited from the
    process that started it)."""
    for line in pathlib.Path("/proc/self/status").read_text().splitlines():
        if line.startswith("VmHWM:"):
            return int(line.split()[1])
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss


SIDES = {
    "get_text_plain": ours_pages("get_text_plain"),
    "get_dict": ours_pages("get_dict"),
    "get_rawdict": ours_pages("get_rawdict"),
    "pymupdf_text": pymupdf_pages("text"),
    "pymupdf_dict": pymupdf_pages("dict"),
    "pymupdf_rawdict": pymupdf_pages("rawdict"),
    "pdfium": pdfium_text,
    "pdftotext": pdftotext,
}

# (our method, peer side, peer name, target ratio or None)
COMPARISONS = [
    ("get_text_plain", "pymupdf_text", "PyMuPDF", 3),
    ("get_text_plain", "pdfium", "PDFium", 2),
    ("get_text_plain", "pdftotext", "pdftotext", None),
    ("get_dict", "pymupdf_dict", "PyMuPDF", 3),
    ("get_dict", "pdfium", "PDFium", None),
    ("get_rawdict", "pymupdf_rawdict", "PyMuPDF", 2),
    ("get_rawdict", "pdfium", "PDFium", None),
]


def init_pdfium():
    import pypdfium2.raw as raw

    raw.FPDF_InitLibrary()


# ---- Throughput, interleaved in this process ---------------------------------------------

def median_times(files, sides, repeat):
    """{side: [median seconds per file]}, the sides alternating order each round after a
    warm-up round (file cache, fonts, each library's own caches)."""
    per_file = [interleaved_medians([functools.partial(SIDES[side], path) for side in sides], repeat)
                for path in files]
    return {side: [medians[k] for medians in per_file] for k, side in enumerate(sides)}


def print_comparison(name, pages, ours, peer, peer_name, target):
    ratios = [p / o for o, p in zip(ours, peer)]
    total_pages = sum(pages)
    print(f"{name:<15} {len(pages):>2} files {total_pages:>4} pages  ours {total_pages / sum(ours):8.1f} pages/s  "
          f"{peer_name:<9} {total_pages / sum(peer):8.1f} pages/s  median ratio {statistics.median(ratios):5.2f}  "
          f"ratio of totals {sum(peer) / sum(ours):5.2f}  target {target if target else '-'}")


def throughput(files, repeat):
    pages = [page_count(path) for path in files]
    times = median_times(files, [side for side in SIDES], repeat)
    print(f"throughput: {repeat} timed runs a file, medians; ratios are the peer's time over ours")
    for name, peer, peer_name, target in COMPARISONS:
        print_comparison(name, pages, times[name], times[peer], peer_name, target)


# ---- Worker pools: all cores against one, each in a child process -------------------------

POOLS = {
    "get_all_text": lambda doc: doc.get_all_text(),
    "get_all_dicts_json": lambda doc: doc.get_all_dicts_json(),
}


def pool_child(files, repeat):
    """Median seconds of each pool method over all files, as one JSON line."""
    import quorvex_core

    result = {}
    for name, call in POOLS.items():
        for path in files:  # warm-up: file cache, fonts
            call(quorvex_core.Document(path))
        runs = []
        for _ in range(repeat):
            elapsed = 0.0
            for path in files:  # a fresh document each time: its first call builds the font maps
                doc = quorvex_core.Document(path)
                start = time.perf_counter()
                call(doc)
                elapsed += time.perf_counter() - start
            runs.append(elapsed)
        result[name] = statistics.median(runs)
    result["peak_kb"] = peak_kb()
    print(json.dumps(result))


def run_child(args, pin=None):
    command = [sys.executable, __file__, *args]
    if pin is not None:
        command = ["taskset", "-c", str(pin), *command]
    out = subprocess.run(command, capture_output=True, text=True, check=True).stdout
    return json.loads(out.strip().splitlines()[-1])


def pools(files, repeat):
    pool_files = [path for path in files if page_count(path) >= MIN_POOL_PAGES]
    if not pool_files:
        print(f"worker pools: no file of {MIN_POOL_PAGES}+ pages")
        return
    pages = sum(page_count(path) for path in pool_files)
    cores = len(os.sched_getaffinity(0))
    all_cores = run_child(["--pool-child", "--repeat", str(repeat), *pool_files])
    one_core = run_child(["--pool-child", "--repeat", str(repeat), *pool_files], pin=0)
    print(f"worker pools: {len(pool_files)} files of {MIN_POOL_PAGES}+ pages, {pages} pages; all {cores} cores "
          f"against the same pool pinned to core 0 (taskset -c 0); target speed-up {0.6 * cores:.1f}")
    for name in POOLS:
        print(f"{name:<19} all cores {pages / all_cores[name]:8.1f} pages/s  one core {pages / one_core[name]:8.1f} "
              f"pages/s  speed-up {one_core[name] / all_cores[name]:5.2f}")
    print(f"{'':<19} peak memory all cores {all_cores['peak_kb'] / 1024:.1f} MiB, "
          f"one core {one_core['peak_kb'] / 1024:.1f} MiB")


# ---- Peak memory, each side in a child process of its own --------------------------------

def memory_child(side, files):
    if side == "pdfium":
        init_pdfium()
    for path in files:  # none for "none"
        SIDES[side](path)
    print(json.dumps({"peak_kb": peak_kb()}))


def memory(files):
    baseline = run_child(["--memory-child", "none"])["peak_kb"] / 1024
    peaks = {side: run_child(["--memory-child", side, *files])["peak_kb"] / 1024 for side in SIDES
             if side != "pdftotext"}
    peaks["pdftotext"] = max(pdftotext_peak_kb(path) for path in files) / 1024
    print(f"peak memory, each side alone over all files (Python alone {baseline:.1f} MiB): " +
          ", ".join(f"{side} {peak:.1f} MiB" for side, peak in peaks.items()))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--pool-child", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("--memory-child", choices=sorted(SIDES) + ["none"], help=argparse.SUPPRESS)
    parser.add_argument("files", nargs="*", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.pool_child:
        return pool_child(args.files, args.repeat)
    if args.memory_child:
        return memory_child(args.memory_child, args.files)
    files = corpus_files()
    if not files:
        sys.exit(f"text_bench: no corpus files under {CORPUS} (set QV_CORPUS)")
    init_pdfium()
    throughput(files, args.repeat)
    pools(files, args.repeat)
    memory(files)
    return 0


if __name__ == "__main__":
    sys.exit(main())
