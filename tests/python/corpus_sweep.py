"""Sweeps over the real-world corpus: each file is checked in a worker process of its own,
with a time and a memory bound, several workers at once; a file whose worker crashes, hangs
or raises is reported and the sweep goes on."""

from __future__ import annotations

import concurrent.futures
import json
import os
import pathlib
import resource
import subprocess
import sys


def serve(check_file, memory_bytes: int) -> None:
    """A worker's loop: one path a line on standard input, each answered by one JSON line
    of the path and what `check_file` gives for it (or the error it raised)."""
    resource.setrlimit(resource.RLIMIT_AS, (memory_bytes, memory_bytes))
    for line in sys.stdin:
        path = line.rstrip("\n")
        try:
            result = check_file(path)
        except Exception as error:  # reported, not raised: the sweep goes on
            result = {"error": f"{type(error).__name__}: {error}"}
        print(json.dumps({"path": path, **result}), flush=True)


def run_one(script: str, path: pathlib.Path, seconds: float, worker_args: list[str] = ()) -> dict:
    """`script --worker` (and `worker_args`) over one path: its answer, or an error saying how
    the worker ended."""
    env = dict(os.environ, PYTHONPATH=str(pathlib.Path(__file__).parent))
    try:
        run = subprocess.run([sys.executable, script, "--worker", *worker_args], input=f"{path}\n",
                             capture_output=True, text=True, timeout=seconds, env=env)
    except subprocess.TimeoutExpired:
        return {"path": str(path), "error": f"over {seconds} s"}
    if run.returncode != 0 or not run.stdout.strip():
        return {"path": str(path), "error": f"worker ended with {run.returncode}: {run.stderr[-500:]}"}
    return json.loads(run.stdout.strip().splitlines()[-1])


def sweep(script: str, files: list[pathlib.Path], seconds_per_file: float, workers: int = 4,
          worker_args: list[str] = ()) -> list[dict]:
    with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
        return list(pool.map(lambda path: run_one(script, path, seconds_per_file, worker_args), files))
