"""Words and lines of the plain text on crafted pages: right-to-left text drawn the ways
real producers draw it, read against pdftotext's words where it is installed, lines
ending in a hyphen next to other columns and margin numbers, and text after inline images
whose data looks like operators."""

from __future__ import annotations

import json
import pathlib
import shutil
import subprocess
import sys

import pytest

import quorvex_core
from leak_check import texts

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent))
from pdfgen import inline_images_holding_ei, simple_pdf, text_pages  # noqa: E402

SIZE = 10  # every glyph of F1 is half a size wide


class MappedFont:
    """A font without a program whose codes read, through its ToUnicode map, as the
    characters of the given texts (ASCII as itself)."""

    def __init__(self, texts):
        self.codes = {}
        others = iter(range(0xA0, 0x100))
        for ch in sorted(set("".join(texts))):
            self.codes[ch] = ord(ch) if ord(ch) < 0x7F else next(others)

    def show(self, text: str) -> bytes:
        return b"(" + b"".join(b"\\%03o" % self.codes[ch] for ch in text) + b")"

    def objects(self) -> dict:
        entries = " ".join(f"<{code:02X}> <{ord(ch):04X}>" for ch, code in self.codes.items())
        cmap = (f"/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange <00> <FF> "
                f"endcodespacerange {len(self.codes)} beginbfchar {entries} endbfchar endcmap end end").encode()
        font = ("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 255 /Widths ["
                + " ".join(["500"] * 224) + "] /ToUnicode 6 0 R >>")
        return {5: font, 6: (cmap, "")}


def glyphs_right_to_left(font: MappedFont, words: list[str], gap: int) -> bytes:
    """One TJ drawing each glyph left of the one before, touching inside a word, `gap`
    thousandths of a size apart between words."""
    parts = []
    for w, word in enumerate(words):
        for i, ch in enumerate(word):
            if w or i:
                parts.append(b"%d" % (1000 + (gap if i == 0 else 0)))
            parts.append(font.show(ch))
    return b"BT /F1 %d Tf 400 700 Td [%s] TJ ET" % (SIZE, b" ".join(parts))


def runs_from_the_right(font: MappedFont, runs: list[tuple[str, bool]]) -> bytes:
    """Runs drawn one by one from the right, each in a text object of its own and left to
    right inside (a right-to-left run's words reversed), words 0.3 sizes apart."""
    content = b""
    right = 400.0
    for text, right_to_left in runs:
        words = [w[::-1] for w in reversed(text.split())] if right_to_left else text.split()
        width = SIZE * (0.5 * sum(map(len, words)) + 0.3 * (len(words) - 1))
        shown = b" -300 ".join(font.show(w) for w in words)
        content += b"BT /F1 %d Tf %g 700 Td [%s] TJ ET\n" % (SIZE, right - width, shown)
        right -= width + 0.3 * SIZE
    return content


def drawn_as_shown(font: MappedFont, words: list[str], gap: int) -> bytes:
    """One TJ drawing right-to-left words as the page shows them, from the left, `gap`
    thousandths of a size apart."""
    shown = b" -%d " % gap
    return b"BT /F1 %d Tf 300 700 Td [%s] TJ ET" % (SIZE, shown.join(font.show(w[::-1]) for w in reversed(words)))


# Each page's words in reading order, as pdftotext reads them.
RIGHT_TO_LEFT = {
    # Hebrew with a number, one TJ drawn as the page shows it: spaces where the direction changes.
    "direction change": (["רוכבי", "1968", "אשלט"], lambda f: b"BT /F1 10 Tf 300 700 Td [%s -300 %s -300 %s] TJ ET" % (
        f.show("אשלט"[::-1]), f.show("1968"), f.show("רוכבי"[::-1]))),
    "words drawn one by one right to left": (
        ["الم", "نال", "منن", "لان"], lambda f: runs_from_the_right(f, [(w, True) for w in ["الم", "نال", "منن", "لان"]])),
    "glyphs right to left 0.15 sizes apart": (
        ["الم", "نال", "منن", "لان"], lambda f: glyphs_right_to_left(f, ["الم", "نال", "منن", "لان"], 150)),
    "glyphs right to left in one TJ": (["الم", "نال"], lambda f: glyphs_right_to_left(f, ["الم", "نال"], 300)),
    "Hebrew, English and numbers": (
        ["שלום", "עולם", "Hello", "world", "2024", "ועוד", "42", "מילים"],
        lambda f: runs_from_the_right(f, [("שלום עולם", True), ("Hello world 2024", False), ("ועוד", True),
                                          ("42", False), ("מילים", True)])),
    "presentation forms right to left 0.3 sizes apart": (
        ["ﻛﺘﺎﺏ", "ﻗﻠﻢ", "ﺑﺎﺏ"], lambda f: glyphs_right_to_left(f, ["ﻛﺘﺎﺏ", "ﻗﻠﻢ", "ﺑﺎﺏ"], 300)),
    "Arabic drawn as shown 0.15 sizes apart": (["الم", "نال", "منن"], lambda f: drawn_as_shown(f, ["الم", "نال", "منن"], 150)),
    # The leftmost word is Latin: the line still reads from the right.
    "Arabic, Latin and digits": (
        ["كتاب", "2024", "عن", "النص", "١٢٣", "هنا", "PDF", "files"],
        lambda f: runs_from_the_right(f, [("كتاب", True), ("2024", False), ("عن النص", True), ("١٢٣", False),
                                          ("هنا", True), ("PDF files", False)])),
}


