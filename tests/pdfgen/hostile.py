"""Files made to hurt a reader: each repeats one structure `count` times, so that a reader
whose work grows faster than the file shows it when the count doubles.

Run as a script to write every fixture at two sizes into a folder:
    python tests/pdfgen/hostile.py OUT_DIR
"""

from __future__ import annotations

import pathlib
import sys
import zlib

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2]))
from tests.pdfgen import PdfBuilder  # noqa: E402

HEADER = b"%PDF-1.7\n"
CATALOG = b"<< /Type /Catalog /Pages 2 0 R >>"


def _objects(first_offset: int, bodies: list[bytes]) -> tuple[bytes, list[int]]:
    """Objects 1, 2, ... with the given bodies, and the offset of each."""
    out, offsets = bytearray(), []
    for num, body in enumerate(bodies, start=1):
        offsets.append(first_offset + len(out))
        out += b"%d 0 obj\n" % num + body + b"\nendobj\n"
    return bytes(out), offsets


def overrunning_sections(count: int) -> bytes:
    """`count` classic sections chained by /Prev, newest last in the file, whose trailers
    stand together after the last table (newest first). Each section announces enough
    entries to read, as entries, every table after its own and the trailers of the newer
    sections, and so reaches its own trailer. Read as written, section k reads the lines
    of every newer one: the entry lines read grow with the square of `count`. Only the
    oldest section lists the page (the newer ones mark it free), so the page is found only
    when every section finds its own trailer."""
    body, offsets = _objects(len(HEADER), [
        CATALOG,
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] >>",
    ])
    out = bytearray(HEADER + body)
    # Lines each section adds: "xref", the subsection header and the entries; and a trailer.
    table_lines, trailer_lines = 2 + len(offsets), 1
    sections = []
    for k in range(count):
        sections.append(len(out))
        newer = count - 1 - k
        announced = len(offsets) + newer * (table_lines + trailer_lines)
        kinds = b"nnn" if k == 0 else b"nnf"
        entries = b"".join(b"%010d 00000 %c \n" % (offset, kind) for offset, kind in zip(offsets, kinds))
        out += b"xref\n1 %010d\n" % announced + entries
    for k in reversed(range(count)):
        prev = b" /Prev %010d" % sections[k - 1] if k else b""
        out += b"trailer << /Size %d /Root 1 0 R%s >>\n" % (len(offsets) + 1, prev)
    out += b"startxref\n%d\n%%%%EOF\n" % sections[-1]
    return bytes(out)


def shared_kids(count: int) -> bytes:
    """`count` page-tree nodes, each written << /Kids 4 0 R >>, where object 4 is one array
    listing every node and then the one page: each node's /Kids is the whole array."""
    first_node = 5
    nodes = b" ".join(b"%d 0 R" % (first_node + i) for i in range(count))
    bodies = [
        CATALOG,
        b"<< /Type /Pages /Kids 4 0 R /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] >>",
        b"[" + nodes + b" 3 0 R]",
    ] + [b"<< /Kids 4 0 R >>"] * count
    body, offsets = _objects(len(HEADER), bodies)
    return HEADER + body + _xref_table(len(HEADER) + len(body), offsets)


def index_amplification(count: int) -> bytes:
    """A compressed cross-reference stream listing `count` objects, every one at offset 0,
    and no catalog: each number finds the text-like stream that stands first in the file,
    so each is an index entry and a fallback page."""
    content = b"BT /F1 12 Tf (Hi) Tj ET"
    text_stream = b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream"
    body, _ = _objects(len(HEADER), [text_stream])
    out = bytearray(HEADER + body)
    xref_at = len(out)
    # /W [0 0 1]: no type field (type 1), no offset field (offset 0), one generation byte.
    data = zlib.compress(bytes(count), 9)
    out += (b"2 0 obj\n<< /Type /XRef /W [0 0 1] /Index [1 %d] /Size %d /Filter /FlateDecode /Length %d >>\n"
            b"stream\n" % (count, count + 1, len(data)) + data + b"\nendstream\nendobj\n")
    out += b"startxref\n%d\n%%%%EOF\n" % xref_at
    return bytes(out)


