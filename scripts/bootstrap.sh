#!/usr/bin/env bash
# Installs what a fresh machine lacks (Debian packages, a virtual environment with the
# pinned Python packages) and builds and installs the module into that environment.
# Quick when everything is already there. Usage: scripts/bootstrap.sh
set -euo pipefail
cd "$(dirname "$0")/.."

# libmupdf-dev ships static archives only: the libraries they need come from the -dev
# packages after it.
apt_packages=(cmake g++ pkg-config libfreetype-dev libharfbuzz-dev zlib1g-dev nlohmann-json3-dev
              libmupdf-dev libmujs-dev libgumbo-dev libjbig2dec0-dev libopenjp2-7-dev
              libgtest-dev qpdf libqpdf-dev poppler-utils time clang libclang-rt-14-dev
              python3-fonttools fonts-dejavu-core fonts-dejavu-extra fonts-liberation fonts-hosny-amiri
              fonts-sil-ezra fonts-droid-fallback fonts-nanum fonts-noto-core fonts-symbola icc-profiles-free
              fonts-urw-base35 fonts-noto-cjk)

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

# Substitute fonts for PDF fonts that embed no program: the fourteen URW base-35 files under
# the names the engine looks for (FreeType reads the format from the content, so a link to
# the .otf serves).
urw=/usr/share/fonts/opentype/urw-base35
mkdir -p resources/fonts/urw
for family in NimbusMonoPS NimbusRoman NimbusSans; do
  for style in Regular Italic Bold BoldItalic; do
    ln -sfn "$urw/$family-$style.otf" "resources/fonts/urw/$family-$style.cff"
  done
done
ln -sfn "$urw/StandardSymbolsPS.otf" resources/fonts/urw/StandardSymbolsPS.cff
ln -sfn "$urw/D050000L.otf" resources/fonts/urw/Dingbats.cff

scripts/builtin_fonts.sh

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