def pdftotext_words(data: bytes, tmp_path) -> list[str]:
    path = tmp_path / "page.pdf"
    path.write_bytes(data)
    text = subprocess.run(["pdftotext", str(path), "-"], capture_output=True, text=True, check=True).stdout
    # Its directional embedding marks stand between words.
    return "".join(" " if ch in "\u202a\u202b\u202c" else ch for ch in text).split()


@pytest.mark.parametrize("name", RIGHT_TO_LEFT)
def test_right_to_left_words_and_order(name, tmp_path):
    words, content = RIGHT_TO_LEFT[name]
    font = MappedFont(["".join(w) for w, _ in RIGHT_TO_LEFT.values()])
    data = text_pages([content(font)], objects=font.objects(), fonts="/F1 5 0 R").build()
    assert quorvex_core.Document(data).get_text_plain(0) == " ".join(words) + "\n"
    if shutil.which("pdftotext"):
        assert pdftotext_words(data, tmp_path) == words


@pytest.mark.parametrize("size", [7, 11, 12, 17])
@pytest.mark.parametrize("words,right_to_left", [(["abc", "def", "ghi"], False), (["الم", "نال", "منن"], True)],
                         ids=["Latin", "Arabic"])
def test_a_gap_of_exactly_the_word_gap_is_a_space_at_any_size(words, right_to_left, size):
    # One TJ from the left, as the page shows the words, 0.15 sizes apart.
    font = MappedFont(words)
    shown = [font.show(w[::-1]) for w in reversed(words)] if right_to_left else [font.show(w) for w in words]
    content = b"BT /F1 %d Tf 300 700 Td [%s] TJ ET" % (size, b" -150 ".join(shown))
    data = text_pages([content], objects=font.objects(), fonts="/F1 5 0 R").build()
    assert quorvex_core.Document(data).get_text_plain(0) == " ".join(words) + "\n"


@pytest.mark.parametrize("rotate", [0, 90, 180, 270])
def test_inserted_right_to_left_text_reads_back_on_turned_pages(rotate):
    mediabox = "0 0 612 792" if rotate % 180 == 0 else "0 0 792 612"
    page = simple_pdf(b"", font=False, mediabox=mediabox, page_extra=f"/Rotate {rotate}")
    text = "سلام كلام abc"
    tasks = json.dumps({"0": [{"text": text, "rect": [72, 100, 400, 140], "color": [0, 0, 0], "size": 20}]})
    data = quorvex_core.Document(page).insert_text_to_pages_json(tasks, "")
    assert quorvex_core.Document(data).get_text_plain(0) == text + "\n"


def helvetica_lines(lines: list[tuple[float, float, str]]) -> bytes:
    """Each (x, y, text) in a text object of its own, Helvetica 10."""
    return b"".join(b"BT /F1 10 Tf %g %g Td (%s) Tj ET\n" % (x, y, text.encode()) for x, y, text in lines)


# Pages whose lines end in a hyphen beside other columns, and the plain text they give.
HYPHEN_PAGES = {
    "two columns drawn line by line": (
        [(72, 700, "Lorem ipsum dolor sit"), (320, 700, "amet, consec-"),
         (72, 688, "sectetur adipiscing"), (320, 688, "tetur adipiscing elit"),
         (72, 676, "elit, sed do eiusmod"), (320, 676, "sed do eiusmod")],
        "Lorem ipsum dolor sit\namet, consec-\nsectetur adipiscing\ntetur adipiscing elit\n"
        "elit, sed do eiusmod\nsed do eiusmod\n"),
    "numbered lines": (
        [(50, 700, "34"), (72, 700, "Arma virumque cano, Troiae qui pri-"),
         (50, 688, "35"), (72, 688, "mus ab oris Italiam, fato profu-"),
         (50, 676, "36"), (72, 676, "gus, Laviniaque venit litora"),
         (72, 664, "multum ille et terris iactatus et al-"), (72, 652, "to vi superum")],
        "34\nArma virumque cano, Troiae qui pri-\n35\nmus ab oris Italiam, fato profu-\n36\n"
        "gus, Laviniaque venit litora\nmultum ille et terris iactatus et alto vi superum\n"),
}


@pytest.mark.parametrize("name", HYPHEN_PAGES)
def test_hyphen_joins_stay_in_their_column(name):
    lines, expected = HYPHEN_PAGES[name]
    assert quorvex_core.Document(text_pages([helvetica_lines(lines)]).build()).get_text_plain(0) == expected


INLINE_IMAGES = inline_images_holding_ei()


@pytest.mark.parametrize("image", INLINE_IMAGES.values(), ids=INLINE_IMAGES.keys())
def test_text_after_an_inline_image(image):
    data = text_pages([b"BT /F1 12 Tf 72 700 Td (KEEP) Tj ET q " + image + b" Q BT /F1 12 Tf 72 300 Td (AFTER) Tj ET"]
                      ).build()
    for reader, text in texts(data, 0, pymupdf=True).items():
        assert text.split() == ["KEEP", "AFTER"], reader
