"""Loading PDFium: the module imports without libpdfium.so beside it, and every PDFium
method then says why it cannot work."""

import os
import shutil
import subprocess
import sys
import textwrap
import threading

import quorvex_core
from pdfgen import simple_pdf

SCRIPT = textwrap.dedent("""
    import quorvex_core
    document = quorvex_core.Document(b"%PDF-1.7")
    calls = [quorvex_core.PdfiumEditorDoc, lambda: quorvex_core.PdfiumEditorDoc(b"%PDF-1.7"),
             lambda: quorvex_core.PdfiumEditorDoc("some.pdf"), document.render_page, document.get_drawings]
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
    assert len(lines) == 5, result.stdout + result.stderr
    for line in lines:
        message = line.removeprefix("render_page_to_bytes failed: ")
        assert message.startswith("PDFium library not available: ") and "libpdfium.so" in message, line


def test_threads_take_turns_in_pdfium():
    """PDFium is not thread-safe: every service keeps the interpreter lock while it runs."""
    data = simple_pdf(b"1 0 0 rg 10 10 50 50 re f 0 0 1 RG 5 5 m 90 90 l S", font=False, pages=3)
    document = quorvex_core.Document(data)
    errors = []

    def work():
        try:
            for index in range(3):
                editor = quorvex_core.PdfiumEditorDoc(data)
                editor.import_pages(quorvex_core.PdfiumEditorDoc(data), str(index + 1))
                editor.clean_contents(index)
                assert len(editor.save()) > 0
                assert document.render_page(index, 0.5)["width"] == 306
                assert len(document.get_drawings(index)) == 2
        except Exception as error:  # noqa: BLE001 - carried to the main thread
            errors.append(error)

    threads = [threading.Thread(target=work) for _ in range(6)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert errors == []
