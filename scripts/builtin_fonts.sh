#!/usr/bin/env bash
# Fills fonts/ in the source root with the built-in fonts of text insertion, from the
# Debian font packages that scripts/bootstrap.sh installs: the folder the module searches
# when a call's fonts directory holds no font. Not committed. Usage: scripts/builtin_fonts.sh
set -euo pipefail
cd "$(dirname "$0")/.."

# The scan goes in file-name order and, with no family asked, the first font that covers a
# text wins: the Latin families keep their names, and the fonts for other scripts get a
# lower-case prefix so that they sort after them. Latin, Greek and Cyrillic: DejaVu; Arabic:
# Amiri; Hebrew: Ezra SIL; Chinese and Japanese: Droid Sans Fallback; Korean: NanumGothic;
# Thai and Devanagari: Noto Sans; emoji and other symbols: Symbola (in outlines: colour
# bitmap emoji fonts do not draw in PDF).
fonts=(
  /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
  /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
  /usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf
  /usr/share/fonts/truetype/dejavu/DejaVuSans-BoldOblique.ttf
  /usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf
  /usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf
  /usr/share/fonts/truetype/dejavu/DejaVuSerif-Italic.ttf
  /usr/share/fonts/truetype/dejavu/DejaVuSerif-BoldItalic.ttf
  /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf
  /usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf
  /usr/share/fonts/truetype/dejavu/DejaVuSansMono-Oblique.ttf
  /usr/share/fonts/truetype/dejavu/DejaVuSansMono-BoldOblique.ttf
  /usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf
  /usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf
  /usr/share/fonts/truetype/liberation/LiberationSans-Italic.ttf
  /usr/share/fonts/truetype/liberation/LiberationSans-BoldItalic.ttf
  /usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf
  /usr/share/fonts/truetype/liberation/LiberationSerif-Bold.ttf
  /usr/share/fonts/truetype/liberation/LiberationSerif-Italic.ttf
  /usr/share/fonts/truetype/liberation/LiberationSerif-BoldItalic.ttf
  /usr/share/fonts/truetype/liberation/LiberationMono-Regular.ttf
  /usr/share/fonts/truetype/liberation/LiberationMono-Bold.ttf
  /usr/share/fonts/truetype/liberation/LiberationMono-Italic.ttf
  /usr/share/fonts/truetype/liberation/LiberationMono-BoldItalic.ttf
)
script_fonts=(
  /usr/share/fonts/opentype/fonts-hosny-amiri/Amiri-Regular.ttf
  /usr/share/fonts/opentype/fonts-hosny-amiri/Amiri-Bold.ttf
  /usr/share/fonts/opentype/fonts-hosny-amiri/Amiri-Slanted.ttf
  /usr/share/fonts/opentype/fonts-hosny-amiri/Amiri-BoldSlanted.ttf
  /usr/share/fonts/truetype/ezra/SILEOT.ttf
  /usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf
  /usr/share/fonts/truetype/nanum/NanumGothic.ttf
  /usr/share/fonts/truetype/nanum/NanumGothicBold.ttf
  /usr/share/fonts/truetype/noto/NotoSansThai-Regular.ttf
  /usr/share/fonts/truetype/noto/NotoSansThai-Bold.ttf
  /usr/share/fonts/truetype/noto/NotoSansDevanagari-Regular.ttf
  /usr/share/fonts/truetype/noto/NotoSansDevanagari-Bold.ttf
  /usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf
)

mkdir -p fonts
for f in "${fonts[@]}"; do
  cp -u "$f" fonts/
done
for f in "${script_fonts[@]}"; do
  cp -u "$f" "fonts/script-$(basename "$f")"
done
