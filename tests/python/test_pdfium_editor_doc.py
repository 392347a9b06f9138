"""PdfiumEditorDoc: making, loading, combining, emptying, placing images and saving documents."""

import os
import pathlib
import stat
import subprocess
import sys
import textwrap

import numpy
import pypdfium2
import pytest

import quorvex_core
from conftest import BYTES_LIKE, BYTES_LIKE_IDS, CORPUS
from pdfgen import PdfBuilder, simple_pdf

PdfiumEditorDoc = quorvex_core.PdfiumEditorDoc


def sized_pdf(*widths):
    """One page per width, each 100 points high, so that page order can be read back."""
    pdf = PdfBuilder()
    first = 3
    kids = " ".join(f"{first + 2 * i} 0 R" for i in range(len(widths)))
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
    pdf.obj(2, f"<< /Type /Pages /Kids [{kids}] /Count {len(widths)} >>")
    for i, width in enumerate(widths):
        pdf.obj(first + 2 * i, f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {width} 100] /Contents {first + 2 * i + 1} 0 R >>")
        pdf.stream(first + 2 * i + 1, b"0 0 1 rg 10 10 20 20 re f")
    return pdf.build(root=1)


def page_widths(data):
    return [round(page.get_width()) for page in pypdfium2.PdfDocument(data)]


def qpdf_check(path):
    result = subprocess.run(["qpdf", "--check", str(path)], capture_output=True, text=True)
    assert result.returncode == 0, result.stdout + result.stderr


def test_new_document_saves_without_pages(tmp_path):
    data = PdfiumEditorDoc().save()
    assert data.startswith(b"%PDF-")
    (tmp_path / "empty.pdf").write_bytes(data)
    qpdf_check(tmp_path / "empty.pdf")
    pages = subprocess.run(["qpdf", "--show-npages", str(tmp_path / "empty.pdf")], capture_output=True, text=True)
    assert pages.stdout.strip() == "0"


def test_load_from_bytes_and_path(tmp_path):
    data = sized_pdf(200, 300)
    path = tmp_path / "two.pdf"
    path.write_bytes(data)
    for source in (data, str(path)):
        assert page_widths(PdfiumEditorDoc(source).save()) == [200, 300]


@pytest.mark.parametrize("page_range,widths", [
    ("", [510, 520, 530, 200, 300]),
    ("2", [520, 200, 300]),
    ("1,3", [510, 530, 200, 300]),
    ("3-2", None),
    ("9", None),
    ("x", None),
], ids=["all", "one", "list", "backwards", "beyond", "not-a-range"])
def test_import_pages_in_front(page_range, widths):
    target = PdfiumEditorDoc(sized_pdf(200, 300))
    source = PdfiumEditorDoc(sized_pdf(510, 520, 530))
    if widths is None:
        with pytest.raises(RuntimeError, match="^FPDF_ImportPages failed$"):
            target.import_pages(source, page_range)
        widths = [200, 300]
    else:
        assert target.import_pages(source, page_range) is None
    assert page_widths(target.save()) == widths
    assert page_widths(source.save()) == [510, 520, 530]


def test_import_pages_from_itself():
    # PDFium aborts the process when a document imports from itself.
    doc = PdfiumEditorDoc(sized_pdf(200, 300))
    doc.import_pages(doc, "2")
    doc.import_pages(doc, "")
    assert page_widths(doc.save()) == [300, 200, 300, 300, 200, 300]


SELF_IMPORTS = textwrap.dedent("""
    import resource, sys
    import quorvex_core
    doc = quorvex_core.PdfiumEditorDoc(sys.stdin.buffer.read())
    before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    for _ in range(150):
        doc.import_pages(doc, "1")
    saved = doc.save()
    growth = (resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before) * 1024
    sys.stdout.buffer.write(str(growth).encode() + b"\\n" + saved)
""")


def test_many_imports_from_itself_keep_memory_linear():
    """Each import from itself leaves one copy of the document to read from, not one per
    import: memory follows the output, where a copy per import grew with its square."""
    noise = b"".join(b"% " + os.urandom(32).hex().encode() + b"\n" for _ in range(3000))
    data = simple_pdf(b"0 0 1 rg 10 10 20 20 re f\n" + noise, font=False)  # 200 KB
    result = subprocess.run([sys.executable, "-c", SELF_IMPORTS], input=data, capture_output=True, check=True)
    growth, saved = result.stdout.split(b"\n", 1)
    assert len(pypdfium2.PdfDocument(saved)) == 151
    assert int(growth) < 10 * len(saved), (int(growth), len(saved))


