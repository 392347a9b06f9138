"""Random pages (tests/pdfgen/random_pages.py) redacted one word at a time: the word is gone
from every reader, every other word is still read by every reader that read it before, and
every character that stays is where it was; or the redaction is refused, exactly where a
malformed number places text. A word in a form that something else draws too goes from the
page's own copy of it, and page 1 and the stamp read as they did.
QV_RANDOM_SEEDS sets the number of seeds (default 60)."""

from __future__ import annotations

import os
import pathlib
import re
import sys

import pytest

import quorvex_core
from leak_check import check_every_revision, texts

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent))
from pdfgen.random_pages import random_case  # noqa: E402
from test_redaction import assert_kept_in_place, kept_chars  # noqa: E402

SEEDS = int(os.environ.get("QV_RANDOM_SEEDS", "60"))


def engine_chars(pdf: bytes) -> list[tuple[str, tuple[float, ...]]]:
    page = quorvex_core.Document(pdf).get_rawdict(0)
    return [(c["c"], tuple(round(v, 2) for v in c["bbox"])) for b in page["blocks"] for line in b["lines"]
            for span in line["spans"] for c in span["chars"] if c["c"].strip()]


def word_box(chars, word: str) -> list[float]:
    text = "".join(ch for ch, _ in chars)
    at = text.index(word)
    boxes = [box for _, box in chars[at:at + len(word)]]
    return [min(b[0] for b in boxes), min(b[1] for b in boxes), max(b[2] for b in boxes), max(b[3] for b in boxes)]


def letters(pdf: bytes) -> dict[str, str]:
    return {name: re.sub(r"\s+", "", text) for name, text in texts(pdf, 0, pymupdf=True).items()}


@pytest.mark.parametrize("seed", range(SEEDS))
def test_random_page(seed):
    case = random_case(seed)
    before = engine_chars(case.pdf)
    zone = word_box(before, case.target)
    try:
        out = quorvex_core.Document(case.pdf).redact_pages_bytes({0: [zone]})
    except RuntimeError as error:
        assert case.refusal and str(error).startswith(case.refusal), (case.refusal, str(error))
        return
    assert case.refusal is None, case.refusal
    read_before, read_after = letters(case.pdf), letters(out)
    for name, text in read_after.items():
        # A stamp that draws the form shows the word as it was, where readers show stamps.
        shown = read_before[name].count(case.target[0]) - 1 if case.shared else 0
        assert text.count(case.target[0]) == shown, f"{name} still reads {case.target!r}: {text!r}"
        for word in case.kept:
            assert word not in read_before[name] or word in text, f"{name} lost {word!r}: {text!r}"
    if case.shared:
        assert texts(out, 1, pymupdf=True) == texts(case.pdf, 1, pymupdf=True)
    else:
        check_every_revision(out, [case.target])
    # The engine's characters stay where they were, and PDFium's where it reads the font alike.
    after = engine_chars(out)
    at = "".join(ch for ch, _ in before).index(case.target)
    expected = before[:at] + before[at + len(case.target):]
    assert [ch for ch, _ in after] == [ch for ch, _ in expected]
    for (ch, box), (_, want) in zip(after, expected):
        assert max(abs(a - b) for a, b in zip(box, want)) < 0.1, (ch, box, want)
    if not case.state_font and case.target in "".join(ch for ch, _ in kept_chars(case.pdf, 0)):
        assert_kept_in_place(case.pdf, out, 0, [case.target])
