"""Every page of every corpus PDF goes through get_dict and get_json without a crash, in
bounded time and memory; each page's JSON parses, carries no NaN or infinity and agrees with
the page dict's text; get_all_dicts_json agrees with the pages taken one by one."""

import concurrent.futures
import functools

import pytest

from conftest import CORPUS, run_corpus_worker

pytestmark = pytest.mark.skipif(not CORPUS.is_dir(), reason=f"corpus not found at {CORPUS}")

SECONDS_PER_FILE = 60
MEMORY_BYTES = 4 << 30

# Reads each file named on stdin under an address-space limit; one JSON line per file, or the
# reason the file failed.
WORKER = f"""
import json, math, resource, sys
resource.setrlimit(resource.RLIMIT_AS, ({MEMORY_BYTES}, {MEMORY_BYTES}))
import quorvex_core

def refuse(constant):
    raise ValueError(constant)

def span_texts(blocks):
    return [s["text"] for b in blocks for l in b["lines"] for s in l["spans"]]

for line in sys.stdin:
    path = line.rstrip("\\n")
    doc = quorvex_core.Document(path)
    problems, pages = [], []
    for i in range(doc.page_count()):
        page = doc.get_dict(i)
        dumped = doc.get_json(i)
        parsed = json.loads(dumped, parse_constant=refuse)
        pages.append(dumped)
        if span_texts(parsed["blocks"]) != span_texts(page["blocks"]):
            problems.append(f"page {{i}}: JSON and dict differ")
    if len(pages) == doc.page_count() and doc.get_all_dicts_json() != "[" + ",".join(pages) + "]":
        problems.append("get_all_dicts_json differs from the pages")
    print(json.dumps({{"path": path, "pages": len(pages), "problems": problems}}), flush=True)
"""


def test_every_corpus_page_through_dict_and_json():
    files = sorted(p for p in CORPUS.rglob("*.pdf") if p.is_file())
    chunks = [files[i::6] for i in range(6)]
    results, crashed = [], []
    with concurrent.futures.ThreadPoolExecutor(len(chunks)) as pool:
        for done, failures in pool.map(functools.partial(run_corpus_worker, WORKER, seconds_per_file=SECONDS_PER_FILE),
                                       chunks):
            results += done
            crashed += failures
    assert not crashed, f"crashed or raised: {crashed}"
    problems = {r["path"]: r["problems"] for r in results if r["problems"]}
    assert not problems
    assert sum(r["pages"] for r in results) > 1000
