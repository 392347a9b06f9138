"""The text methods of Document: the shape of every output, the separators of the plain
texts, the whole-document workers and the interpreter lock."""

from __future__ import annotations

import json
import math
import pathlib
import sys
import threading
import time

import pytest

import quorvex_core

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent))
from pdfgen import long_content_page, text_pages  # noqa: E402

def document(contents: list[bytes], **options) -> quorvex_core.Document:
    """A Document of the pages of pdfgen's text_pages."""
    return quorvex_core.Document(text_pages(contents, **options).build())


def text(*lines: bytes, size: float = 12) -> bytes:
    """A text object with each line 20 points below the last, from (72, 700)."""
    shown = b" 0 -20 Td ".join(b"(" + line + b") Tj" for line in lines)
    return b"BT /F1 %g Tf 72 700 Td " % size + shown + b" ET"


# Two blocks (far apart), one with two lines in two sizes and a colour.
RICH = (b"BT /F1 24 Tf 72 700 Td (Heading) Tj ET "
        b"BT 1 0 0 rg /F1 12.2 Tf 72 400 Td (Body one) Tj 0 -14 Td /F1 10 Tf (two) Tj ET")

PAGE_KEYS = ["page_num", "width", "height", "blocks"]
BLOCK_KEYS = ["type", "bbox", "lines"]
LINE_KEYS = ["bbox", "wmode", "dir", "spans"]
SPAN_KEYS = ["text", "bbox", "origin", "font", "size", "ascender", "descender", "color", "flags"]
CHAR_KEYS = ["c", "u", "origin", "bbox", "bidi", "wmode", "flags"]
TYPES = {"page_num": int, "width": float, "height": float, "blocks": list, "type": int, "bbox": tuple,
         "lines": list, "wmode": int, "dir": tuple, "spans": list, "text": str, "origin": tuple, "font": str,
         "size": float, "ascender": float, "descender": float, "color": int, "flags": int, "chars": list,
         "c": str, "u": int, "bidi": int}


def check_level(value: dict, keys: list[str]) -> None:
    assert list(value) == keys
    for key in keys:
        assert type(value[key]) is TYPES[key], key
        if TYPES[key] is tuple:
            assert len(value[key]) == (2 if key in ("dir", "origin") else 4)
            assert all(type(v) is float for v in value[key])


@pytest.mark.parametrize("raw", [False, True], ids=["get_dict", "get_rawdict"])
def test_dict_key_order_and_types(raw):
    doc = document([RICH])
    page = (doc.get_rawdict if raw else doc.get_dict)(0)
    check_level(page, PAGE_KEYS)
    assert len(page["blocks"]) == 2
    for block in page["blocks"]:
        check_level(block, BLOCK_KEYS)
        for line in block["lines"]:
            check_level(line, LINE_KEYS)
            for span in line["spans"]:
                check_level(span, SPAN_KEYS + (["chars"] if raw else []))
                for char in span.get("chars", []):
                    check_level(char, CHAR_KEYS)
                    assert (char["wmode"], char["flags"]) == (span_wmode(line), span["flags"])
    body = page["blocks"][1]["lines"][0]["spans"]
    assert body[0]["text"].startswith("Body")
    assert body[0]["size"] == 12.199999809265137  # the single-precision value, widened
    assert body[0]["color"] == 0xFF0000


def span_wmode(line: dict) -> int:
    return line["wmode"]


def test_json_carries_the_rawdict():
    """The JSON holds the same values as the dict: keys in byte order, lists for tuples,
    chars only when asked for."""
    doc = document([RICH])

    def as_json(value):
        if isinstance(value, dict):
            return {key: as_json(value[key]) for key in sorted(value)}
        if isinstance(value, (tuple, list)):
            return [as_json(v) for v in value]
        return value

    def keys_in_order(pairs):
        keys = [key for key, _ in pairs]
        assert keys == sorted(keys)
        return dict(pairs)

    for include_chars, method in ((True, doc.get_rawdict), (False, doc.get_dict)):
        dumped = doc.get_json(0, include_chars=include_chars)
        assert ('"chars"' in dumped) == include_chars
        assert json.loads(dumped, object_pairs_hook=keys_in_order) == as_json(method(0))
    assert " " not in doc.get_json(0).replace("Body one", "")


def test_blocks():
    doc = document([RICH])
    blocks = doc.get_blocks(0)
    assert [list(b) for b in blocks] == [["bbox", "text", "block_no", "type"]] * 2
    assert [(b["text"], b["block_no"], b["type"]) for b in blocks] == [("Heading\n", 0, 0), ("Body one\ntwo\n", 1, 0)]
    assert blocks[0]["bbox"] == doc.get_dict(0)["blocks"][0]["bbox"]
    # Kept as specified: sorted, the block and the line reaching lowest come first.
    assert [(b["text"], b["block_no"]) for b in doc.get_blocks(0, sort=True)] == [("two\nBody one\n", 1),
                                                                                  ("Heading\n", 0)]


