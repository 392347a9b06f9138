#!/usr/bin/env bash
# Builds every fuzz target (clang, libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# under build/fuzz and runs each for the given number of seconds, one per core at a time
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
# At most one target per core at a time: side by side on a small machine, each would get a
# fraction of a core and a slow input would pass the time limit of one unit.
jobs=$(nproc)
declare -A names_by_pid=()
failed=0

report() {  # <name> <exit status>
  if [ "$2" -eq 0 ]; then
    echo "fuzz: $1: $(grep -m1 -o 'number_of_executed_units: *[0-9]*' "build/fuzz/$1.log" || true) in ${seconds} s, no crash"
  else
    failed=1
    tail -n 60 "build/fuzz/$1.log" >&2
    echo "!!! FUZZ FAILURE: $1 crashed (log build/fuzz/$1.log, input in build/fuzz/artifacts/)" >&2
  fi
}

wait_one() {
  local pid status=0
  wait -n -p pid "${!names_by_pid[@]}" || status=$?
  report "${names_by_pid[$pid]}" "$status"
  unset "names_by_pid[$pid]"
}

count=0
while read -r name seeds max_len; do
  count=$((count + 1))
  ((${#names_by_pid[@]} < jobs)) || wait_one
  mkdir -p "build/fuzz/corpus/$name"
  # New inputs go to the first folder (build/), never into the seed folder.
  build/fuzz/fuzzers/"$name" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 \
    ${max_len:+-max_len="$max_len"} \
    -artifact_prefix="build/fuzz/artifacts/$name-" "build/fuzz/corpus/$name" "$seeds" >"build/fuzz/$name.log" 2>&1 &
  names_by_pid[$!]=$name
done <build/fuzz/fuzzers.txt
if ((count == 0)); then
  echo "fuzz: no fuzz target is declared" >&2
  exit 1
fi
while ((${#names_by_pid[@]})); do wait_one; done
exit "$failed"
