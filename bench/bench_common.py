"""What the benchmarks share: the corpus folder and the interleaved timing of two or more sides.

The corpus folder is $QV_CORPUS, by default ../shared/corpus beside the repository.
"""

import os
import pathlib
import statistics
import time

REPO = pathlib.Path(__file__).resolve().parent.parent
CORPUS = pathlib.Path(os.environ.get("QV_CORPUS", REPO.parent / "shared" / "corpus"))


def interleaved_medians(calls, rounds, warmup=1):
    """Median seconds of each call of `calls`, in their order: `warmup` untimed rounds, then
    `rounds` timed ones that alternate between forward and reverse order."""
    for _ in range(warmup):
        for call in calls:
            call()
    times = [[] for _ in calls]
    order = list(range(len(calls)))
    for r in range(rounds):
        for k in order if r % 2 == 0 else reversed(order):
            start = time.perf_counter()
            calls[k]()
            times[k].append(time.perf_counter() - start)
    return [statistics.median(t) for t in times]