def test_sort_orders_by_bottom_edge():
    # Drawn bottom-up: the lower block first.
    doc = document([b"BT /F1 12 Tf 72 100 Td (Low) Tj ET BT /F1 12 Tf 72 700 Td (High) Tj ET"])
    assert doc.get_text_plain(0) == "Low\nHigh\n"
    assert doc.get_text_plain(0, sort=True) == "High\nLow\n"
    for method in (doc.get_dict, doc.get_rawdict):
        assert [b["lines"][0]["spans"][0]["text"] for b in method(0, sort=True)["blocks"]] == ["High", "Low"]
    assert [b["lines"][0]["spans"][0]["text"] for b in json.loads(doc.get_json(0, sort=True))["blocks"]] == [
        "High", "Low"]


def test_plain_text_separators():
    doc = document([b"BT /F1 12 Tf 72 700 Td (One) Tj 0 -14 Td (two) Tj ET BT /F1 12 Tf 72 300 Td (Three) Tj ET",
                    b"", text(b"Last")])
    assert doc.get_text_plain(0) == "One\ntwo\nThree\n"
    assert doc.extract_text(0) == "One\ntwo\n\nThree"  # a blank line between blocks
    assert doc.get_text_plain(1) == ""
    assert doc.get_all_text() == "One\ntwo\nThree\n\f\fLast\n"


def test_empty_page_and_empty_document():
    doc = document([b""])
    assert doc.get_dict(0) == {"page_num": 0, "width": 612.0, "height": 792.0, "blocks": []}
    assert doc.get_blocks(0) == []
    assert doc.get_json(0) == '{"blocks":[],"height":792.0,"page_num":0,"width":612.0}'
    empty = document([])
    assert empty.page_count() == 0
    assert empty.get_all_text() == ""
    assert empty.get_all_dicts_json() == "[]"


def test_rotated_page_extent():
    page = json.loads(document([text(b"x")], rotate=90).get_json(0))
    assert (page["width"], page["height"]) == (792.0, 612.0000610351562)


def test_page_of_much_content():
    first = b"BT /F1 12 Tf 72 700 Td (First) Tj ET\n"
    last = b"BT /F1 12 Tf 72 600 Td (Last) Tj ET\n"
    # Forty megabytes of content in a file of a hundred kilobytes, as typeset manuals have.
    pdf = long_content_page(first, b"q 1 0 0 1 0 0 cm Q\n" * 50000, 42, last)
    assert len(pdf) < 200_000
    assert quorvex_core.Document(pdf).get_text_plain(0) == "First\nLast\n"
    # Past the page's decoding cap (256 MiB) the text read before the cut stays.
    pdf = long_content_page(first, b" " * (1 << 20), 300, last, passes=2)
    doc = quorvex_core.Document(pdf)
    assert doc.get_text_plain(0) == "First\n"
    assert [span["text"] for b in doc.get_dict(0)["blocks"] for ln in b["lines"] for span in ln["spans"]] == ["First"]


PAGE_METHODS = ["get_text_plain", "get_dict", "get_rawdict", "get_blocks", "extract_text", "get_json"]


@pytest.mark.parametrize("method", PAGE_METHODS)
def test_page_index_out_of_range(method):
    doc = document([text(b"a")] * 2)
    getattr(doc, method)(1)
    for index in (-1, 2):
        with pytest.raises(RuntimeError, match="^page_index out of range$"):
            getattr(doc, method)(index)


def test_same_output_from_one_worker_and_many():
    """The whole-document methods agree with the pages taken one by one, on pages of uneven
    cost."""
    pages = [text(*[b"page %d line %d" % (i, n) for n in range(i % 17 + 1)]) for i in range(100)]
    doc = document(pages)
    assert doc.get_all_text() == "\f".join(doc.get_text_plain(i) for i in range(100))
    for include_chars in (False, True):
        for sort in (False, True):
            expected = "[" + ",".join(doc.get_json(i, include_chars, sort) for i in range(100)) + "]"
            assert doc.get_all_dicts_json(include_chars, sort) == expected


# Codes 1 to 4 of F2 read as text of each width a str may take.
WIDE_CHARS = {1: "a", 2: "\u00e9", 3: "\u4e2d", 4: "\U0001F600"}
WIDE_FONT = {5: "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 6 0 R >>",
             6: (b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange <00> <FF> "
                 b"endcodespacerange 4 beginbfchar <01> <0061> <02> <00E9> <03> <4E2D> <04> <D83DDE00> endbfchar "
                 b"endcmap end end", "")}


@pytest.mark.parametrize("codes", [b"\1\2", b"\2\1", b"\1\3\2", b"\4\1\3", b"\3\4"])
def test_whole_document_text_of_every_width(codes):
    """The whole-document str takes the width of its widest character, wherever that stands."""
    doc = document([b"BT /F2 12 Tf 72 700 Td (\\%o) Tj ET" % code for code in codes],
                   fonts="/F1 3 0 R /F2 5 0 R", objects=WIDE_FONT)
    pages = [doc.get_text_plain(i) for i in range(len(codes))]
    assert pages == [WIDE_CHARS[code] + "\n" for code in codes]
    assert doc.get_all_text() == "\f".join(pages)
    assert doc.get_all_dicts_json(True) == "[" + ",".join(doc.get_json(i, True) for i in range(len(codes))) + "]"


