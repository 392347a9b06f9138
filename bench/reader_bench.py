"""Reader benchmark: open every file of a fixed corpus list and read every page's decoded
content, this project's engine side by side with PyMuPDF (open + page.read_contents()).

Each side runs in its own process over the whole list, interleaved, after one warm-up
round of each; the script prints pages/s (median of the rounds), the ratio and the peak
resident memory of each process. PyMuPDF lives in the benchmark's own virtual
environment under build/, never in the project's. Usage: .venv/bin/python bench/reader_bench.py
"""

import json
import os
import pathlib
import statistics
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parents[1]
CORPUS = pathlib.Path(os.environ.get("QV_CORPUS", ROOT.parent / "shared" / "corpus"))
BUILD = ROOT / "build" / "bench"
VENV = ROOT / "build" / "bench-venv"
ROUNDS = 5

# The fixed list: every file of these folders, sorted.
FOLDERS = ["sample-files", "pdfminer", "qpdf"]

PEER = """
import json, resource, sys, time
import pymupdf
pages = size = 0
started = time.perf_counter()
for line in sys.stdin:
    try:
        doc = pymupdf.open(line.rstrip("\\n"))
        for page in doc:
            size += len(page.read_contents())
            pages += 1
        doc.close()
    except Exception:
        continue
seconds = time.perf_counter() - started
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
print(json.dumps({"pages": pages, "bytes": size, "seconds": seconds, "peak_kb": peak}))
"""


def file_list():
    return [str(p) for folder in FOLDERS for p in sorted((CORPUS / folder).rglob("*.pdf"))]


def build_driver():
    subprocess.run(["cmake", "-S", str(ROOT), "-B", str(BUILD), "-DCMAKE_BUILD_TYPE=Release", "-DQV_BUILD_MODULE=OFF",
                    "-DQV_BUILD_BENCH=ON"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", str(BUILD), "--target", "reader_bench_driver", "-j"], check=True,
                   stdout=subprocess.DEVNULL)
    return [str(BUILD / "bench" / "reader_bench_driver")]


def peer_python():
    python = VENV / "bin" / "python"
    if not python.exists():
        subprocess.run([sys.executable, "-m", "venv", str(VENV)], check=True)
        subprocess.run([str(python), "-m", "pip", "install", "-q", "pymupdf"], check=True)
    return [str(python), "-c", PEER]


def run(command, files):
    out = subprocess.run(command, input="\n".join(files) + "\n", capture_output=True, text=True, check=True).stdout
    return json.loads(out.strip().splitlines()[-1])


def workload_read_pages():
    files = file_list()
    ours, peer = build_driver(), peer_python()
    run(ours, files), run(peer, files)  # warm-up
    results = {"ours": [], "peer": []}
    for _ in range(ROUNDS):
        results["ours"].append(run(ours, files))
        results["peer"].append(run(peer, files))
    rate = {k: statistics.median(r["pages"] / r["seconds"] for r in v) for k, v in results.items()}
    peak = {k: max(r["peak_kb"] for r in v) / 1024 for k, v in results.items()}
    pages = {k: v[0]["pages"] for k, v in results.items()}
    print(f"read_pages: {len(files)} files, pages ours {pages['ours']} / PyMuPDF {pages['peer']}; "
          f"ours {rate['ours']:.0f} pages/s, PyMuPDF {rate['peer']:.0f} pages/s, ratio {rate['ours'] / rate['peer']:.2f}; "
          f"peak memory ours {peak['ours']:.1f} MiB, PyMuPDF {peak['peer']:.1f} MiB")


if __name__ == "__main__":
    if not CORPUS.is_dir():
        sys.exit(f"corpus not found at {CORPUS}")
    workload_read_pages()
