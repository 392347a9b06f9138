#!/usr/bin/env bash
# Puts the fonts that the build installs with the module (cmake/module_fonts.list) into the
# source tree as well, where the C++ tests find them: fonts/ (the built-in fonts of text
# insertion) and resources/fonts/urw/ (the substitute fonts). Not committed.
# Usage: scripts/module_fonts.sh (scripts/bootstrap.sh runs it)
set -euo pipefail
cd "$(dirname "$0")/.."

grep -v '^#' cmake/module_fonts.list | while read -r _package installed system_file; do
  [ -n "$installed" ] || continue
  mkdir -p "$(dirname "$installed")"
  # Earlier set-ups linked the substitutes: a copy onto a link would write through it.
  if [ -L "$installed" ]; then rm "$installed"; fi
  cp -u "$system_file" "$installed"
done