def test_font_names_are_reported_decoded_and_as_utf8():
    """A base-font name is reported with its #xx escapes decoded, and bytes that are not UTF-8
    as their Latin-1 characters, alike in the dicts, the JSON and the whole-document JSON."""
    fonts = {5: b"<< /Type /Font /Subtype /Type1 /BaseFont /F\xffx /Encoding /WinAnsiEncoding >>",
             6: b"<< /Type /Font /Subtype /TrueType /BaseFont /Times#20New#20Roman,Bold /Encoding /WinAnsiEncoding >>"}
    doc = document([text(b"a").replace(b"/F1", b"/F2"), text(b"b").replace(b"/F1", b"/F3")],
                   fonts="/F1 3 0 R /F2 5 0 R /F3 6 0 R", objects=fonts)
    for page, name in ((0, "F\u00ffx"), (1, "Times New Roman,Bold")):
        for method in (doc.get_dict, doc.get_rawdict):
            assert method(page)["blocks"][0]["lines"][0]["spans"][0]["font"] == name
        assert json.loads(doc.get_json(page))["blocks"][0]["lines"][0]["spans"][0]["font"] == name
    assert [p["blocks"][0]["lines"][0]["spans"][0]["font"] for p in json.loads(doc.get_all_dicts_json())] == \
        ["F\u00ffx", "Times New Roman,Bold"]


def all_floats(value):
    if isinstance(value, float):
        yield value
    elif isinstance(value, dict):
        for v in value.values():
            yield from all_floats(v)
    elif isinstance(value, (list, tuple)):
        for v in value:
            yield from all_floats(v)


HUGE = "3.4e38"


@pytest.mark.parametrize("mediabox, content, rotate", [
    (f"-{HUGE} -{HUGE} {HUGE} {HUGE}", b"BT /F1 12 Tf -3e38 -3e38 Td (far) Tj 3e38 3e38 Td (away) Tj ET", 0),
    (f"-{HUGE} -{HUGE} {HUGE} {HUGE}", b"BT /F1 12 Tf 1e38 0 0 1e38 -3e38 3e38 Tm (big) Tj ET", 90),
    ("0 0 612 792", b"BT /F1 12 Tf 1e30 0 0 1e30 0 0 cm 1e30 0 0 1e30 72 700 Tm (x) Tj ET", 0),
], ids=["huge page", "huge glyphs turned", "overflowing matrix"])
def test_outputs_are_finite(mediabox, content, rotate):
    doc = document([content], mediabox=mediabox, rotate=rotate)
    for value in (doc.get_rawdict(0), doc.get_blocks(0)):
        assert all(math.isfinite(v) for v in all_floats(value))

    def refuse(constant):
        raise AssertionError(f"{constant} in the JSON")

    for dumped in (doc.get_json(0, include_chars=True), doc.get_all_dicts_json(include_chars=True)):
        assert "null" not in dumped
        assert all(math.isfinite(v) for v in all_floats(json.loads(dumped, parse_constant=refuse)))


def test_json_numbers_are_shortest_and_nearest():
    # A half-turned letter page is the float 612.00006103515625 wide, halfway between two
    # shortest texts that read back as it: the nearer by ties to even, as json.loads reads it.
    dumped = document([text(b"x")], rotate=180).get_json(0)
    assert '"width":612.0000610351562' in dumped
    assert json.loads(dumped)["width"] == 612.0000610351562


LOCK_CASES = [
    ("get_text_plain", (0,), True), ("get_dict", (0,), True), ("get_rawdict", (0,), True),
    ("get_blocks", (0,), True), ("get_json", (0,), True), ("get_all_text", (), True),
    ("get_all_dicts_json", (), True), ("extract_text", (0,), False),
]


@pytest.mark.parametrize("method, args, releases", LOCK_CASES, ids=[c[0] for c in LOCK_CASES])
def test_interpreter_lock(method, args, releases):
    """Another Python thread runs while the engine works, except in extract_text, which holds
    the lock throughout. The switch interval is raised so that the other thread can only run
    where the lock is released; the call is repeated until it has run, up to a bound, since on
    a loaded machine the other thread may wake only after a short release is over."""
    doc = document([text(*[b"line %d" % n for n in range(40)])] * 20)
    ticks = 0
    done = threading.Event()

    def ticker():
        nonlocal ticks
        while not done.is_set():
            ticks += 1
            time.sleep(0.0001)

    interval = sys.getswitchinterval()
    sys.setswitchinterval(100)
    thread = threading.Thread(target=ticker)
    try:
        thread.start()
        before = ticks
        for _ in range(200):
            getattr(doc, method)(*args)
            if ticks != before:
                break
        during = ticks - before
    finally:
        done.set()
        sys.setswitchinterval(interval)
        thread.join()
    assert (during > 0) == releases
