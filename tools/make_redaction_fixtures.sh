#!/usr/bin/env bash
# Regenerates the real-producer PDFs of tests/fixtures/redaction from their sources, with
# Debian's tools: pdfTeX (texlive-latex-base; Computer Modern Type 1 fonts) and LibreOffice
# (libreoffice-writer-nogui, with the DejaVu fonts of fonts-dejavu-core). The PDFs are
# committed, so neither the build nor the tests need these tools.
# Usage: tools/make_redaction_fixtures.sh
set -euo pipefail
cd "$(dirname "$0")/../tests/fixtures/redaction"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

pdflatex -interaction=batchmode -output-directory="$work" pdftex.tex >/dev/null
cp "$work/pdftex.pdf" .

soffice --headless -env:UserInstallation="file://$work/profile" --convert-to pdf --outdir "$work" libreoffice.fodt >/dev/null
cp "$work/libreoffice.pdf" .
