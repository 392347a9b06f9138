"""The same results wherever the process runs: substitute fonts and the built-in insertion
fonts are installed beside the module and found from its own location, so a process whose
working directory holds none of them reads, redacts and inserts as one run from the source
root does."""

from __future__ import annotations

import json
import pathlib
import subprocess
import sys

import quorvex_core

REPO = pathlib.Path(__file__).resolve().parent.parent.parent
DATA = pathlib.Path(quorvex_core.__file__).parent / "quorvex_core_data"

# Run in a fresh interpreter: a Helvetica line without /Widths (é, ï and À take the advances
# of the substitute font), one of its words redacted, and a text box inserted with the
# built-in fonts. The results go to the file named by the first argument.
SCRIPT = r"""
import json, sys
sys.path.insert(0, sys.argv[2])
import quorvex_core
from pdfgen import simple_pdf

pdf = simple_pdf(b"BT /F1 24 Tf 72 700 Td (Caf\xe9 na\xefve \xc0 la carte) Tj ET")
doc = quorvex_core.Document(pdf)
chars = [(c["c"], c["bbox"]) for b in doc.get_rawdict(0)["blocks"] for l in b["lines"] for s in l["spans"]
         for c in s["chars"]]
# A zone over "na\xefve": the redacted page keeps the other words.
zone = [chars[5][1][0], chars[5][1][1], chars[9][1][2], chars[9][1][3]]
redacted = quorvex_core.Document(doc.redact_pages_bytes({0: [zone]})).get_text_plain(0)
tasks = json.dumps({"0": [{"text": "Inserted", "rect": [72, 72, 400, 120], "size": 14, "color": [0, 0, 0]}]})
inserted = quorvex_core.Document(doc.insert_text_to_pages_json(tasks))
with open(sys.argv[1], "w") as out:
    json.dump({"chars": chars, "redacted": redacted, "inserted": inserted.get_text_plain(0),
               "inserted_fonts": sorted(inserted.get_page_font_basenames(0).values())}, out)
"""


def outputs_from(cwd: pathlib.Path, tmp_path: pathlib.Path) -> dict:
    result = tmp_path / f"result-{len(list(tmp_path.iterdir()))}.json"
    subprocess.run([sys.executable, "-c", SCRIPT, str(result), str(REPO / "tests")], cwd=cwd, check=True,
                   capture_output=True, timeout=120)
    return json.loads(result.read_text())


def test_results_do_not_depend_on_the_working_directory(tmp_path):
    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    # Wrong fonts where the module also looks, near the working directory: the module's own
    # come first.
    planted = tmp_path / "planted" / "a" / "b"
    symbols = DATA / "resources/fonts/urw/StandardSymbolsPS.cff"
    for folder in [planted, planted.parent.parent]:
        (folder / "resources/fonts/urw").mkdir(parents=True)
        (folder / "fonts").mkdir()
        (folder / "fonts/Wrong.ttf").write_bytes((DATA / "fonts/script-Symbola_hint.ttf").read_bytes())
        for name in ["NimbusSans-Regular.cff", "NimbusSans-Bold.cff"]:
            (folder / "resources/fonts/urw" / name).write_bytes(symbols.read_bytes())
    from_root = outputs_from(REPO, tmp_path)
    assert from_root == outputs_from(elsewhere, tmp_path) == outputs_from(planted, tmp_path)
    # The substitute gave the accented letters their widths, and the zone took one word.
    widths = {c: box[2] - box[0] for c, box in from_root["chars"]}
    assert all(widths[c] > 5 for c in "\u00e9\u00ef\u00c0")
    assert from_root["redacted"].split() == ["Caf\u00e9", "\u00c0", "la", "carte"]
    assert "Inserted" in from_root["inserted"]


def module_fonts() -> list[tuple[str, str]]:
    """(file in the data folder, file of the font package) of every font installed with the module."""
    lines = (REPO / "cmake/module_fonts.list").read_text().splitlines()
    return [tuple(line.split()[1:]) for line in lines if line and not line.startswith("#")]


def test_fonts_are_installed_beside_the_module():
    fonts = module_fonts()
    assert {name for name, _ in fonts} >= {"fonts/DejaVuSans.ttf", "resources/fonts/urw/NimbusSans-Regular.cff"}
    installed = {str(p.relative_to(DATA)) for p in DATA.rglob("*") if p.is_file()}
    assert installed == {name for name, _ in fonts}
    for name, system_file in fonts:
        assert (DATA / name).read_bytes() == pathlib.Path(system_file).read_bytes(), name


# A project that installs the fonts of a list the way the module's build does.
FONTS_PROJECT = """cmake_minimum_required(VERSION 3.24)
project(fonts NONE)
include({repo}/cmake/module_fonts.cmake)
qv_install_module_fonts(${{CMAKE_SOURCE_DIR}}/fonts.list data)
"""


def test_missing_font_packages_stop_the_build(tmp_path):
    present = module_fonts()[0][1]
    (tmp_path / "CMakeLists.txt").write_text(FONTS_PROJECT.format(repo=REPO))
    (tmp_path / "fonts.list").write_text(f"# a comment\nfonts-here fonts/Here.otf {present}\n")
    subprocess.run(["cmake", "-S", tmp_path, "-B", tmp_path / "build"], check=True, capture_output=True)
    subprocess.run(["cmake", "--install", tmp_path / "build", "--prefix", tmp_path / "out"], check=True,
                   capture_output=True)
    assert (tmp_path / "out/data/fonts/Here.otf").read_bytes() == pathlib.Path(present).read_bytes()

    with open(tmp_path / "fonts.list", "a") as listed:
        listed.write("fonts-gone-one fonts/A.ttf /nonexistent/A.ttf\nfonts-gone-two fonts/B.ttf /nonexistent/B.ttf\n"
                     "fonts-gone-one fonts/C.ttf /nonexistent/C.ttf\n")
    run = subprocess.run(["cmake", "-S", tmp_path, "-B", tmp_path / "build2"], capture_output=True, text=True)
    assert run.returncode != 0
    assert "these are not installed: fonts-gone-one fonts-gone-two." in " ".join(run.stderr.split())
