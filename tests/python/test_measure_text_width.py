import json
import math
import pathlib
import subprocess

import pytest

import quorvex_core

# Filled by scripts/bootstrap.sh from Debian's font packages.
DEJAVU = pathlib.Path(__file__).resolve().parents[2] / "fonts" / "DejaVuSans.ttf"

# Reads the advance widths from the font's own tables with Debian's fontTools (Debian's
# python3 has it; the module's virtual environment does not).
HMTX_SCRIPT = """
import json, sys
from fontTools.ttLib import TTFont
font = TTFont(sys.argv[1])
cmap = font.getBestCmap()
hmtx = font["hmtx"]
print(json.dumps({"units_per_em": font["head"].unitsPerEm,
                  "advances": [hmtx[cmap[ord(c)]][0] for c in sys.argv[2]]}))
"""


def hmtx_width(text, size):
    out = subprocess.run(["/usr/bin/python3", "-c", HMTX_SCRIPT, str(DEJAVU), text],
                         check=True, capture_output=True, text=True).stdout
    metrics = json.loads(out)
    return sum(metrics["advances"]) * size / metrics["units_per_em"]


def measure(text, size=12.0, path=DEJAVU, **flags):
    return quorvex_core.measure_text_width(text, str(path), size, **flags)


@pytest.mark.parametrize("size", [0.001, 0.5, 7.5, 12, 12.01, 100, 4096])
def test_width_is_the_advance_sum_at_the_size(size):
    text = "Hello"  # no kerning pair in DejaVu Sans
    width = measure(text, size)
    # Proportional to the size at every size, below 1 pt and between 64ths of a point too.
    assert width == pytest.approx(hmtx_width(text, size), rel=1e-6)
    assert width == pytest.approx(sum(measure(c, size) for c in text), rel=1e-6)


def test_kerning_and_flags():
    assert measure("AV") < measure("A") + measure("V")
    hello = measure("Hello")
    assert measure("Hello", is_bold=True, is_italic=True) == hello
    assert measure("Hello\0more") == hello


@pytest.mark.parametrize("text,path,size", [
    ("", DEJAVU, 12),
    ("Hello", "", 12),
    ("Hello", DEJAVU.with_name("missing.ttf"), 12),
    ("Hello", DEJAVU, math.inf),
    ("Hello", DEJAVU, -math.inf),
    ("Hello", DEJAVU, math.nan),
    ("Hello", DEJAVU, 1e30),
    ("Hello", DEJAVU, 0),
], ids=["empty text", "empty path", "missing file", "infinite", "minus infinite", "nan", "huge", "zero"])
def test_nothing_to_measure_gives_zero(text, path, size):
    assert measure(text, size, path) == 0.0
