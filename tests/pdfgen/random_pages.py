"""Random redaction cases: two pages of lines of words in random text states, some drawn by a
form XObject, fonts selected by Tf or by a graphics state's /Font, malformed numbers, and a
form that page 1 or an annotation draws too. One word of page 0 is the one to redact.

    case = random_case(seed)
    case.pdf, case.target, case.kept, case.refusal
"""

from __future__ import annotations

import random
from dataclasses import dataclass

from pdfgen import HELVETICA, text_pages

COURIER = ("<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding "
           "/FirstChar 32 /LastChar 126 /Widths [" + " ".join(["600"] * 95) + "] >>")
FORM = 50
STAMP = 60
# Where a malformed number stands: inside a text object (readers place text by it), or in a
# path outside one (nothing of the text rests on it).
MALFORMED = [b"--5", b"+-5", b"0-5", b"-0-5", b"5.5.5", b"1e-5", b"5-"]


@dataclass
class Case:
    pdf: bytes
    target: str  # the word of page 0 to redact; its letters occur nowhere else
    kept: list[str]  # the other words of page 0
    refusal: str | None  # the start of the refusal expected, None when the redaction goes through
    # PDFium draws a font that a graphics state selects with other widths than the other
    # readers: where the target's line has one, it places what follows elsewhere to begin with.
    state_font: bool
    # The target stands in a form that page 1 or a stamp on page 0 draws too, which keep it.
    shared: bool = False


def _words(rng: random.Random, count: int, first: str) -> list[str]:
    # Distinct words, each starting with a capital of its own: no word holds another.
    return [first[i] + "".join(rng.choice("aeiou") for _ in range(rng.randint(2, 5))) for i in range(count)]


def _line(rng: random.Random, words: list[str], x: float, y: float, malformed: bytes | None) -> bytes:
    """One text object showing `words` at (x, y) in a random font and text state."""
    ops = [b"BT"]
    size = rng.choice([9, 10, 12, 14])
    ops.append(rng.choice([b"/GS0 gs", b"/F1 %d Tf /GS0 gs" % size]) if rng.random() < 0.3 else b"/F1 %d Tf" % size)
    for op, values in ((b"Tc", [0.5, 1, -0.3]), (b"Tw", [2, 5]), (b"Tz", [80, 120]), (b"Ts", [2])):
        if rng.random() < 0.25:
            ops.append(b"%g %s" % (rng.choice(values), op))
    ops.append(b"%g %g Td" % (x, y))
    if malformed:
        ops.append(malformed + b" 0 Td")
    if rng.random() < 0.5:
        ops.append(b"(" + " ".join(words).encode() + b") Tj")
    else:
        items = []
        for i, word in enumerate(words):
            items.append(b"(" + (word if i == 0 else " " + word).encode() + b")")
            if rng.random() < 0.5:
                items.append(b"%d" % rng.choice([-120, 60, 250]))
        ops.append(b"[" + b" ".join(items) + b"] TJ")
    ops.append(b"ET")
    return b" ".join(ops)


def random_case(seed: int) -> Case:
    rng = random.Random(seed)
    lines = rng.randint(2, 5)
    words = _words(rng, 3 * lines, "ABCDEFGHIJKLMNOPQRSTUVWXYZ")
    per_line = [words[3 * i:3 * i + 3] for i in range(lines)]
    in_form = rng.randrange(lines) if rng.random() < 0.5 else None
    shared = rng.choice([None, "page", "stamp"]) if in_form is not None else None
    malformed_at = rng.choice([None, None, "text", "path"])
    malformed = rng.choice(MALFORMED)
    target_line = rng.randrange(lines)
    target = rng.choice(per_line[target_line])

    page, form, state_font = [], b"", False
    for i, line_words in enumerate(per_line):
        text_malformed = malformed if malformed_at == "text" and i == 0 else None
        line = _line(rng, line_words, 0 if i == in_form else 72, 0 if i == in_form else 700 - 70 * i, text_malformed)
        if i == target_line:
            state_font = b"/GS0 gs" in line
        if i == in_form:
            form = line
            page.append(b"q 1 0 0 1 72 %d cm /Fm Do Q" % (700 - 70 * i))
        else:
            # Saved and restored: a text state left set would reach the form, which readers
            # that start a form without the drawing stream's scaling and rise draw elsewhere.
            page.append(b"q " + line + b" Q")
    if malformed_at == "path":
        page.append(b"10 10 m " + malformed + b" 20 l S")
    other = b"BT /F1 12 Tf 72 300 Td (Zzz) Tj ET"
    if shared == "page":
        other = b"q 1 0 0 1 72 200 cm /Fm Do Q " + other
    objects = {3: HELVETICA, 20: f"<< /Type /ExtGState /Font [21 0 R {rng.choice([8, 11, 12])}] >>", 21: COURIER}
    if form:
        objects[FORM] = (form, "/Type /XObject /Subtype /Form /BBox [0 -20 500 40] "
                               "/Resources << /Font << /F1 3 0 R >> /ExtGState << /GS0 20 0 R >> >>")
    resources = "/ExtGState << /GS0 20 0 R >> /XObject << /Fm 50 0 R >>"
    pdf = text_pages([b" ".join(page), other], objects=objects, resources=resources)
    if shared == "stamp":
        pdf.obj(STAMP, f"<< /Type /Annot /Subtype /Stamp /Rect [300 50 500 90] /AP << /N {FORM} 0 R >> >>")
        pdf.obj(10, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 0 /Resources << /Font << "
                    f"/F1 3 0 R >> {resources} >> /Annots [{STAMP} 0 R] /Contents 11 0 R >>")

    refusal = None
    if malformed_at == "text":
        refusal = "page_index 0: the number \"" + malformed.decode() + "\""
    kept = [w for w in words if w != target]
    return Case(pdf.build(), target, kept, refusal, state_font, target_line == in_form and shared is not None)
