"""Which font inserted text is drawn in: the family a task names, whole names first; control
characters have no say; a font file that cannot be parsed is passed over."""

import json
import pathlib
import re
import shutil

import pytest

import quorvex_core
from insertion_checks import pdfium_text, pdftotext, poppler_ink, pymupdf_text
from pdfgen import simple_pdf

Document = quorvex_core.Document
FONTS = pathlib.Path(__file__).resolve().parents[2] / "fonts"


@pytest.fixture
def blank():
    return simple_pdf(b"", font=False)


def insert(data, text, fonts_dir="", **extra):
    tasks = {"0": [{"text": text, "rect": [72, 72, 500, 200], "size": 14, "color": [0, 0, 0], **extra}]}
    return Document(data).insert_text_to_pages_json(json.dumps(tasks), fonts_dir)


def base_fonts(data):
    """The embedded fonts' names, without subset tag (the Type0 font's name ends "-Identity-H")."""
    return sorted({name.removesuffix(b"-Identity-H") for name in re.findall(rb"/BaseFont ?/[A-Z]{6}\+([\w-]+)", data)})


def read_words(data, tmp_path):
    return {"get_text_plain": Document(data).get_text_plain(0).split(), "pdftotext": pdftotext(data, tmp_path).split(),
            "pdfium": pdfium_text(data).split(), "pymupdf": pymupdf_text(data).split()}


# Line breaks and tabs are layout; other control characters are neither drawn nor read back.
CONTROLS = {
    "line-feed": ("Hello\nworld", ["Hello", "world"]),
    "carriage-return-line-feed": ("Hello\r\nworld", ["Hello", "world"]),
    "tab": ("Hello\tworld", ["Hello", "world"]),
    "nul-bell-vertical-tab": ("He\x00llo w\x07or\x0bld", ["Hello", "world"]),
}


@pytest.mark.parametrize("family,font", [("DejaVu Serif", b"DejaVuSerif"), ("Liberation Mono", b"LiberationMono")])
@pytest.mark.parametrize("text,expected", CONTROLS.values(), ids=CONTROLS.keys())
def test_control_characters_have_no_say_in_the_font(blank, tmp_path, text, expected, family, font):
    out = insert(blank, text, font_family=family, multiline=True)
    assert base_fonts(out) == [font]
    for reader, read in read_words(out, tmp_path).items():
        assert read == expected, reader


def family_folder(tmp_path, *patterns):
    folder = tmp_path / "fonts"
    folder.mkdir()
    for pattern in patterns:
        for path in FONTS.glob(pattern):
            shutil.copy(path, folder)
    return folder


# A family named whole wins over one whose name it merely contains.
@pytest.mark.parametrize("folder", ["default", "sans-and-mono"])
@pytest.mark.parametrize("bold,font", [(False, b"DejaVuSansMono"), (True, b"DejaVuSansMono-Bold")])
def test_family_matched_by_its_whole_name_first(blank, tmp_path, folder, bold, font):
    fonts = "" if folder == "default" else str(family_folder(tmp_path, "DejaVuSans*.ttf"))
    out = insert(blank, "Monospaced", fonts, font_family="DejaVu Sans Mono", bold=bold)
    assert base_fonts(out) == [font]
    # The looser rule still finds a family by part of its name.
    assert base_fonts(insert(blank, "Sans", fonts, font_family="DejaVu Sans")) == [b"DejaVuSans"]


def broken_copy(folder, name="DejaVuSans.ttf"):
    """DejaVu Sans with its table count set to 0xFFFF: FreeType still opens it, no reader
    can parse it."""
    data = bytearray((FONTS / name).read_bytes())
    data[4:6] = b"\xff\xff"
    (folder / name).write_bytes(bytes(data))


@pytest.mark.parametrize("others,font", [(["DejaVuSerif.ttf"], b"DejaVuSerif"), ([], b"DejaVuSans")],
                         ids=["next-in-folder", "built-in-fonts"])
def test_font_file_that_does_not_parse_is_passed_over(blank, tmp_path, others, font):
    folder = tmp_path / "fonts"
    folder.mkdir()
    broken_copy(folder)
    for name in others:
        shutil.copy(FONTS / name, folder)
    out = insert(blank, "Drawn in a font readers parse", str(folder), font_family="DejaVu Sans")
    assert base_fonts(out) == [font]
    assert len(out) - len(blank) < 100_000  # a subset, not the whole file
    assert pdftotext(out, tmp_path).split() == ["Drawn", "in", "a", "font", "readers", "parse"]
    assert poppler_ink(out, tmp_path)[72:200, 72:500].sum() > 200
