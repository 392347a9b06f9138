"""Interpreter exit while daemon threads are inside the methods that release the interpreter
lock: the process ends normally."""

import pathlib
import subprocess
import sys

from pdfgen import text_pages

# One daemon thread per method, each calling it again and again; the main thread ends soon
# after every thread has finished one call, so that at exit some threads are inside the
# engine and others wait to take the lock back.
SCRIPT = """
import random, sys, threading, time
import quorvex_core

data = open(sys.argv[1], "rb").read()

def fresh():
    # A new document reads its fonts anew, copying a large built-in map of the process.
    return quorvex_core.Document(data)

rects = '{"0": [{"rect": [10, 10, 50, 50], "color": [255, 0, 0]}]}'
text = '{"1": [{"text": "added", "rect": [10, 10, 200, 50], "size": 12, "color": [0, 0, 0]}]}'
calls = [
    lambda: fresh().get_text_plain(0), lambda: fresh().get_dict(1), lambda: fresh().get_rawdict(2),
    lambda: fresh().get_blocks(3), lambda: fresh().get_json(0, True), lambda: fresh().get_all_text(),
    lambda: fresh().get_all_dicts_json(), lambda: fresh().redact_pages_bytes({0: [(0, 0, 300, 300)]}),
    lambda: fresh().redact_pages(sys.argv[2], {1: [(0, 0, 300, 300)]}),
    lambda: fresh().insert_rects_to_pages_json(rects), lambda: fresh().insert_text_to_pages_json(text, sys.argv[3]),
    lambda: fresh().insert_text_to_pages_fit_spacing_json(text, sys.argv[3]),
]
started = threading.Barrier(len(calls) + 1)

def repeat(call):
    call()
    started.wait()
    while True:
        call()

for call in calls:
    threading.Thread(target=repeat, args=(call,), daemon=True).start()
started.wait()
time.sleep(random.uniform(0, 0.02))
"""

RUNS = 100
# A CFF font, of which only the characters drawn are embedded: insertion stays quick.
FONT = pathlib.Path("/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf")


def test_exit_with_daemon_threads_inside_the_engine(tmp_path):
    # Pages that take a while: 80 lines of Japanese text, which no map of the file's own
    # turns into Unicode.
    lines = b" 0 -9 Td ".join(b"<%04x0022002300240025> Tj" % (n + 0x21) for n in range(80))
    cid_font = ("<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Ryumin-Light /DW 1000 "
                "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 6 >> >>")
    pdf = text_pages([b"BT /F2 8 Tf 20 780 Td " + lines + b" ET"] * 4, fonts="/F2 4 0 R", objects={
        4: "<< /Type /Font /Subtype /Type0 /BaseFont /Ryumin-Light /Encoding /Identity-H /DescendantFonts [5 0 R] >>",
        5: cid_font})
    path = tmp_path / "slow.pdf"
    path.write_bytes(pdf.build())
    fonts = tmp_path / "fonts"
    fonts.mkdir()
    (fonts / FONT.name).symlink_to(FONT)
    failures = []
    for _ in range(RUNS):
        run = subprocess.run([sys.executable, "-c", SCRIPT, str(path), str(tmp_path / "redacted.pdf"), str(fonts)],
                             capture_output=True, text=True, timeout=60)
        if run.returncode != 0:
            failures.append((run.returncode, run.stderr[-300:]))
    assert failures == []


# A child of fork has only the thread that forked; the engine work of the parent's other
# threads must not keep the child's exit waiting.
FORK_SCRIPT = """
import os, sys, threading
import quorvex_core

doc = quorvex_core.Document(open(sys.argv[1], "rb").read())
started = threading.Barrier(2)

def repeat():
    doc.get_all_text()
    started.wait()
    while True:
        doc.get_all_text()

threading.Thread(target=repeat, daemon=True).start()
started.wait()
for _ in range(20):
    child = os.fork()
    if child == 0:
        sys.exit(0)  # through the interpreter's finalisation
    assert os.waitpid(child, 0)[1] == 0
"""


def test_exit_of_a_child_forked_while_a_thread_is_inside_the_engine(tmp_path):
    path = tmp_path / "pages.pdf"
    path.write_bytes(text_pages([b"BT /F1 8 Tf 20 780 Td (page) Tj ET"] * 8).build())
    run = subprocess.run([sys.executable, "-c", FORK_SCRIPT, str(path)], capture_output=True, text=True, timeout=60)
    assert (run.returncode, run.stderr) == (0, "")