def deep_parents(count: int) -> bytes:
    """A chain of `count` page-tree nodes, each holding the next node and one page, and no
    boxes anywhere: the page under node k finds its boxes missing only at the root, k nodes
    up, so the pages' /Parent chains together are about `count` squared nodes long."""
    first_node, first_page = 3, 3 + count
    bodies = [CATALOG, b"<< /Type /Pages /Kids [%d 0 R] >>" % first_node]
    for k in range(count):
        parent = first_node + k - 1 if k else 2
        kids = (b"%d 0 R " % (first_node + k + 1) if k + 1 < count else b"") + b"%d 0 R" % (first_page + k)
        bodies.append(b"<< /Type /Pages /Parent %d 0 R /Kids [%s] >>" % (parent, kids))
    bodies += [b"<< /Type /Page /Parent %d 0 R >>" % (first_node + k) for k in range(count)]
    body, offsets = _objects(len(HEADER), bodies)
    return HEADER + body + _xref_table(len(HEADER) + len(body), offsets)


def members_listed_elsewhere(count: int) -> bytes:
    """An object stream whose header names `count` members, and a cross-reference stream that
    places `count` other numbers in it, each at a position where the header names another.
    The page tree lists those numbers before its one page: each is looked for in a header
    that does not name it, so a lookup that walks the header walks `count` entries `count`
    times."""
    first_kid, first_member = 6, 6 + count
    kids = b" ".join(b"%d 0 R" % (first_kid + i) for i in range(count))
    header = b" ".join(b"%d %d" % (first_member + i, 2 * i) for i in range(count)) + b" "
    members = b"0 " * count
    bodies = [
        CATALOG,
        b"<< /Type /Pages /Kids [" + kids + b" 3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] >>",
        b"<< /Type /ObjStm /N %d /First %d /Length %d >>\nstream\n" % (count, len(header), len(header + members)) +
        header + members + b"\nendstream",
    ]
    body, offsets = _objects(len(HEADER), bodies)
    xref_at = len(HEADER) + len(body)
    # /W [1 4 2]: type, offset or object stream, generation or position in the stream.
    rows = [bytes([1]) + offset.to_bytes(4, "big") + bytes(2) for offset in offsets + [xref_at]]
    rows += [bytes([2]) + (4).to_bytes(4, "big") + i.to_bytes(2, "big") for i in range(count)]
    index = b"".join(rows)
    xref = (b"5 0 obj\n<< /Type /XRef /W [1 4 2] /Index [1 %d] /Size %d /Root 1 0 R /Length %d >>\nstream\n"
            % (len(rows), len(rows) + 1, len(index)) + index + b"\nendstream\nendobj\n")
    return HEADER + body + xref + b"startxref\n%d\n%%%%EOF\n" % xref_at


# Content streams that repeat one structure: the page's text outputs and its redaction must
# cost in proportion to the file.

HELVETICA = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"


def _content_page(content: bytes, *, fonts: str = "/F1 5 0 R", xobjects: str = "",
                  objects: dict | None = None, compress_objects: list[int] | None = None) -> bytes:
    """One page (object 3) showing `content`, Flate-compressed, with Helvetica as object 5;
    `objects` adds objects (text, or stream data and dictionary text), `compress_objects`
    puts those into an object stream."""
    pdf = PdfBuilder(xref="stream" if compress_objects else "table")
    pdf.obj(1, CATALOG)
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
    pdf.obj(3, f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << {fonts} >> "
               f"{xobjects} >> /Contents 4 0 R >>")
    pdf.stream(4, content, compress=True)
    pdf.obj(5, HELVETICA)
    for num, text in (objects or {}).items():
        if isinstance(text, tuple):
            pdf.stream(num, text[0], text[1], compress=True)
        else:
            pdf.obj(num, text)
    if compress_objects:
        pdf.compress(*compress_objects)
    return pdf.build(root=1)


def nested_marked_content(count: int) -> bytes:
    """`count` marked-content sequences, each opened inside the one before, around `count`
    shown strings: a reader that walks the open sequences for every string or every opening
    works with the square of `count`."""
    return _content_page(b"BT /F1 12 Tf 72 700 Td " + b"/P BMC " * count + b"(a) Tj " * count +
                         b"EMC " * count + b"ET")


def nested_property_lists(count: int) -> bytes:
    """As nested_marked_content, each sequence opened by BDC with a property list and showing
    its string at one place, where a redaction zone may lie."""
    return _content_page(b"BT /F1 12 Tf 72 700 Td " + b"/P << /MCID 0 >> BDC (a) Tj 0 0 Td " * count +
                         b"EMC " * count + b"ET")


def long_actual_text(count: int) -> bytes:
    """One /ActualText of `count` code points over `count` shown strings of one glyph, all at
    one place on the page: a reader that takes the used code points off the front of a list
    moves the rest each time."""
    actual = b"<FEFF" + b"0062" * count + b">"
    return _content_page(b"/Span << /ActualText " + actual + b" >> BDC BT /F1 12 Tf 72 700 Td " +
                         b"(a) Tj 0 0 Td " * count + b"ET EMC")