def damaged_tree_pdf(kids):
    """A page tree with an entry that is no page: 3 a number, 4 an array, 5 a page, 6 a node
    holding 3 then 5, 7 a leaf of another type, 8 a node without kids, 9 missing."""
    pdf = PdfBuilder()
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
    pdf.obj(2, f"<< /Type /Pages /Kids [{kids}] /Count 1 >>")
    pdf.obj(3, "42")
    pdf.obj(4, "[1 2 3]")
    pdf.obj(5, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 250 100] /Contents 10 0 R >>")
    pdf.obj(6, "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R 5 0 R] /Count 1 >>")
    pdf.obj(7, "<< /Type /Annot /Parent 2 0 R >>")
    pdf.obj(8, "<< /Type /Pages /Parent 2 0 R >>")
    pdf.stream(10, b"0 0 1 rg 10 10 20 20 re f")
    return pdf.build(root=1)


@pytest.mark.parametrize("kids", ["3 0 R 5 0 R", "4 0 R", "6 0 R", "9 0 R 5 0 R", "5 0 R 3 0 R", "5 0 R 42",
                                  "5 0 R 7 0 R", "8 0 R 5 0 R"],
                         ids=["number-first", "array-first", "nested", "missing-first", "number-last", "direct-number",
                              "leaf-of-another-type", "node-without-kids"])
def test_damaged_page_tree_is_not_edited(kids):
    # PDFium crashes inserting pages past a page tree entry that is no dictionary, and
    # regenerating page contents beside a leaf of another type.
    target = PdfiumEditorDoc(damaged_tree_pdf(kids))
    before = len(pypdfium2.PdfDocument(target.save()))
    for source in (PdfiumEditorDoc(sized_pdf(200)), target):
        with pytest.raises(RuntimeError, match="^FPDF_ImportPages failed$"):
            target.import_pages(source, "")
    for index in range(2):
        assert target.clean_contents(index) is None
        with pytest.raises(RuntimeError, match="^Failed to load page$"):
            target.insert_image_rgba(index, 2, 2, RGBA_2X2, (0, 0, 10, 10))
    assert len(pypdfium2.PdfDocument(target.save())) == before


def popup_pdf():
    """A page whose annotation has a popup pointing back to it: imported pages keep
    pointing into their source document."""
    pdf = PdfBuilder()
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
    pdf.obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 250 100] /Contents 4 0 R /Annots [5 0 R] >>")
    pdf.stream(4, b"0 0 1 rg 10 10 20 20 re f")
    pdf.obj(5, "<< /Type /Annot /Subtype /Square /Rect [50 10 90 60] /P 3 0 R /Popup 6 0 R >>")
    pdf.obj(6, "<< /Type /Annot /Subtype /Popup /Rect [100 10 200 60] /Parent 5 0 R >>")
    return pdf.build(root=1)


def import_then_close(target, how):
    if how == "itself":
        target.import_pages(target, "")
        return
    source = PdfiumEditorDoc(popup_pdf())
    target.import_pages(source, "")
    if how == "closed":
        source.close()
    elif how == "each-other":
        source.import_pages(target, "")
        target.import_pages(source, "1")
        source.close()


@pytest.mark.parametrize("how", ["closed", "freed", "itself", "each-other"])
def test_imported_pages_outlive_their_source(how):
    target = PdfiumEditorDoc(popup_pdf())
    import_then_close(target, how)
    for index in range(2):
        target.clean_contents(index)
        target.insert_image_rgba(index, 2, 2, RGBA_2X2, (0, 0, 10, 10))
    pages = pypdfium2.PdfDocument(target.save())
    assert len(pages) >= 2 and all(len(list(page.get_objects())) == 1 for page in list(pages)[:2])


def test_clean_contents():
    doc = PdfiumEditorDoc(simple_pdf(b"BT /F1 24 Tf 72 700 Td (Hello) Tj ET 1 0 0 rg 9 9 90 90 re f",
                                                pages=2))
    assert doc.clean_contents(0) is None
    assert doc.clean_contents(2) is None and doc.clean_contents(-1) is None
    pages = pypdfium2.PdfDocument(doc.save())
    assert len(pages) == 2
    assert len(list(pages[0].get_objects())) == 0 and len(list(pages[1].get_objects())) == 2


RGBA_2X2 = bytes([255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255, 10, 20, 30, 0])


