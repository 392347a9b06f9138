"""Document.insert_rects_to_pages_json: filled rectangles where the top-down boxes say, an
incremental update as the result, and the requests it refuses."""

import json
import re

import numpy
import pytest

import quorvex_core
from insertion_checks import box_mask, ink, opens_everywhere, pixels, qpdf_check
from pdfgen import simple_pdf

Document = quorvex_core.Document


def rects_json(page_rects):
    return json.dumps({str(page): rects for page, rects in page_rects.items()})


@pytest.mark.parametrize("mediabox,rotate", [("0 0 612 792", 0), ("0 0 792 612", 90), ("0 0 612 792", 180),
                                              ("0 0 792 612", 270), ("50 100 662 892", 0)],
                         ids=["upright", "rotate-90", "rotate-180", "rotate-270", "offset-box"])
def test_rectangles_drawn_where_the_page_shows_them(tmp_path, mediabox, rotate):
    source = simple_pdf(b"", font=False, mediabox=mediabox, page_extra=f"/Rotate {rotate}")
    rects = [{"rect": [100, 50, 300, 120], "color": [255, 0, 0], "pad": 0},
             {"rect": [400, 600, 500, 700], "color": [0, 0, 255]}]
    out = Document(source).insert_rects_to_pages_json(rects_json({0: rects}))
    assert out.startswith(source) and out.count(b"%%EOF") == 2  # an incremental update
    qpdf_check(out, tmp_path)
    opens_everywhere(out)
    image = pixels(out)
    assert image.shape[:2] == (792, 612)
    red, blue = (100, 50, 300, 120), (398, 598, 502, 702)  # the second grown by the default pad of 2
    assert (image[52:118, 102:298, :3] == [255, 0, 0]).all()
    assert (image[600:700, 400:500, :3] == [0, 0, 255]).all()
    assert not (ink(image) & ~box_mask(image.shape, [red, blue], grow=1)).any()


def test_old_content_cannot_leak_into_the_rectangles():
    # The old content leaves a clip, a transform and a fill colour behind.
    source = simple_pdf(b"0 1 0 rg 0 0 10 10 re W n 2 0 0 2 0 0 cm", font=False)
    out = Document(source).insert_rects_to_pages_json(rects_json({0: [{"rect": [100, 100, 200, 200],
                                                                        "color": [255, 0, 0], "pad": 0}]}))
    image = pixels(out)
    assert (image[102:198, 102:198, :3] == [255, 0, 0]).all()


def test_results_and_refusals():
    source = simple_pdf(b"", font=False, pages=2)
    doc = Document(source)
    empty = doc.insert_rects_to_pages_json("{}")
    assert empty.startswith(source) and b"stream\n\nq\n\nendstream" in empty  # the wrappers only
    with pytest.raises(RuntimeError, match="^JSON parse error: "):
        doc.insert_rects_to_pages_json("[")
    for key in ["-1", "2"]:
        with pytest.raises(RuntimeError, match="^page_index out of range$"):
            doc.insert_rects_to_pages_json(rects_json({key: []}))
    # A boolean rectangle coordinate is accepted here (not in text tasks).
    out = doc.insert_rects_to_pages_json('{"1": [{"rect": [0, 0, true, 10], "color": [0, 0, 0], "pad": 0}]}')
    assert ink(pixels(out, 1)).sum() == 10


# Refused with the page key, the task's position and the key; nothing is written.
BAD_RECT_TASKS = {
    "short-rect": ({"rect": [1, 2, 3], "color": [0, 0, 0]}, '"rect": must be an array of 4 numbers, not an array of 3'),
    "no-colour": ({"rect": [1, 2, 3, 4]}, '"color": is missing'),
    "inverted": ({"rect": [50, 10, 10, 50], "color": [0, 0, 0]}, '"rect": [50, 10, 10, 50] must have x0 < x1'),
    "pad-past-the-rectangle": ({"rect": [100, 100, 120, 120], "pad": -30, "color": [0, 0, 0]},
                               '"pad": -30 leaves [130, 130, 90, 90], which must have x0 < x1 and y0 < y1'),
    "off-page": ({"rect": [-80, 10, -20, 50], "color": [0, 0, 0]}, '"rect": lies outside the page'),
    "colour-above-255": ({"rect": [1, 2, 3, 4], "color": [0, 0, 256]}, '"color": must be an array of 3 numbers from 0'),
}


@pytest.mark.parametrize("bad,message", BAD_RECT_TASKS.values(), ids=BAD_RECT_TASKS.keys())
def test_bad_rectangle_tasks_refused_naming_the_task(bad, message):
    doc = Document(simple_pdf(b"", font=False, pages=2))
    good = {"rect": [10, 10, 50, 50], "color": [0, 0, 0]}
    with pytest.raises(ValueError, match=re.escape('page "01", task 1, ' + message)):
        doc.insert_rects_to_pages_json(json.dumps({"01": [good, bad]}))
