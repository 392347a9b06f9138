"""Reader benchmarks: this project against a peer, side by side in one run.

Each workload times our code and the peer's on the same fixed list of corpus files,
interleaved round by round after a warm-up, and prints one line: name, file count, our
median, the peer's median, their ratio (above 1: we are faster) and the process's peak
memory so far. A workload is one function that returns a `Row`; add it to WORKLOADS.

Run after the module is installed (scripts/bootstrap.sh):
    .venv/bin/python bench/reader_bench.py [--rounds N] [--only NAME ...]
The corpus folder is $QV_CORPUS, by default ../shared/corpus beside the repository.
"""

import argparse
import ctypes
import ctypes.util
import dataclasses
import json
import re
import resource
import statistics
import subprocess
import sys
import zlib

import quorvex_core

from bench_common import CORPUS, REPO, interleaved_medians

# Real-world files of every kind: text-heavy documents (content streams, fonts, object
# streams), scanned and drawn images, forms, CJK.
FILES = [
    "pdfjs/tracemonkey.pdf",
    "pdfjs/freeculture.pdf",
    "pdfjs/TAMReview.pdf",
    "pdfjs/issue6961.pdf",
    "pdfjs/pdkids.pdf",
    "pdfjs/S2.pdf",
    "pdfjs/issue19971.pdf",
    "pdfjs/bug1721218_reduced.pdf",
    "pdfjs/mixedfonts.pdf",
    "pdfjs/standard_fonts.pdf",
    "pdfjs/bug1669099.pdf",
    "pdfjs/images.pdf",
    "pdfjs/issue1905.pdf",
    "pdfjs/issue9940.pdf",
    "pdfjs/canvas.pdf",
    "pdfjs/vertical.pdf",
    "pdfjs/issue5994.pdf",
    "pdfminer/nonfree/nlp2004slides.pdf",
    "pdfminer/nonfree/i1040nr.pdf",
    "pdfminer/jo.pdf",
    "qpdf/qtest/qpdf/inline-images.pdf",
    "sample-files/009-pdflatex-geotopo/GeoTopo-komprimiert.pdf",
    "sample-files/017-unreadable-meta-data/unreadablemetadata.pdf",
    "sample-files/015-arabic/habibi.pdf",
]


@dataclasses.dataclass
class Row:
    name: str
    files: int
    unit: str
    ours: float
    peer: float
    peer_name: str
    note: str = ""


def peak_memory_mb():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024


def corpus_files():
    return [CORPUS / name for name in FILES if (CORPUS / name).is_file()]


# ---- Inflate: mz_uncompress against zlib's uncompress --------------------------------

STREAM_START = re.compile(rb"stream(?:\r\n|\n|\r)")


def flate_streams(path):
    """(compressed bytes, inflated size) of every zlib-wrapped stream of the file."""
    data = path.read_bytes()
    streams = []
    for match in STREAM_START.finditer(data):
        end = data.find(b"endstream", match.end())
        if end < 0:
            continue
        chunk = data[match.end():end]
        inflater = zlib.decompressobj()
        try:
            out = inflater.decompress(chunk)
        except zlib.error:
            continue
        if inflater.eof and out:
            streams.append((chunk, out))
    return streams


def c_decoder(library, name, length_type):
    fn = getattr(library, name)
    fn.argtypes = [ctypes.c_void_p, ctypes.POINTER(length_type), ctypes.c_char_p, length_type]
    fn.restype = ctypes.c_int
    return fn


def inflate_workload(files, rounds):
    ours_fn = c_decoder(ctypes.CDLL(quorvex_core.__file__), "mz_uncompress", ctypes.c_uint64)
    zlib_fn = c_decoder(ctypes.CDLL(ctypes.util.find_library("z")), "uncompress", ctypes.c_ulong)

    streams = [s for path in files for s in flate_streams(path)]
    total_out = sum(len(out) for _, out in streams)
    buffer = ctypes.create_string_buffer(max(len(out) for _, out in streams))
    mismatches = 0
    for src, out in streams:
        length = ctypes.c_uint64(len(out))
        status = ours_fn(buffer, ctypes.byref(length), src, len(src))
        mismatches += status != 0 or buffer.raw[: length.value] != out
    jobs = [(src, len(src), len(out)) for src, out in streams]

    def timed_pass(fn, length_type):
        length = length_type()
        length_ref = ctypes.byref(length)

        def run():
            for src, src_len, out_len in jobs:
                length.value = out_len
                fn(buffer, length_ref, src, src_len)

        return run

    ours, peer = interleaved_medians([timed_pass(ours_fn, ctypes.c_uint64), timed_pass(zlib_fn, ctypes.c_ulong)], rounds)
    note = f"{len(streams)} streams, {total_out / 1e6:.1f} MB out"
    if mismatches:
        note += f", {mismatches} MISMATCHED"
    return Row("inflate", len(files), "MB/s", total_out / 1e6 / ours, total_out / 1e6 / peer, "zlib", note)


