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

get_all_text and get_all_dicts_json run over every corpus document of 100 pages or more and
a colour-heavy TikZ document of tests/fixtures/text, in one child process, each against its
page method called on every page in turn on one thread (get_text_plain, get_json), each side
on a document opened afresh, alternating. Printed per document and summed: both times, the
speed-up (target 5 on 8 cores for the sum), the pool's processor time over its wall time, and
the pool's processor time over that of the pages one by one (target 1.3).

Peak memory: each side runs its workload once over all files in a child process of its
own, which reports its peak resident size (pdftotext: the largest of its runs', taken by
GNU time); the figure of a child that only starts Python is printed beside them.

    .venv/bin/python bench/text_bench.py [--repeat R] [--pools]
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


# ---- Worker pools against the pages one by one, in a child process ------------------------

# Each pool method and the page method it is timed against, page by page on one thread.
POOLS = {
    "get_all_text": ("get_text_plain", lambda doc: doc.get_all_text()),
    "get_all_dicts_json": ("get_json", lambda doc: doc.get_all_dicts_json()),
}
POOL_SPEEDUP_PER_CORE = 5 / 8  # the pools' target: 5x the pages one by one on 8 cores
POOL_CPU_TARGET = 1.3  # and at most this much more processor time


def pool_files():
    """Page counts, by path, of every corpus document of MIN_POOL_PAGES pages or more and of
    the committed colour-heavy TikZ document (pages drawing forms of coloured cells)."""
    tikz = REPO / "tests" / "fixtures" / "text" / "pdftex_tikz_colour_tables.pdf"
    found = {}
    for path in [tikz, *CORPUS.rglob("*.pdf")]:
        if not path.is_file():
            continue
        try:
            count = page_count(str(path))
        except RuntimeError:
            continue
        if path == tikz or count >= MIN_POOL_PAGES:
            found[str(path)] = count
    return dict(sorted(found.items()))


def timed(call):
    """(wall seconds, processor seconds of the whole process, every thread of it)."""
    wall, cpu = time.perf_counter(), time.process_time()
    call()
    return time.perf_counter() - wall, time.process_time() - cpu


def pool_child(files, repeat):
    """Per pool method and file: the median wall and processor seconds of the pages one by one
    and of the pool, each side on a document opened afresh (the opening not timed), the
    sides alternating after a warm-up round; as one JSON line."""
    import quorvex_core

    def one_by_one(path, method):
        doc = quorvex_core.Document(path)
        call = getattr(doc, method)
        pages = doc.page_count()
        return timed(lambda: [call(i) for i in range(pages)])

    def whole(path, pool):
        doc = quorvex_core.Document(path)
        return timed(lambda: pool(doc))

    result = {}
    for name, (method, pool) in POOLS.items():
        result[name] = {}
        for path in files:
            sides = [functools.partial(one_by_one, path, method), functools.partial(whole, path, pool)]
            for side in sides:  # warm-up: file cache, fonts, allocator
                side()
            runs = [[], []]
            for r in range(repeat):
                for k in (0, 1) if r % 2 == 0 else (1, 0):
                    runs[k].append(sides[k]())
            result[name][path] = [[statistics.median(t[i] for t in side) for i in (0, 1)] for side in runs]
    result["peak_kb"] = peak_kb()
    print(json.dumps(result))


def run_child(args):
    command = [sys.executable, __file__, *args]
    out = subprocess.run(command, capture_output=True, text=True, check=True).stdout
    return json.loads(out.strip().splitlines()[-1])


def pools(repeat):
    pages = pool_files()
    files = list(pages)
    if not files:
        print(f"worker pools: no file of {MIN_POOL_PAGES}+ pages")
        return
    cores = len(os.sched_getaffinity(0))
    timings = run_child(["--pool-child", "--repeat", str(repeat), *files])
    print(f"worker pools on {cores} cores: {len(files)} files of {MIN_POOL_PAGES}+ pages, {sum(pages.values())} pages, "
          f"each side on a fresh document, medians of {repeat}; speed-up = one by one / pool (target "
          f"{POOL_SPEEDUP_PER_CORE * cores:.1f} for the sum), CPU/wall = the pool's processor time over its wall "
          f"time, CPU ratio = the pool's processor time over that of the pages one by one (target "
          f"{POOL_CPU_TARGET})")
    for name, (method, _) in POOLS.items():
        print(f"{name} against {method} page by page")
        print(f"  {'file':<56} {'pages':>5} {'one by one':>10} {'pool':>8} {'speed-up':>8} {'CPU/wall':>8} "
              f"{'CPU ratio':>9}")
        totals = [[0.0, 0.0], [0.0, 0.0]]
        rows = [(os.path.relpath(path, CORPUS if path.startswith(str(CORPUS)) else REPO / "tests"), pages[path],
                 timings[name][path]) for path in files]
        for label, count, sides in rows:
            for k in (0, 1):
                totals[k] = [totals[k][i] + sides[k][i] for i in (0, 1)]
        for label, count, ((one_wall, one_cpu), (pool_wall, pool_cpu)) in rows + [
                ("sum", sum(pages.values()), totals)]:
            print(f"  {label:<56} {count:>5} {one_wall * 1e3:>7.1f} ms {pool_wall * 1e3:>5.1f} ms "
                  f"{one_wall / pool_wall:>8.2f} {pool_cpu / pool_wall:>8.2f} {pool_cpu / one_cpu:>9.2f}")
    print(f"  peak memory of the child {timings['peak_kb'] / 1024:.1f} MiB")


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
    parser.add_argument("--pools", action="store_true", help="time the worker pools only")
    parser.add_argument("--pool-child", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("--memory-child", choices=sorted(SIDES) + ["none"], help=argparse.SUPPRESS)
    parser.add_argument("files", nargs="*", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.pool_child:
        return pool_child(args.files, args.repeat)
    if args.memory_child:
        return memory_child(args.memory_child, args.files)
    if args.pools:
        return pools(args.repeat)
    files = corpus_files()
    if not files:
        sys.exit(f"text_bench: no corpus files under {CORPUS} (set QV_CORPUS)")
    init_pdfium()
    throughput(files, args.repeat)
    pools(args.repeat)
    memory(files)
    return 0


if __name__ == "__main__":
    sys.exit(main())