def test_insert_image_rgba():
    doc = PdfiumEditorDoc(sized_pdf(200, 300))
    assert doc.insert_image_rgba(1, 2, 2, RGBA_2X2 + b"extra", (10, 20, 50, 60)) is None
    page = pypdfium2.PdfDocument(doc.save())[1]
    image = [o for o in page.get_objects() if o.type == pypdfium2.raw.FPDF_PAGEOBJ_IMAGE]
    assert len(image) == 1
    assert [round(v) for v in image[0].get_bounds()] == [10, 20, 50, 60]
    bitmap = image[0].get_bitmap(render=True).to_numpy()  # the colours with the soft mask as alpha
    bgra = numpy.frombuffer(RGBA_2X2, numpy.uint8).reshape(2, 2, 4)[:, :, [2, 1, 0, 3]]
    assert numpy.array_equal(bitmap, bgra)


@pytest.mark.parametrize("page,width,height,pixels,message", [
    (0, 2, 2, RGBA_2X2[:15], "RGBA buffer too small"),
    (0, 2, 2, b"", "RGBA buffer too small"),
    (0, 2 ** 31 - 1, 2 ** 31 - 1, RGBA_2X2, "RGBA buffer too small"),
    (0, 0, 2, RGBA_2X2, "Failed to create bitmap"),
    (0, 2, -1, RGBA_2X2, "Failed to create bitmap"),
    (0, 2 ** 30, 2 ** 30, bytes(64), "RGBA buffer too small"),
    (2, 2, 2, RGBA_2X2, "Failed to load page"),
    (-1, 2, 2, RGBA_2X2, "Failed to load page"),
], ids=["one-byte-short", "empty", "huge", "zero-width", "negative-height", "overflowing", "beyond-last",
        "negative-page"])
def test_insert_image_rgba_errors(page, width, height, pixels, message):
    doc = PdfiumEditorDoc(sized_pdf(200, 300))
    with pytest.raises(RuntimeError) as error:
        doc.insert_image_rgba(page, width, height, pixels, (0, 0, 10, 10))
    assert str(error.value) == message
    assert all(len(list(p.get_objects())) == 1 for p in pypdfium2.PdfDocument(doc.save()))


def test_insert_image_rgba_refuses_other_than_bytes():
    doc = PdfiumEditorDoc(sized_pdf(200))
    for pixels in (bytearray(RGBA_2X2), memoryview(RGBA_2X2), "x" * 16):
        with pytest.raises(TypeError):
            doc.insert_image_rgba(0, 2, 2, pixels, (0, 0, 10, 10))


def test_save_to_file_reopens(tmp_path):
    doc = PdfiumEditorDoc(sized_pdf(200, 300))
    doc.insert_image_rgba(0, 2, 2, RGBA_2X2, (10, 20, 50, 60))
    path = tmp_path / "out.pdf"
    path.write_bytes(b"old contents")
    assert doc.save_to_file(str(path)) is None
    assert page_widths(path.read_bytes()) == [200, 300]
    qpdf_check(path)
    assert sorted(p.name for p in tmp_path.iterdir()) == ["out.pdf"]  # no temporary file is left


def test_saved_file_reopens_with_the_reader(tmp_path):
    doc = PdfiumEditorDoc(sized_pdf(200, 300))
    doc.import_pages(PdfiumEditorDoc(sized_pdf(400)), "")
    doc.insert_image_rgba(0, 2, 2, RGBA_2X2, (10, 20, 50, 60))
    doc.save_to_file(str(tmp_path / "out.pdf"))
    for source in (str(tmp_path / "out.pdf"), doc.save()):
        reopened = quorvex_core.Document(source)
        assert reopened.page_count() == 3
        assert [reopened.page_rect(i)[2] for i in range(3)] == [400, 200, 300]


def test_save_to_file_keeps_mode_and_follows_links(tmp_path):
    doc = PdfiumEditorDoc(sized_pdf(200))
    target = tmp_path / "target.pdf"
    target.write_bytes(b"old")
    target.chmod(0o640)
    link = tmp_path / "link.pdf"
    link.symlink_to(target)
    doc.save_to_file(str(link))
    assert link.is_symlink() and page_widths(target.read_bytes()) == [200]
    assert stat.S_IMODE(target.stat().st_mode) == 0o640


@pytest.mark.parametrize("where", ["directory", "missing-folder", "nul-byte", "fifo", "device"])
def test_save_to_file_cannot_open(tmp_path, where):
    doc = PdfiumEditorDoc(sized_pdf(200))
    os.mkfifo(tmp_path / "fifo")
    path = {"directory": str(tmp_path), "missing-folder": str(tmp_path / "missing" / "out.pdf"),
            "nul-byte": str(tmp_path / "out.pdf") + "\0.bak", "fifo": str(tmp_path / "fifo"),
            "device": "/dev/null"}[where]
    # Refused at once: opening a FIFO to write would wait for a reader.
    with pytest.raises(RuntimeError) as error:
        doc.save_to_file(path)
    assert str(error.value) == "Cannot open file for writing"
    assert not (tmp_path / "out.pdf").exists()


