#!/usr/bin/env bash
# Installs what a fresh machine lacks (Debian packages, a virtual environment with the
# pinned Python packages) and builds and installs the module into that environment.
# Quick when everything is already there. Usage: scripts/bootstrap.sh
set -euo pipefail
cd "$(dirname "$0")/.."

# libmupdf-dev ships static archives only: the libraries they need come from the -dev
# packages after it. The font packages of the fonts installed with the module come from
# their list.
apt_packages=(cmake g++ pkg-config libfreetype-dev libharfbuzz-dev zlib1g-dev nlohmann-json3-dev
              libmupdf-dev libmujs-dev libgumbo-dev libjbig2dec0-dev libopenjp2-7-dev libjpeg-dev
              libgtest-dev qpdf libqpdf-dev poppler-utils time clang libclang-rt-14-dev
              python3-fonttools icc-profiles-free fonts-noto-cjk
              $(grep -v '^#' cmake/module_fonts.list | cut -d' ' -f1 | sort -u))

missing=()
for p in "${apt_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "bootstrap: installing Debian packages: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=1800 update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=1800 install -y -qq "${missing[@]}"
fi

scripts/module_fonts.sh

python_bin=${QV_PYTHON:-python3.11}
command -v "$python_bin" >/dev/null || { echo "bootstrap: $python_bin not found" >&2; exit 1; }
if [ ! -x .venv/bin/python ]; then
  echo "bootstrap: creating .venv"
  "$python_bin" -m venv .venv
fi
.venv/bin/python -m pip install -q -r requirements-dev.txt

# One build directory serves the module and the C++ tests, so rebuilds are incremental. The
# project's own code builds with warnings as errors here (a plain pip install does not).
.venv/bin/python -m pip install -q --no-build-isolation \
  -C build-dir=build/release -C cmake.define.QV_BUILD_TESTS=ON -C cmake.define.QV_WERROR=ON .
