"""Fingerprints of every text output, to show that a change leaves them byte for byte the same.

For each PDF under the given folders (by default ../shared/corpus, ../shared/textset and
tests/fixtures), one child process opens it and hashes, page by page and then for the whole
document: get_text_plain, get_dict, get_rawdict (their repr), get_json with characters
(one call per page: one worker at a time) and get_all_text and get_all_dicts_json with
characters (every worker of the pool). A file whose output differs between the page-by-page
calls and the pool calls is reported too. Output: one JSON object, file -> hash.

    .venv/bin/python scripts/output_fingerprints.py > before.json
    (change, rebuild)
    .venv/bin/python scripts/output_fingerprints.py > after.json
    .venv/bin/python scripts/output_fingerprints.py --compare before.json after.json
"""

import argparse
import concurrent.futures
import hashlib
import json
import os
import pathlib
import sys

REPO = pathlib.Path(__file__).resolve().parent.parent
SHARED = REPO.parent / "shared"
DEFAULT_ROOTS = [SHARED / "corpus", SHARED / "textset", REPO / "tests" / "fixtures"]


def fingerprint(path):
    import quorvex_core

    digest = hashlib.sha256()
    try:
        doc = quorvex_core.Document(path)
        pages = doc.page_count()
        one_worker = []
        for i in range(pages):
            digest.update(doc.get_text_plain(i).encode("utf-8", "surrogatepass"))
            digest.update(repr(doc.get_dict(i)).encode("utf-8", "surrogatepass"))
            digest.update(repr(doc.get_rawdict(i)).encode("utf-8", "surrogatepass"))
            one_worker.append(doc.get_json(i, include_chars=True))
        fresh = quorvex_core.Document(path)
        pool_json = fresh.get_all_dicts_json(include_chars=True)
        pool_text = fresh.get_all_text()
        digest.update(pool_json.encode("utf-8", "surrogatepass"))
        digest.update(repr(pool_text).encode("utf-8", "surrogatepass"))
        consistent = json.loads(pool_json) == [json.loads(p) for p in one_worker] if pages else True
    except Exception as error:  # an unreadable file fingerprints as its error
        digest.update(f"{type(error).__name__}: {error}".encode())
        consistent = True
    return digest.hexdigest() + ("" if consistent else " pool-differs")


def pdf_files(roots):
    for root in roots:
        if root.is_dir():
            yield from sorted(str(p) for p in root.rglob("*.pdf"))


def compare(before, after):
    old = json.loads(pathlib.Path(before).read_text())
    new = json.loads(pathlib.Path(after).read_text())
    changed = sorted(k for k in old.keys() | new.keys() if old.get(k) != new.get(k))
    for name in changed:
        print(f"{name}: {old.get(name)} -> {new.get(name)}")
    print(f"{len(changed)} of {len(old)} files differ")
    return 1 if changed else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("roots", nargs="*", type=pathlib.Path, default=DEFAULT_ROOTS)
    parser.add_argument("--compare", nargs=2, metavar=("BEFORE", "AFTER"))
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    args = parser.parse_args()
    if args.compare:
        sys.exit(compare(*args.compare))
    files = list(pdf_files(args.roots))
    with concurrent.futures.ProcessPoolExecutor(args.jobs, max_tasks_per_child=1) as pool:
        hashes = dict(zip(files, pool.map(fingerprint, files)))
    named = {os.path.relpath(k, REPO): v for k, v in hashes.items()}
    json.dump(named, sys.stdout, indent=0, sort_keys=True)
    print()


if __name__ == "__main__":
    main()