def test_fifo_is_refused_without_waiting(tmp_path):
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    with pytest.raises(RuntimeError, match="^FPDF_LoadDocument failed$"):
        PdfiumEditorDoc(str(fifo))


def test_save_to_file_failure_keeps_the_old_file(tmp_path):
    """A file-size limit makes the write fail part way: the error is reported, the old file stays."""
    target = tmp_path / "out.pdf"
    target.write_bytes(b"old contents")
    script = textwrap.dedent(f"""
        import resource, signal, sys
        sys.path[:0] = {sys.path!r}
        import quorvex_core
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        doc = quorvex_core.PdfiumEditorDoc({sized_pdf(200, 300)!r})
        resource.setrlimit(resource.RLIMIT_FSIZE, (100, resource.RLIM_INFINITY))
        try:
            doc.save_to_file({str(target)!r})
        except RuntimeError as error:
            print(error)
    """)
    result = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True)
    assert result.stdout.strip() == "Failed to write file", result.stderr
    assert target.read_bytes() == b"old contents"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["out.pdf"]


@pytest.mark.parametrize("make", BYTES_LIKE, ids=BYTES_LIKE_IDS)
def test_bytes_like_objects_are_pdf_data(tmp_path, make):
    path = tmp_path / "three.pdf"
    path.write_bytes(sized_pdf(100, 200, 300))
    assert page_widths(PdfiumEditorDoc(make(path.read_bytes())).save()) == [100, 200, 300]
    # A path's bytes are data that is no PDF: the file is not opened.
    with pytest.raises(RuntimeError, match="^FPDF_LoadMemDocument64 failed$"):
        PdfiumEditorDoc(make(str(path).encode()))


@pytest.mark.parametrize("source,message", [
    (b"", "FPDF_LoadMemDocument64 failed"),
    (b"not a pdf", "FPDF_LoadMemDocument64 failed"),
    ("missing.pdf", "FPDF_LoadDocument failed"),
    ("present.pdf\0.bak", "FPDF_LoadDocument failed"),
], ids=["empty-bytes", "garbage-bytes", "missing-file", "nul-byte"])
def test_constructor_errors(tmp_path, monkeypatch, source, message):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "present.pdf").write_bytes(sized_pdf(200))
    with pytest.raises(RuntimeError) as error:
        PdfiumEditorDoc(source)
    assert str(error.value) == message


CLOSED_CALLS = [
    ("save", ()), ("save_to_file", ("out.pdf",)), ("clean_contents", (0,)),
    ("insert_image_rgba", (0, 2, 2, RGBA_2X2, (0, 0, 1, 1))),
]


def test_closed_document(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    doc = PdfiumEditorDoc(sized_pdf(200))
    other = PdfiumEditorDoc(sized_pdf(300))
    assert doc.close() is None and doc.close() is None
    for name, args in CLOSED_CALLS:
        with pytest.raises(RuntimeError, match="^Invalid document$"):
            getattr(doc, name)(*args)
    for target, source in ((doc, other), (other, doc)):
        with pytest.raises(RuntimeError, match="^Invalid document$"):
            target.import_pages(source, "")
    assert doc.show_pdf_page(0, other, 0, (0, 0, 1, 1), True) is None
    assert list(tmp_path.iterdir()) == [] and page_widths(other.save()) == [300]


def test_show_pdf_page_changes_nothing():
    doc = PdfiumEditorDoc(sized_pdf(200))
    other = PdfiumEditorDoc(sized_pdf(300))
    before = (doc.save(), other.save())
    assert doc.show_pdf_page(0, other, 0, (0, 0, 100, 100), False) is None
    assert [page_widths(d) for d in (doc.save(), other.save())] == [page_widths(d) for d in before]




@pytest.mark.skipif(not CORPUS.is_dir(), reason="corpus not present")
def test_corpus_pages_survive_import_and_save():
    combined = 0
    for path in sorted(CORPUS.rglob("*.pdf"))[::40]:
        try:
            source = PdfiumEditorDoc(str(path))
        except RuntimeError as error:
            assert str(error) == "FPDF_LoadDocument failed"
            continue
        try:
            count = len(pypdfium2.PdfDocument(source.save()))
        except pypdfium2.PdfiumError:
            continue  # PDFium does not load what it saved without pages
        target = PdfiumEditorDoc()
        target.import_pages(source, "")
        assert len(pypdfium2.PdfDocument(target.save())) == count
        combined += 1
    assert combined > 0
