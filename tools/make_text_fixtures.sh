#!/usr/bin/env bash
# Regenerates the real-producer PDFs of tests/fixtures/text from their sources, with
# Debian's tools: pdfTeX (texlive-latex-base, texlive-fonts-recommended, lmodern, and for TikZ
# and spot colours texlive-pictures and texlive-latex-extra), LibreOffice
# (libreoffice-writer-nogui) and pango-view (pango1.0-tools), with the fonts of
# fonts-dejavu-core and fonts-wqy-zenhei. The PDFs are committed, so neither the build nor
# the tests need these tools. Usage: tools/make_text_fixtures.sh
set -euo pipefail
cd "$(dirname "$0")/../tests/fixtures/text"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Type 1 fonts with ligatures and a hyphenated line end; Type 1 fonts without ToUnicode,
# whose text only their own encodings give (Computer Modern, Latin Modern math); and 120
# pages that each draw a form of TikZ cells in RGB and spot colours (the text benchmark's
# worker pools run over it).
for doc in pdftex_ligatures pdftex_builtin_encoding pdftex_tex_math_names pdftex_tikz_colour_tables; do
  pdflatex -interaction=batchmode -output-directory="$work" "$doc.tex" >/dev/null
  cp "$work/$doc.pdf" .
done

# Embedded TrueType: a vertical page (upright CJK glyphs, turned Latin), and Hebrew and
# Arabic paragraphs with digits and Latin inside.
for doc in libreoffice_vertical libreoffice_hebrew_arabic; do
  soffice --headless -env:UserInstallation="file://$work/profile" --convert-to pdf --outdir "$work" "$doc.fodt" >/dev/null
  cp "$work/$doc.pdf" .
done

# An Identity-H CID TrueType font (cairo writes composite fonts).
pango-view --no-display --font="WenQuanYi Zen Hei 14" --output=cairo_identity_h.pdf cairo_identity_h.txt
