#!/usr/bin/env bash
# Sets everything up, then runs the main job on the sample PDF (or on the PDF given).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh
exec .venv/bin/python examples/extract.py "${1:-samples/sample.pdf}"
