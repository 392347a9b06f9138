"""Text insertion against PDFium's own text objects: 20 text boxes a page into 100 blank
pages, once in Latin and once in Arabic and Chinese, interleaved in one run after a warm-up.

Ours is Document.insert_text_to_pages_json from JSON to the returned bytes (shaping,
subsetting and embedding, page content, the incremental update and the PDFium re-save);
the peer loads the same font files with FPDFText_LoadFont, makes one text object per box
(FPDFPageObj_CreateTextObj, FPDFText_SetText), regenerates each page's content and saves.
Prints per workload the pages per second of both, the pipeline's own phase times, and each
output's size over the input's. Then the bytes one line adds to a one-page file in a
TrueType font, Latin in DejaVu Sans and Chinese in Droid Sans Fallback (targets: under 60 KB
and under 100 KB).

    .venv/bin/python bench/insert_bench.py [--pages N] [--repeat R]
"""

import argparse
import ctypes
import io
import json
import os
import pathlib
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import pypdfium2
import pypdfium2.raw as raw

import quorvex_core

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests"))
from pdfgen import simple_pdf  # noqa: E402

BOXES_PER_PAGE = 20
LATIN_FONT = pathlib.Path("/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf")
ARABIC_FONT = pathlib.Path("/usr/share/fonts/opentype/fonts-hosny-amiri/Amiri-Regular.ttf")
CJK_COLLECTION = pathlib.Path("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc")
CJK_SC_FACE = 2
PHASES = ["Font Resolve", "Font Subset ", "Pages Loop  ", "Dict Update ", "Save Increm "]
# TrueType fonts for the size of one line (fonts-dejavu-core, fonts-droid-fallback).
ONE_LINE = [("latin", "The quick brown fox jumps over the lazy dog 0123456789",
             pathlib.Path("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"), 60_000),
            ("chinese", "你好世界，这是一行用来测量文件大小的中文测试文本",
             pathlib.Path("/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf"), 100_000)]


def latin(page, box):
    return "Line %d of page %d: the quick brown fox jumps over the lazy dog" % (box, page), 0


def arabic_and_cjk(page, box):
    if box % 2:
        return "مرحبا بالعالم، هذا نص تجريبي رقم %d في الصفحة %d" % (box, page), 0
    return "你好世界，这是第%d页第%d行的测试文本" % (page, box), 1


def boxes(pages, text_of):
    """Per page the (text, font index, rectangle) of each box, top-down."""
    return {page: [(*text_of(page, box), (36, 36 + 36 * box, 576, 66 + 36 * box)) for box in range(BOXES_PER_PAGE)]
            for page in range(pages)}


def tasks_json(layout):
    return json.dumps({str(page): [{"text": text, "rect": list(rect), "size": 11, "color": [0, 0, 0]}
                                   for text, _, rect in page_boxes] for page, page_boxes in layout.items()})


def ours(doc, json_str, fonts_dir):
    """The method's result and the phase times it printed on standard error."""
    sys.stderr.flush()
    saved = os.dup(2)
    with tempfile.TemporaryFile() as captured:
        os.dup2(captured.fileno(), 2)
        try:
            start = time.perf_counter()
            out = doc.insert_text_to_pages_json(json_str, fonts_dir)
            elapsed = time.perf_counter() - start
        finally:
            os.dup2(saved, 2)
            os.close(saved)
        captured.seek(0)
        printed = captured.read().decode()
    phases = {name: float(re.search(re.escape(name) + r": ([0-9.e+-]+)s", printed).group(1)) for name in PHASES}
    return out, elapsed, phases