def long_tounicode(count: int) -> bytes:
    """A font whose code 41 maps to 1,000 code points through its ToUnicode map, shown `count`
    times in one string: the page's character cap is reached after about a thousand."""
    cmap = (b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Long def "
            b"1 begincodespacerange <00> <FF> endcodespacerange 1 beginbfchar <41> <" + b"0061" * 1000 +
            b"> endbfchar endcmap CMapName currentdict /CMap defineresource pop end end")
    return _content_page(b"BT /F2 12 Tf 72 700 Td (" + b"A" * count + b") Tj ET", fonts="/F1 5 0 R /F2 6 0 R",
                         objects={6: "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 7 0 R >>",
                                  7: (cmap, "")})


def doubling_forms(depth: int) -> bytes:
    """`depth` forms, each drawing the next twice, the last showing a line: the page would
    run 2^depth forms."""
    objects = {}
    for k in range(depth):
        num = 6 + k
        resources = "/Font << /F1 5 0 R >>" + (f" /XObject << /X {num + 1} 0 R >>" if k + 1 < depth else "")
        content = b"/X Do /X Do" if k + 1 < depth else b"BT /F1 12 Tf 72 700 Td (Hello world) Tj ET"
        objects[num] = (content, f"/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << {resources} >>")
    return _content_page(b"/X Do", xobjects="/XObject << /X 6 0 R >>", objects=objects)


def forms_drawing_themselves(count: int, times: int = 2) -> bytes:
    """A loop of `count` forms (/X0 to /X{count-1}), each drawing the next `times` times and
    the last the first, each showing a line of text; the page draws /X0. One form draws
    itself."""
    objects = {}
    for k in range(count):
        nxt = (k + 1) % count
        resources = f"/Font << /F1 5 0 R >> /XObject << /X{nxt} {6 + nxt} 0 R >>"
        content = b"BT /F1 12 Tf 72 700 Td (Hello world) Tj ET 0.5 0 0 0.5 0 0 cm" + b" /X%d Do" % nxt * times
        objects[6 + k] = (content, f"/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << {resources} >>")
    return _content_page(b"/X0 Do", xobjects="/XObject << /X0 6 0 R >>", objects=objects)


# How a level of a drawing chain draws the next one, and what that one is.
_DRAWS = {
    "form": (b"/S%d Do ", "/Type /XObject /Subtype /Form /BBox [0 0 10 10]"),
    "pattern": (b"/Pattern cs /S%d scn 0 0 10 10 re f ",
                "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] /XStep 5 /YStep 5"),
    "mask": (b"q /G%d gs 0 0 10 10 re f Q ",
             "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Group << /S /Transparency >>"),
    "glyph": (b"BT /T%d 1 Tf (a) Tj ET ", ""),
}


def drawing_chain(kinds: list[str], times: int = 2, segments: int = 1) -> bytes:
    """A chain of streams without a loop: the page draws stream 0 once, stream k draws
    stream k + 1 `times` times, each in the way its kind is drawn (a form, a tiling pattern
    filling a square, a soft mask under a square, a Type 3 glyph), and the last strokes
    `segments` line segments, each a path of its own. Every stream has the same resources, which name them
    all in every role."""
    count = len(kinds)
    first = 10
    names = {"XObject": "", "Pattern": "", "ExtGState": "", "Font": ""}
    objects = {}
    for k, kind in enumerate(kinds):
        num = first + k
        names["XObject"] += f"/S{k} {num} 0 R "
        names["Pattern"] += f"/S{k} {num} 0 R "
        names["ExtGState"] += f"/G{k} << /SMask << /S /Luminosity /G {num} 0 R >> >> "
        names["Font"] += f"/T{k} {first + count + k} 0 R "
        objects[first + count + k] = (
            "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 10 10] /FontMatrix [1 0 0 1 0 0] "
            f"/CharProcs << /a {num} 0 R >> /Encoding << /Differences [97 /a] >> /FirstChar 97 "
            "/LastChar 97 /Widths [10] /Resources 5 0 R >>")
        if k + 1 < count:
            content = _DRAWS[kinds[k + 1]][0] % (k + 1) * times
        else:
            content = b"".join(b"%d 0 m %d 9 l S " % (i % 10, (i * 7) % 10) for i in range(segments))
        prefix = b"10 0 d0 " if kind == "glyph" else b""
        objects[num] = (prefix + content, _DRAWS[kind][1] + " /Resources 5 0 R")
    resources = "<< " + " ".join(f"/{key} << {value}>>" for key, value in names.items()) + " >>"
    pdf = PdfBuilder()
    pdf.obj(1, CATALOG)
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
    pdf.obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources 5 0 R /Contents 4 0 R >>")
    pdf.stream(4, _DRAWS[kinds[0]][0] % 0, compress=True)
    pdf.obj(5, resources)
    for num, value in objects.items():
        if isinstance(value, tuple):
            pdf.stream(num, value[0], value[1], compress=True)
        else:
            pdf.obj(num, value)
    return pdf.build(root=1)


