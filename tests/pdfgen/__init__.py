"""A small PDF writer for test fixtures.

Objects are given as readable text; the writer computes every offset, the
cross-reference sections (classic tables, streams or hybrid) and the trailers,
and can break them on purpose. Each `Section` is one revision: the first is the
original file, each later one an incremental update appended after it.

    pdf = PdfBuilder()
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
    pdf.obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>")
    pdf.stream(4, b"BT /F1 12 Tf (Hi) Tj ET")
    data = pdf.build(root=1)
"""

from __future__ import annotations

import zlib
from dataclasses import dataclass, field


def _b(text: str | bytes) -> bytes:
    return text if isinstance(text, bytes) else text.encode("latin-1")


@dataclass
class Obj:
    num: int
    gen: int
    body: bytes  # the text between "N G obj" and "endobj", stream included

    def write(self) -> bytes:
        return b"%d %d obj\n" % (self.num, self.gen) + self.body + b"\nendobj\n"


@dataclass
class Section:
    """One revision: its objects and how its cross-reference is written.

    xref: "table" (classic), "stream" (cross-reference stream) or "hybrid" (a
    classic table for the uncompressed objects whose trailer's /XRefStm names a
    stream listing the compressed ones).
    objstm: object numbers written inside one object stream of this section.
    """

    xref: str = "table"
    objects: dict[int, Obj] = field(default_factory=dict)
    objstm: list[int] = field(default_factory=list)
    trailer_extra: str = ""


def stream_body(data: bytes, dict_text: str = "", *, compress: bool = False, length: str | None = None) -> bytes:
    """`<< dict /Length n >> stream ... endstream`; `length` overrides the /Length value text."""
    if compress:
        data = zlib.compress(data)
        dict_text = "/Filter /FlateDecode " + dict_text
    length_text = length if length is not None else str(len(data))
    return b"<< " + _b(dict_text) + b" /Length " + _b(length_text) + b" >>\nstream\n" + data + b"\nendstream"


