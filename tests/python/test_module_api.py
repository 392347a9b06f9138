"""The module's face: registration, signatures, argument conversion, import refusal."""

import json
import os
import pathlib
import re
import subprocess
import sys

import numpy
import pytest

import quorvex_core

Document = quorvex_core.Document
PdfiumEditorDoc = quorvex_core.PdfiumEditorDoc


def test_module_attributes_in_registration_order():
    assert quorvex_core.__doc__ == "Quorvex Python bridge (Pybind11)"
    public = [name for name in vars(quorvex_core) if not name.startswith("__")]
    assert public == ["measure_text_width", "Document", "PdfiumEditorDoc"]


# (method, [(argument, default text or None)]): names and defaults as Python sees them.
DOCUMENT_METHODS = [
    ("page_count", []),
    ("is_encrypted", []),
    ("clear_page_cache", []),
    ("page_rect", [("page_index", "0")]),
    ("get_text_plain", [("page_index", "0"), ("sort", "False")]),
    ("get_dict", [("page_index", "0"), ("sort", "False")]),
    ("get_rawdict", [("page_index", "0"), ("sort", "False")]),
    ("get_blocks", [("page_index", "0"), ("sort", "False")]),
    ("extract_text", [("page_index", "0")]),
    ("get_all_text", []),
    ("get_json", [("page_index", "0"), ("include_chars", "False"), ("sort", "False")]),
    ("get_all_dicts_json", [("include_chars", "False"), ("sort", "False")]),
    ("get_drawings", [("page_index", "0")]),
    ("redact_pages_bytes", [("page_rects_map", None), ("min_overlap_ratio", "0.0")]),
    ("redact_pages", [("output_pdf", None), ("page_rects_map", None), ("min_overlap_ratio", "0.0")]),
    ("redact_rects", [("output_pdf", None), ("page_index", None), ("rects", None), ("min_overlap_ratio", "0.0")]),
    ("insert_text_to_pages_json", [("json_str", None), ("fonts_dir", "''")]),
    ("insert_text_to_pages_fit_spacing_json", [("json_str", None), ("fonts_dir", "''")]),
    ("insert_rects_to_pages_json", [("json_str", None)]),
    ("get_page_font_basenames", [("page_index", "0")]),
    ("render_page", [("page_index", "0"), ("scale", "1.0"), ("clip", "None")]),
]

EDITOR_METHODS = [("close", 0), ("import_pages", 2), ("save", 0), ("save_to_file", 1), ("clean_contents", 1),
                  ("insert_image_rgba", 5), ("show_pdf_page", 5)]


def signature_args(function, name):
    line = function.__doc__.splitlines()[0]
    match = re.fullmatch(rf"{name}\((.*)\) -> .*", line)
    assert match, line
    args, depth, start = [], 0, 0
    text = match.group(1)
    for i, ch in enumerate(text):
        depth += ch == "["
        depth -= ch == "]"
        if ch == "," and depth == 0:
            args.append(text[start:i].strip())
            start = i + 1
    return args + [text[start:].strip()]


@pytest.mark.parametrize("name,expected", DOCUMENT_METHODS, ids=[m[0] for m in DOCUMENT_METHODS])
def test_document_method_signature(name, expected):
    args = signature_args(getattr(Document, name), name)
    assert args[0].startswith("self: quorvex_core.Document")
    assert len(args) - 1 == len(expected)
    for text, (arg, default) in zip(args[1:], expected):
        assert text.startswith(arg + ":"), text
        assert (text.rsplit(" = ", 1)[1] if " = " in text else None) == default, text


def test_document_class_order_of_methods():
    names = [n for n in vars(Document) if not n.startswith("_")]
    assert names == [m[0] for m in DOCUMENT_METHODS]
    assert [n for n in vars(PdfiumEditorDoc) if not n.startswith("_")] == [m[0] for m in EDITOR_METHODS]


@pytest.mark.parametrize("name,count", EDITOR_METHODS, ids=[m[0] for m in EDITOR_METHODS])
def test_editor_methods_take_numbered_positional_arguments(name, count):
    args = signature_args(getattr(PdfiumEditorDoc, name), name)
    assert [a.split(":")[0] for a in args] == ["self"] + [f"arg{i}" for i in range(count)]


def test_constructor_overloads_bytes_like_first():
    lines = Document.__init__.__doc__.splitlines()
    overloads = [line for line in lines if line[:1].isdigit()]
    assert "Buffer" in overloads[0] and "str" in overloads[1]
    assert len([line for line in PdfiumEditorDoc.__init__.__doc__.splitlines() if line[:1].isdigit()]) == 3


def test_docstrings():
    assert "Measure the horizontal pixel width of a text string using HarfBuzz and FreeType." in (
        quorvex_core.measure_text_width.__doc__)
    assert "Clear document cache to release memory after processing a page." in Document.clear_page_cache.__doc__
    assert Document.__doc__ is None and PdfiumEditorDoc.__doc__ is None


# Conversions ---------------------------------------------------------------


def test_constructor_dispatch(tmp_path):
    missing = str(tmp_path / "missing.pdf")
    assert Document(bytearray(missing.encode())).page_count() == 0  # a bytearray is data, never a path
    with pytest.raises(RuntimeError, match="Cannot open PDF file or xref not found|Document\\(path\\)"):
        Document(missing)
    Document(b"not a pdf at all")  # bytes always open, maybe with no pages
    for bad in (pathlib.Path(missing), None, 3):
        with pytest.raises(TypeError):
            Document(bad)
    with pytest.raises(TypeError):
        Document()


