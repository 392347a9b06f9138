#!/usr/bin/env bash
# Builds every fuzz target (clang, libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# under build/fuzz and runs them side by side for the given number of seconds each
# (default 25). A crash fails loudly; its input is left in build/fuzz/artifacts/, to be
# added to the target's seed folder once fixed. Usage: scripts/fuzz.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-25}

# The venv's Python (when there is one) finds libpdfium.so (pypdfium2) for the PDFium target.
python_args=()
[ -x .venv/bin/python ] && python_args=(-DPython_EXECUTABLE="$PWD/.venv/bin/python")
CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_FUZZ=ON \
  -DQV_BUILD_MODULE=OFF -DQV_BUILD_TESTS=OFF "${python_args[@]}" >/dev/null
cmake --build build/fuzz -j "$(nproc)"

mkdir -p build/fuzz/artifacts
names=()
pids=()
while read -r name seeds max_len; do
  mkdir -p "build/fuzz/corpus/$name"
  # New inputs go to the first folder (build/), never into the seed folder.
  build/fuzz/fuzzers/"$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    ${max_len:+-max_len="$max_len"} \
    -artifact_prefix="build/fuzz/artifacts/$name-" "build/fuzz/corpus/$name" "$seeds" >"build/fuzz/$name.log" 2>&1 &
  names+=("$name")
  pids+=("$!")
done <build/fuzz/fuzzers.txt
if ((${#names[@]} == 0)); then
  echo "fuzz: no fuzz target is declared" >&2
  exit 1
fi

failed=0
for i in "${!names[@]}"; do
  name=${names[$i]}
  if wait "${pids[$i]}"; then
    echo "fuzz: $name: $(grep -m1 -o 'number_of_executed_units: *[0-9]*' "build/fuzz/$name.log" || true) in ${seconds} s, no crash"
  else
    failed=1
    tail -n 60 "build/fuzz/$name.log" >&2
    echo "!!! FUZZ FAILURE: $name crashed (log build/fuzz/$name.log, input in build/fuzz/artifacts/)" >&2
  fi
done
exit "$failed"
