"""Loading PDFium: the module imports without libpdfium.so beside it, and every PDFium
method then says why it cannot work."""

import os
import shutil
import subprocess
import sys
import textwrap

import quorvex_core

SCRIPT = textwrap.dedent("""
    import quorvex_core
    calls = [quorvex_core.PdfiumEditorDoc, lambda: quorvex_core.PdfiumEditorDoc(b"%PDF-1.7"),
             lambda: quorvex_core.PdfiumEditorDoc("some.pdf")]
    try:
        document = quorvex_core.Document(b"%PDF-1.7")
        calls += [document.render_page, document.get_drawings]
    except RuntimeError as error:
        assert "is not available yet" in str(error)
    for call in calls:
        try:
            call()
            print("no error")
        except RuntimeError as error:
            print(error)
""")


def test_module_without_pdfium_library(tmp_path):
    shutil.copy(quorvex_core.__file__, tmp_path)
    env = dict(os.environ, PYTHONPATH=str(tmp_path))
    result = subprocess.run([sys.executable, "-c", SCRIPT], capture_output=True, text=True, env=env, cwd=tmp_path)
    lines = result.stdout.splitlines()
    assert len(lines) in (3, 5), result.stdout + result.stderr
    for line in lines:
        message = line.removeprefix("render_page_to_bytes failed: ")
        assert message.startswith("PDFium library not available: ") and "libpdfium.so" in message, line
