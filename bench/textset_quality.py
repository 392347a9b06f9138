"""Text quality: the plain-text outputs scored against known texts, and compared with pdftotext on corpus pages.

Part one scores, on every NAME.pdf + NAME.txt pair of ../shared/textset, with that folder's
scorer (score.py: sim, f1, order after its normalisation):
  plain        get_text_plain(page) of every page, pages joined by "\\n"
  plain_sort   get_text_plain(page, sort=True), likewise
  extract      extract_text(page) of every page, pages joined by "\\n\\n"
  all_text     get_all_text() (form feeds between pages)
  pdftotext    pdftotext -enc UTF-8 FILE -
and prints one table: a row per document, a column group per extractor, the means last.

Part two takes a sample of ../shared/corpus pages (every n-th file in path order, its first
and middle page) on which pdftotext finds text, and compares get_text_plain with pdftotext's
text of the same page by the scorer's similarity. It prints the mean and the median, then
the least similar pages for a look by eye.

    .venv/bin/python bench/textset_quality.py [--files N] [--worst K] [--dump DIR]
The folders are $QV_TEXTSET and $QV_CORPUS, by default ../shared/textset and ../shared/corpus.
"""

import argparse
import importlib.util
import os
import pathlib
import statistics
import subprocess
import sys

import quorvex_core

from bench_common import CORPUS, REPO
TEXTSET = pathlib.Path(os.environ.get("QV_TEXTSET", REPO.parent / "shared" / "textset"))
MIN_PEER_CHARS = 200  # a corpus page with less text says little about reading order
METRICS = ("sim", "f1", "order")
PEER_TIMEOUT = 20  # seconds


def load_scorer():
    spec = importlib.util.spec_from_file_location("textset_score", TEXTSET / "score.py")
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def pages_of(path):
    doc = quorvex_core.Document(str(path))
    return doc, range(doc.page_count())


def plain(path):
    doc, pages = pages_of(path)
    return "\n".join(doc.get_text_plain(i) for i in pages)


def plain_sort(path):
    doc, pages = pages_of(path)
    return "\n".join(doc.get_text_plain(i, True) for i in pages)


def extract(path):
    doc, pages = pages_of(path)
    return "\n\n".join(doc.extract_text(i) for i in pages)


def all_text(path):
    return quorvex_core.Document(str(path)).get_all_text()


def pdftotext(path, page=None):
    pages = [] if page is None else ["-f", str(page + 1), "-l", str(page + 1)]
    try:
        run = subprocess.run(["pdftotext", "-q", "-enc", "UTF-8", *pages, str(path), "-"], capture_output=True,
                             timeout=PEER_TIMEOUT, check=False)
    except subprocess.TimeoutExpired:  # a decompression bomb: the page has no text to compare
        return ""
    return run.stdout.decode("utf-8", "replace")


EXTRACTORS = {"plain": plain, "plain_sort": plain_sort, "extract": extract, "all_text": all_text,
              "pdftotext": pdftotext}


def textset_table(scorer, dump):
    names = sorted(p.stem for p in TEXTSET.glob("*.pdf") if p.with_suffix(".txt").is_file())
    width = max(len(n) for n in names)
    print(f"{'':<{width}} " + " ".join(f"{name:^20}" for name in EXTRACTORS))
    print(f"{'document':<{width}} " + " ".join(f"{'sim':>6}{'f1':>7}{'order':>7}" for _ in EXTRACTORS))
    totals = {name: dict.fromkeys(METRICS, 0.0) for name in EXTRACTORS}
    for doc_name in names:
        pdf = TEXTSET / f"{doc_name}.pdf"
        truth = pdf.with_suffix(".txt").read_text(encoding="utf-8")
        cells = []
        for name, extractor in EXTRACTORS.items():
            output = extractor(pdf)
            if dump:
                (dump / name).mkdir(parents=True, exist_ok=True)
                (dump / name / f"{doc_name}.txt").write_text(output, encoding="utf-8")
            score = scorer.score_text(truth, output)
            for metric in METRICS:
                totals[name][metric] += score[metric]
            cells.append("".join(f"{score[m]:{6 if m == 'sim' else 7}.3f}" for m in METRICS))
        print(f"{doc_name:<{width}} " + " ".join(cells))
    print(f"{'MEAN':<{width}} " + " ".join(
        "".join(f"{totals[name][m] / len(names):{6 if m == 'sim' else 7}.3f}" for m in METRICS)
        for name in EXTRACTORS))


def sample_pages(files):
    every = sorted(CORPUS.rglob("*.pdf"))
    step = max(1, len(every) // files)
    for path in every[::step][:files]:
        try:
            doc = quorvex_core.Document(str(path))
            count = doc.page_count()
        except RuntimeError:
            continue
        for page in sorted({0, count // 2}):  # page 0 of a file read as pageless shows what is lost
            yield path, doc, page


def corpus_comparison(scorer, files, worst):
    rows = []
    for path, doc, page in sample_pages(files):
        peer = scorer.normalize(pdftotext(path, page))
        if len(peer) < MIN_PEER_CHARS:
            continue
        try:
            ours = scorer.normalize(doc.get_text_plain(page))
        except RuntimeError:
            ours = ""
        note = ", encrypted: not decrypted" if doc.is_encrypted() else ""
        rows.append((scorer.similarity(peer, ours), str(path.relative_to(CORPUS)), page, len(peer), len(ours), note))
    sims = [row[0] for row in rows]
    print(f"\ncorpus pages against pdftotext: {len(rows)} pages of {files} sampled files with "
          f"{MIN_PEER_CHARS}+ characters; similarity mean {statistics.mean(sims):.3f}, "
          f"median {statistics.median(sims):.3f}")
    for sim, path, page, peer_len, our_len, note in sorted(rows)[:worst]:
        print(f"  {sim:.3f}  {path} page {page}  ({our_len} characters, pdftotext {peer_len}{note})")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--files", type=int, default=600, help="corpus files to sample (0: none)")
    parser.add_argument("--worst", type=int, default=15, help="least similar corpus pages to list")
    parser.add_argument("--dump", type=pathlib.Path, help="write each textset output to DIR/EXTRACTOR/NAME.txt")
    args = parser.parse_args()
    if not (TEXTSET / "score.py").is_file():
        sys.exit(f"textset not found at {TEXTSET} (set QV_TEXTSET)")
    scorer = load_scorer()
    textset_table(scorer, args.dump)
    if CORPUS.is_dir() and args.files > 0:
        corpus_comparison(scorer, args.files, args.worst)
    return 0


if __name__ == "__main__":
    sys.exit(main())