def test_measure_text_width_conversions():
    quorvex_core.measure_text_width("abc", "missing.ttf", 12, numpy.bool_(True))
    quorvex_core.measure_text_width("abc", "missing.ttf", 12.5, is_italic=numpy.True_)
    for bad in ({"font_size": "12"}, {"is_bold": "yes"}, {"is_bold": [1]}):
        args = {"text": "a", "font_path": "f.ttf", "font_size": 12} | bad
        with pytest.raises(TypeError):
            quorvex_core.measure_text_width(**args)


def rects_generator():
    return ((float(i), 0, 10, 10) for i in range(2))


@pytest.mark.parametrize("call,ok", [
    (lambda d: d.page_rect(1.0), False),
    (lambda d: d.page_rect(2 ** 31), False),
    (lambda d: d.page_rect(-2 ** 31 - 1), False),
    (lambda d: d.page_rect("0"), False),
    (lambda d: d.page_rect(True), True),
    (lambda d: d.page_rect(numpy.int32(1)), True),
    (lambda d: d.page_rect(page_index=0), True),
    (lambda d: d.get_dict(0, None), True),
    (lambda d: d.get_dict(0, "yes"), False),
    (lambda d: d.redact_rects("out.pdf", 0, [(1, 2, 3)]), False),
    (lambda d: d.redact_rects("out.pdf", 0, [(1, 2, 3, 4, 5)]), False),
    (lambda d: d.redact_rects("out.pdf", 0, "abcd"), False),
    (lambda d: d.redact_rects("out.pdf", 0, [(1, 2, 3, 4)]), True),
    (lambda d: d.redact_rects("out.pdf", 0, rects_generator()), True),
    (lambda d: d.redact_rects("out.pdf", 0, [rects_generator().__next__(), [0, 0, 1, 1]]), True),
    (lambda d: d.redact_pages_bytes({0: [(0, 0, 1, 1)]}, "0.5"), False),
    (lambda d: d.redact_pages_bytes({0: [(0, 0, 1, 1)]}, 0.5), True),
    (lambda d: d.redact_pages_bytes({"0": [(0, 0, 1, 1)]}), False),
    (lambda d: d.render_page(0, 1, None), True),
], ids=["float-index", "2**31", "below-int32", "str-index", "True-index", "numpy-int", "keyword", "sort-None",
        "sort-str", "rect-of-3", "rect-of-5", "rects-str", "rect-tuple", "rect-generator", "rect-list-mix",
        "ratio-str", "ratio-float", "map-str-key", "clip-None"])
def test_document_conversions(doc, tmp_path, monkeypatch, call, ok):
    monkeypatch.chdir(tmp_path)
    if ok:
        call(doc)
    else:
        with pytest.raises(TypeError):
            call(doc)


# Every path the module opens, given something that is no regular file, in a fresh interpreter:
# an open that waited for a FIFO's writer would hang it, and the timeout reports that.
NOT_REGULAR_FILES = r"""
import json, sys
import quorvex_core
results = []
for path in sys.argv[1:]:
    row = [quorvex_core.measure_text_width("Hello", path, 12.0)]
    for make in (quorvex_core.Document, quorvex_core.PdfiumEditorDoc):
        try:
            make(path)
            row.append("opened")
        except RuntimeError as error:
            row.append(str(error))
    results.append(row)
print(json.dumps(results))
"""


def test_paths_that_are_no_regular_files(tmp_path):
    fifo = tmp_path / "font.ttf"
    os.mkfifo(fifo)
    (tmp_path / "link.ttf").symlink_to(fifo)
    paths = [str(fifo), str(tmp_path / "link.ttf"), str(tmp_path), "/dev/null", "/dev/zero"]
    out = subprocess.run([sys.executable, "-c", NOT_REGULAR_FILES, *paths], capture_output=True, text=True,
                         timeout=60, check=True).stdout
    assert json.loads(out) == [[0.0, "Cannot open PDF file or xref not found", "FPDF_LoadDocument failed"]] * len(paths)


def test_page_rect_true_means_page_one(doc):
    assert doc.page_rect(True) == doc.page_rect(1)


def test_editor_refuses_keywords_and_none(editor):
    with pytest.raises(TypeError):
        editor.clean_contents(arg0=0)
    with pytest.raises(TypeError):
        editor.import_pages(None, "")


def test_method_on_instance_without_native_object():
    with pytest.raises(TypeError):
        Document.__new__(Document).page_count()
    with pytest.raises(TypeError):
        PdfiumEditorDoc.__new__(PdfiumEditorDoc).close()


# Import refusal ------------------------------------------------------------


def other_interpreter():
    try:
        root = subprocess.run(["pyenv", "root"], capture_output=True, text=True, check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return None
    for candidate in sorted(pathlib.Path(root, "versions").glob("3.1[2-9]*/bin/python3")):
        return candidate
    return None


def test_other_interpreter_refuses_import():
    python = other_interpreter()
    if python is None:
        pytest.skip("no interpreter other than 3.11 on this machine")
    script = (
        "import importlib.machinery, importlib.util, sys\n"
        f"loader = importlib.machinery.ExtensionFileLoader('quorvex_core', {quorvex_core.__file__!r})\n"
        "spec = importlib.util.spec_from_loader('quorvex_core', loader)\n"
        "try:\n"
        "    importlib.util.module_from_spec(spec)\n"
        "except ImportError as e:\n"
        "    print(e)\n"
        "print(sys.version)\n")
    out = subprocess.run([str(python), "-c", script], capture_output=True, text=True).stdout.splitlines()
    assert out[0] == ("Python version mismatch: module was compiled for Python 3.11, but the interpreter "
                      f"version is incompatible: {out[1]}.")
