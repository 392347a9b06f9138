#!/usr/bin/env bash
# Sets everything up, then runs every test: the C++ tests, the Python tests, the C++ tests
# again in a build with AddressSanitizer and UndefinedBehaviorSanitizer, and each fuzz
# target for a short while.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh

jobs=$(nproc)
echo "== C++ tests"
ctest --test-dir build/release --output-on-failure -j "$jobs"

echo "== Python tests"
set +e
.venv/bin/python -m pytest -q tests/python
status=$?
set -e
if [ "$status" -eq 5 ]; then
  echo "test: pytest collected no tests" >&2
  exit 1
fi
[ "$status" -eq 0 ] || exit "$status"

echo "== C++ tests under AddressSanitizer and UndefinedBehaviorSanitizer"
# The venv's Python finds libpdfium.so (pypdfium2) for the PDFium tests.
cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON -DQV_BUILD_MODULE=OFF -DQV_BUILD_TESTS=ON -DQV_WERROR=ON \
  -DPython_EXECUTABLE="$PWD/.venv/bin/python" >/dev/null
cmake --build build/asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/asan --output-on-failure -j "$jobs"

echo "== Fuzz targets, ${QV_FUZZ_SECONDS:-25} s each"
scripts/fuzz.sh "${QV_FUZZ_SECONDS:-25}"
echo "== all tests passed"