# ---- Open and read pages: this reader against qpdf, like for like --------------------
# Both sides are C++ drivers built here (bench/), each in its own process over the whole list,
# so each reports its own peak memory: "open" opens every file and counts its pages; "read"
# also reads every page's decoded content (qpdf: through its page helper).

READ_FOLDERS = ["sample-files", "pdfminer", "qpdf"]
BENCH_BUILD = REPO / "build" / "bench"


def build_drivers():
    subprocess.run(["cmake", "-S", str(REPO), "-B", str(BENCH_BUILD), "-DCMAKE_BUILD_TYPE=Release",
                    "-DQV_BUILD_MODULE=OFF", "-DQV_BUILD_BENCH=ON"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", str(BENCH_BUILD), "--target", "reader_bench_driver", "qpdf_bench_driver",
                    "-j4"], check=True, stdout=subprocess.DEVNULL)
    return {side: str(BENCH_BUILD / "bench" / f"{name}_bench_driver") for side, name in
            (("ours", "reader"), ("peer", "qpdf"))}


def run_driver(driver, mode, files):
    out = subprocess.run([driver, mode], input="\n".join(files) + "\n", capture_output=True, text=True,
                         check=True).stdout
    return json.loads(out.strip().splitlines()[-1])


def driver_workload(name, mode, rounds):
    files = [str(p) for folder in READ_FOLDERS for p in sorted((CORPUS / folder).rglob("*.pdf"))]
    drivers = build_drivers()
    results = {"ours": [], "peer": []}
    for side in results:  # warm-up
        run_driver(drivers[side], mode, files)
    for i in range(rounds):
        for side in ("ours", "peer") if i % 2 == 0 else ("peer", "ours"):
            results[side].append(run_driver(drivers[side], mode, files))
    rate = {k: statistics.median(r["pages"] / r["seconds"] for r in v) for k, v in results.items()}
    peak = {k: max(r["peak_kb"] for r in v) / 1024 for k, v in results.items()}
    first = {k: v[0] for k, v in results.items()}
    note = f"pages ours {first['ours']['pages']} / qpdf {first['peer']['pages']}"
    if mode == "read":
        note += f", content ours {first['ours']['bytes'] / 1e6:.0f} MB / qpdf {first['peer']['bytes'] / 1e6:.0f} MB"
    note += f"; peak memory ours {peak['ours']:.1f} MB, qpdf {peak['peer']:.1f} MB"
    return Row(name, len(files), "pages/s", rate["ours"], rate["peer"], "qpdf", note)


def open_workload(_files, rounds):
    return driver_workload("open", "open", rounds)


def read_pages_workload(_files, rounds):
    return driver_workload("read_pages", "read", rounds)


WORKLOADS = {"inflate": inflate_workload, "open": open_workload, "read_pages": read_pages_workload}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--only", nargs="*", choices=sorted(WORKLOADS), default=sorted(WORKLOADS))
    args = parser.parse_args()
    files = corpus_files()
    if not files:
        print(f"reader_bench: no corpus files under {CORPUS}", file=sys.stderr)
        return 1
    for name in args.only:
        row = WORKLOADS[name](files, args.rounds)
        print(
            f"{row.name:<10} {row.files:>3} files  ours {row.ours:9.1f} {row.unit}  "
            f"{row.peer_name} {row.peer:9.1f} {row.unit}  ratio {row.ours / row.peer:5.2f}  "
            f"peak {peak_memory_mb():.0f} MB  ({row.note})"
        )
    return 0


if __name__ == "__main__":
    sys.exit(main())