class PdfBuilder:
    def __init__(self, version: str = "1.7", xref: str = "table", compress: bool = True):
        """compress: Flate-compress the object streams and cross-reference streams it writes."""
        self.version = version
        self.compress_streams = compress
        self.sections: list[Section] = [Section(xref=xref)]

    @property
    def current(self) -> Section:
        return self.sections[-1]

    def obj(self, num: int, text: str | bytes, gen: int = 0) -> int:
        self.current.objects[num] = Obj(num, gen, _b(text))
        return num

    def stream(self, num: int, data: bytes, dict_text: str = "", *, compress: bool = False,
               length: str | None = None, gen: int = 0) -> int:
        self.current.objects[num] = Obj(num, gen, stream_body(data, dict_text, compress=compress, length=length))
        return num

    def update(self, xref: str = "table") -> Section:
        """Starts an incremental update: later objects go into a new section."""
        self.sections.append(Section(xref=xref))
        return self.current

    def compress(self, *nums: int) -> None:
        """Writes these objects of the current section inside an object stream."""
        self.current.objstm.extend(nums)

    def max_num(self) -> int:
        return max((n for s in self.sections for n in s.objects), default=0)

    # Building -----------------------------------------------------------------

    def build(self, root: int = 1, *, trailer_extra: str = "", prev_override: dict[int, int] | None = None,
              offset_shift: dict[int, int] | None = None, startxref_override: int | None = None,
              omit_startxref: bool = False, eol: bytes = b"\n") -> bytes:
        """The whole file.

        trailer_extra: text added to the last trailer (such as "/Info 9 0 R").
        prev_override: section index -> /Prev value written in that section's trailer.
        offset_shift: object number -> bytes added to its recorded offset (a wrong xref entry).
        startxref_override: value written after the last "startxref".
        omit_startxref: leave out the final startxref and %%EOF (earlier sections keep theirs).
        """
        out = bytearray(b"%PDF-" + _b(self.version) + b"\n%\xe2\xe3\xcf\xd3\n")
        highest = self.max_num()
        prev: int | None = None
        last_xref = 0
        for index, section in enumerate(self.sections):
            # Numbers of the object stream and cross-reference stream this section adds.
            stm_num = highest + 1 if section.objstm else None
            highest += 1 if section.objstm else 0
            xref_num = highest + 1 if section.xref in ("stream", "hybrid") else None
            highest += 1 if xref_num else 0
            offsets: dict[int, tuple[int, int]] = {}  # num -> (offset, gen)
            compressed: dict[int, tuple[int, int]] = {}  # num -> (stream num, index)
            for num, obj in sorted(section.objects.items()):
                if num not in section.objstm:
                    offsets[num] = (len(out), obj.gen)
                    out += obj.write()
            if stm_num:
                offsets[stm_num] = (len(out), 0)
                out += self._object_stream(stm_num, section, compressed).write()
            for num, delta in (offset_shift or {}).items():
                if num in offsets:
                    offsets[num] = (offsets[num][0] + delta, offsets[num][1])
            if prev_override and index in prev_override:
                prev = prev_override[index]
            trailer = f"/Size {highest + 1} /Root {root} 0 R"
            if prev is not None:
                trailer += f" /Prev {prev}"
            for extra in (section.trailer_extra, trailer_extra if index == len(self.sections) - 1 else ""):
                if extra:
                    trailer += " " + extra
            first = index == 0
            if section.xref == "table":
                last_xref = len(out)
                out += self._xref_table(offsets, first) + b"trailer\n<< " + _b(trailer) + b" >>\n"
            elif section.xref == "stream":
                last_xref = len(out)
                offsets[xref_num] = (last_xref, 0)
                out += self._xref_stream(xref_num, offsets, compressed, trailer, first).write()
            elif section.xref == "hybrid":
                stm_offset = len(out)
                out += self._xref_stream(xref_num, {}, compressed, f"/Size {highest + 1}", False).write()
                offsets[xref_num] = (stm_offset, 0)
                last_xref = len(out)
                out += self._xref_table(offsets, first) + b"trailer\n<< " + _b(
                    f"{trailer} /XRefStm {stm_offset}") + b" >>\n"
            else:
                raise ValueError(f"unknown xref kind {section.xref!r}")
            prev = last_xref
            if index < len(self.sections) - 1:  # each revision ends as a saved file does
                out += b"startxref\n" + str(last_xref).encode() + eol + b"%%EOF" + eol
        if not omit_startxref:
            value = last_xref if startxref_override is None else startxref_override
            out += b"startxref\n" + str(value).encode() + eol + b"%%EOF" + eol
        return bytes(out)

    def _object_stream(self, stm_num: int, section: Section, compressed: dict[int, tuple[int, int]]) -> Obj:
        header, payload = [], bytearray()
        for position, num in enumerate(section.objstm):
            compressed[num] = (stm_num, position)
            header.append(f"{num} {len(payload)}")
            payload += section.objects[num].body + b"\n"
        head = (" ".join(header) + "\n").encode()
        data = head + payload
        return Obj(stm_num, 0, stream_body(data, f"/Type /ObjStm /N {len(header)} /First {len(head)}",
                                           compress=self.compress_streams))

    @staticmethod
    def _xref_table(offsets: dict[int, tuple[int, int]], first: bool) -> bytes:
        out = bytearray(b"xref\n")
        entries = dict(offsets)
        if first:
            out += b"0 1\n0000000000 65535 f \n"
        for start, run in _runs(sorted(entries)):
            out += b"%d %d\n" % (start, len(run))
            for num in run:
                off, gen = entries[num]
                out += b"%010d %05d n \n" % (off, gen)
        return bytes(out)

    def _xref_stream(self, num: int, offsets: dict[int, tuple[int, int]], compressed: dict[int, tuple[int, int]],
                     trailer: str, first: bool) -> Obj:
        rows: dict[int, tuple[int, int, int]] = {}
        if first:
            rows[0] = (0, 0, 65535)
        for n, (off, gen) in offsets.items():
            rows[n] = (1, off, gen)
        for n, (stm, idx) in compressed.items():
            rows[n] = (2, stm, idx)
        width = max(1, (max((r[1] for r in rows.values()), default=0).bit_length() + 7) // 8)
        data = bytearray()
        index = []
        for start, run in _runs(sorted(rows)):
            index += [start, len(run)]
            for n in run:
                kind, a, b = rows[n]
                data += bytes([kind]) + a.to_bytes(width, "big") + b.to_bytes(2, "big")
        dict_text = f"/Type /XRef {trailer} /W [1 {width} 2] /Index [{' '.join(map(str, index))}]"
        return Obj(num, 0, stream_body(bytes(data), dict_text, compress=self.compress_streams))


def _runs(nums: list[int]):
    """Consecutive runs of sorted numbers: [(start, [n...]), ...]."""
    run: list[int] = []
    for n in nums:
        if run and n != run[-1] + 1:
            yield run[0], run
            run = []
        run.append(n)
    if run:
        yield run[0], run


def simple_pdf(content: bytes | list[bytes] = b"", *, mediabox: str = "0 0 612 792", page_extra: str = "",
               pages: int = 1, xref: str = "table", font: bool = True) -> bytes:
    """A document of identical pages showing `content` with Helvetica as /F1."""
    pdf = PdfBuilder(xref=xref)
    contents = content if isinstance(content, list) else [content] * pages
    first_page = 4 if font else 3
    kids = " ".join(f"{first_page + 2 * i} 0 R" for i in range(len(contents)))
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
    pdf.obj(2, f"<< /Type /Pages /Kids [{kids}] /Count {len(contents)} >>")
    resources = "/Resources << /Font << /F1 3 0 R >> >>" if font else ""
    if font:
        pdf.obj(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
    for i, data in enumerate(contents):
        page = first_page + 2 * i
        pdf.obj(page, f"<< /Type /Page /Parent 2 0 R /MediaBox [{mediabox}] {resources} "
                      f"/Contents {page + 1} 0 R {page_extra} >>")
        pdf.stream(page + 1, data)
    return pdf.build(root=1)


# Helvetica with every code 0.5 wide, so that the renderer and the engine advance alike.
HELVETICA = ("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding "
             "/FirstChar 32 /LastChar 126 /Widths [" + " ".join(["500"] * 95) + "] >>")


def text_pages(contents: list[bytes], *, rotate: int = 0, objects: dict | None = None, resources: str = "",
               fonts: str = "/F1 3 0 R", compress: bool = False, mediabox: str = "0 0 612 792") -> PdfBuilder:
    """Pages (objects 10, 12, ...) showing `contents` with the fonts (F1 is object 3);
    `objects` adds objects (text, or stream data and dictionary), `resources` entries to every
    page's resources."""
    pdf = PdfBuilder()
    kids = " ".join(f"{10 + 2 * i} 0 R" for i in range(len(contents)))
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
    pdf.obj(2, f"<< /Type /Pages /Kids [{kids}] /Count {len(contents)} >>")
    pdf.obj(3, HELVETICA)
    for i, content in enumerate(contents):
        page = 10 + 2 * i
        pdf.obj(page, f"<< /Type /Page /Parent 2 0 R /MediaBox [{mediabox}] /Rotate {rotate} "
                      f"/Resources << /Font << {fonts} >> {resources} >> /Contents {page + 1} 0 R >>")
        pdf.stream(page + 1, content, compress=compress)
    for num, text in (objects or {}).items():
        if isinstance(text, tuple):
            pdf.stream(num, text[0], text[1])
        else:
            pdf.obj(num, text)
    return pdf


def long_content_page(first: bytes, filler: bytes, repeats: int, last: bytes, passes: int = 1) -> bytes:
    """One page (F1 is Helvetica) whose content is `first`, then `filler` `repeats` times, then
    `last`, Flate-compressed `passes` times over: a small file of a great deal of content."""
    packer = zlib.compressobj(9)
    data = b"".join([packer.compress(first), *(packer.compress(filler) for _ in range(repeats)),
                     packer.compress(last), packer.flush()])
    for _ in range(passes - 1):
        data = zlib.compress(data, 9)
    pdf = text_pages([b""])
    pdf.stream(11, data, "/Filter [" + " /FlateDecode" * passes + " ]")
    return pdf.build()


def inline_images_holding_ei() -> dict[str, bytes]:
    """Inline images (BI ... EI) whose data holds EI between white space or delimiters, and
    operators that show FAKE: only the filter tells where the data ends."""
    shown = b" EI BT /F1 12 Tf 72 400 Td (FAKE) Tj ET "
    ascii85 = b"EI BT /F1 12 Tf 72 400 Td (FAKE) Tj ET QQ"  # 25 digits: 20 bytes
    return {
        "ASCII85": b"BI /W 20 /H 1 /BPC 8 /CS /G /F /A85 ID " + ascii85 + b"~> EI",
        "ASCII85 with delimiters": b"BI /W 7 /H 1 /BPC 8 /CS /G /F [/ASCII85Decode] ID ab]EI[(cd~>EI",
        "Flate": b"BI /W %d /H 1 /BPC 8 /CS /G /F /Fl ID " % len(shown) + zlib.compress(shown, 0) + b"EI",
    }