def shadings(count: int) -> bytes:
    """A page painting a small shading `count` times, each in a clip of its own: PDFium's
    renderer takes a step for each."""
    pdf = PdfBuilder()
    pdf.obj(1, CATALOG)
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
    pdf.obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Shading << /Sh0 5 0 R >> >> "
               "/Contents 4 0 R >>")
    pdf.stream(4, b"q 0 0 1 1 re W n /Sh0 sh Q\n" * count, compress=True)
    pdf.obj(5, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function << /FunctionType 2 "
               "/Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>")
    return pdf.build(root=1)


def unused_fonts(count: int) -> bytes:
    """A page whose resources list `count` fonts, compressed in an object stream, and show
    one of them."""
    fonts = " ".join(f"/F{i} {6 + i} 0 R" for i in range(count))
    objects = {6 + i: "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"
               for i in range(count)}
    return _content_page(b"BT /F1 12 Tf 72 700 Td (Hello) Tj ET", fonts=fonts, objects=objects,
                         compress_objects=list(objects))


def _shown_fonts(count: int, font) -> bytes:
    """A page whose resources list `count` font dictionaries `font(i)`, compressed in an object
    stream, and show each once."""
    fonts = " ".join(f"/F{i} {6 + i} 0 R" for i in range(count))
    objects = {6 + i: font(i) for i in range(count)}
    shows = b"".join(b"/F%d 12 Tf (a) Tj " % i for i in range(count))
    return _content_page(b"BT 72 700 Td " + shows + b"ET", fonts=fonts, objects=objects,
                         compress_objects=list(objects))


def shown_standard_fonts(count: int) -> bytes:
    """`count` shown fonts that all name Helvetica alike without embedding it."""
    return _shown_fonts(count, lambda i: "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
                                         "/Encoding /WinAnsiEncoding >>")


def shown_fonts_with_widths(count: int) -> bytes:
    """`count` shown fonts that name Helvetica, each with widths of its own."""
    return _shown_fonts(count, lambda i: "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
                                         f"/FirstChar 97 /LastChar 97 /Widths [{500 + i % 100}] >>")


def inflating_content(count: int) -> bytes:
    """A page whose content, `count` saved and restored states and a line, inflates to a
    thousand times its bytes in the file: the page's content budget grows with what its
    stream inflates to, and its cost with it."""
    return _content_page(b"q Q " * count + b"BT /F1 12 Tf 72 700 Td (Hello) Tj ET")


def _xref_table(at: int, offsets: list[int]) -> bytes:
    lines = b"".join(b"%010d 00000 n \n" % offset for offset in offsets)
    return (b"xref\n0 %d\n0000000000 65535 f \n" % (len(offsets) + 1) + lines +
            b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(offsets) + 1, at))


# name -> (writer, the smaller count); each fixture is also written at twice that count.
FIXTURES = {
    "overrunning_sections": (overrunning_sections, 1000),
    "shared_kids": (shared_kids, 2000),
    "index_amplification": (index_amplification, 1 << 20),
    "deep_parents": (deep_parents, 2000),
    "members_listed_elsewhere": (members_listed_elsewhere, 2000),
    "nested_marked_content": (nested_marked_content, 100000),
    "nested_property_lists": (nested_property_lists, 100000),
    "long_actual_text": (long_actual_text, 200000),
    "long_tounicode": (long_tounicode, 20000),
    "doubling_forms": (doubling_forms, 12),
    "unused_fonts": (unused_fonts, 5000),
    "shown_standard_fonts": (shown_standard_fonts, 5000),
    "shown_fonts_with_widths": (shown_fonts_with_widths, 2000),
    "inflating_content": (inflating_content, 1 << 20),
}


def write_all(folder: pathlib.Path) -> None:
    folder.mkdir(parents=True, exist_ok=True)
    for name, (writer, count) in FIXTURES.items():
        for scale in (1, 2):
            (folder / f"{name}_{scale}.pdf").write_bytes(writer(count * scale))


if __name__ == "__main__":
    write_all(pathlib.Path(sys.argv[1]))