def peer(source, layout, font_files):
    start = time.perf_counter()
    pdf = pypdfium2.PdfDocument(source)
    buffers = [(ctypes.c_uint8 * len(data)).from_buffer_copy(data) for data in font_files]
    fonts = [raw.FPDFText_LoadFont(pdf.raw, buffer, len(buffer), raw.FPDF_FONT_TRUETYPE, True) for buffer in buffers]
    assert all(fonts), "PDFium could not load a font"
    height = pdf[0].get_height()
    for page_index, page_boxes in layout.items():
        page = pdf[page_index]
        for text, font_index, (x0, y0, x1, y1) in page_boxes:
            obj = raw.FPDFPageObj_CreateTextObj(pdf.raw, fonts[font_index], 11.0)
            wide = ctypes.create_string_buffer((text + "\0").encode("utf-16-le"))
            raw.FPDFText_SetText(obj, ctypes.cast(wide, ctypes.POINTER(raw.FPDF_WCHAR)))
            raw.FPDFPageObj_SetFillColor(obj, 0, 0, 0, 255)
            raw.FPDFPageObj_Transform(obj, 1, 0, 0, 1, x0, height - y1 + 8)
            raw.FPDFPage_InsertObject(page.raw, obj)
        raw.FPDFPage_GenerateContent(page.raw)
        page.close()
    out = io.BytesIO()
    pdf.save(out)
    for font in fonts:
        raw.FPDFFont_Close(font)
    pdf.close()
    return out.getvalue(), time.perf_counter() - start


def cjk_face(folder):
    """The Simplified Chinese face of the Noto CJK collection as a font file of its own."""
    target = folder / "NotoSansCJKsc-Regular.otf"
    subprocess.run(["/usr/bin/python3", "-c",
                    "import sys; from fontTools.ttLib import TTCollection; "
                    "TTCollection(sys.argv[1]).fonts[int(sys.argv[2])].save(sys.argv[3])",
                    str(CJK_COLLECTION), str(CJK_SC_FACE), str(target)], check=True)
    return target


def run(name, source, layout, font_paths, repeat):
    fonts_dir = tempfile.mkdtemp(prefix="qv_insert_bench_")
    try:
        for path in font_paths:
            shutil.copy(path, fonts_dir)
        font_files = [path.read_bytes() for path in font_paths]
        json_str = tasks_json(layout)
        doc = quorvex_core.Document(source)
        ours(doc, json_str, fonts_dir)  # warm-up: the font scan, the file caches
        peer(source, layout, font_files)
        our_times, peer_times, phases = [], [], []
        for _ in range(repeat):
            our_out, elapsed, printed = ours(doc, json_str, fonts_dir)
            our_times.append(elapsed)
            phases.append(printed)
            peer_out, elapsed = peer(source, layout, font_files)
            peer_times.append(elapsed)
    finally:
        shutil.rmtree(fonts_dir)
    pages = len(layout)
    ours_median, peer_median = statistics.median(our_times), statistics.median(peer_times)
    phase_text = ", ".join(f"{phase.strip()} {statistics.median(p[phase] for p in phases) * 1e3:.1f} ms"
                           for phase in PHASES)
    print(f"{name}: {pages} pages x {BOXES_PER_PAGE} boxes, "
          f"ours median {ours_median * 1e3:.1f} ms ({pages / ours_median:.1f} pages/s), "
          f"PDFium median {peer_median * 1e3:.1f} ms ({pages / peer_median:.1f} pages/s), "
          f"ratio {ours_median / peer_median:.3f}")
    print(f"  pipeline phases (medians): {phase_text}")
    print(f"  output over input: ours {len(our_out) / len(source):.1f} ({len(our_out)} bytes), "
          f"PDFium {len(peer_out) / len(source):.1f} ({len(peer_out)} bytes), input {len(source)} bytes")


def one_line_sizes():
    source = simple_pdf(b"", font=False)
    for name, text, font, target in ONE_LINE:
        with tempfile.TemporaryDirectory() as fonts_dir:
            shutil.copy(font, fonts_dir)
            json_str = json.dumps({"0": [{"text": text, "rect": [36, 36, 576, 66], "size": 11, "color": [0, 0, 0]}]})
            out, _, _ = ours(quorvex_core.Document(source), json_str, fonts_dir)
        added = len(out) - len(source)
        print(f"one {name} line in {font.name}: adds {added} bytes (target under {target}: "
              f"{'met' if added < target else 'MISSED'})")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--pages", type=int, default=100)
    parser.add_argument("--repeat", type=int, default=5)
    args = parser.parse_args()
    source = simple_pdf(b"", font=False, pages=args.pages)
    run("latin", source, boxes(args.pages, latin), [LATIN_FONT], args.repeat)
    with tempfile.TemporaryDirectory() as folder:
        cjk = cjk_face(pathlib.Path(folder))
        run("arabic+cjk", source, boxes(args.pages, arabic_and_cjk), [ARABIC_FONT, cjk], args.repeat)
    one_line_sizes()


if __name__ == "__main__":
    main()
