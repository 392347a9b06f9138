"""Composite fonts whose CMap is not the identity: every predefined CMap of the four Adobe
CJK collections, and embedded CMaps that remap codes or mix code lengths. A page drawn with
each reads the same text as PDFium and PyMuPDF, each glyph where PyMuPDF places it (the
widths come from /W and /W2 by CID, which differ from CID to CID), and the redaction of the
CJK word removes that word only, in every reader."""

from __future__ import annotations

import pathlib
import sys
import unicodedata

import pymupdf  # a test oracle only
import pytest

import quorvex_core
from leak_check import check_redaction, pdfium_text, pdftotext, pymupdf_text, texts

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent))
from pdfgen import text_pages  # noqa: E402

# Per collection: its ordering, the highest CID of its supplement, the page's text.
COLLECTIONS = {
    "Japan1": (6, 23057, "Keep 日本語秘密文書 Omega"),
    "GB1": (5, 30283, "Keep 中文秘密文件 Omega"),
    "CNS1": (6, 19087, "Keep 中文秘密文件 Omega"),
    "Korea1": (2, 18351, "Keep 한국어비밀문서 Omega"),
}


def jis(text: str) -> bytes:
    """JIS X 0208 codes as the H and V CMaps take them: EUC-JP less 0x80 per byte; these
    CMaps have no one-byte codes, so ASCII is shown in its full-width form."""
    wide = "".join(chr(ord(c) + 0xFEE0) if "!" <= c <= "~" else ("\u3000" if c == " " else c) for c in text)
    return bytes(b & 0x7F for b in wide.encode("euc_jp"))


def cns_euc(text: str) -> bytes:
    """ASCII as it is, and for each other character the next CNS 11643 plane-1 hanzi code in
    EUC form from C4A1 on: no codec writes these, and the readers are compared, not the text."""
    out, hanzi = b"", 0xC4A1
    for c in text:
        if ord(c) < 0x80:
            out += c.encode()
        else:
            out += hanzi.to_bytes(2, "big")
            hanzi += 1
    return out


CODECS = {"cp932": "90ms 90msp", "shift_jis": "83pv 90pv Add Ext", "euc_jp": "EUC", "gb2312": "GB GBpc",
          "gbk": "GBK GBKp", "gb18030": "GBK2K", "big5": "B5pc", "cp950": "ETen ETenms", "big5hkscs": "HKscs",
          "euc_kr": "KSC KSCpc", "cp949": "KSCms"}
PREFIX_CODEC = {prefix: codec for codec, prefixes in CODECS.items() for prefix in prefixes.split()}


def encode(cmap: str, text: str) -> bytes:
    if cmap.startswith("Uni"):
        return text.encode("utf-16-be")
    if cmap in ("H", "V"):
        return jis(text)
    if cmap.startswith("CNS-EUC"):
        return cns_euc(text)
    return text.encode(PREFIX_CODEC[cmap.split("-")[0]])


PREDEFINED = {
    "Japan1": "83pv-RKSJ-H 90ms-RKSJ-H 90ms-RKSJ-V 90msp-RKSJ-H 90msp-RKSJ-V 90pv-RKSJ-H Add-RKSJ-H Add-RKSJ-V "
              "EUC-H EUC-V Ext-RKSJ-H Ext-RKSJ-V H V UniJIS-UCS2-H UniJIS-UCS2-V UniJIS-UCS2-HW-H "
              "UniJIS-UCS2-HW-V UniJIS-UTF16-H UniJIS-UTF16-V",
    "GB1": "GB-EUC-H GB-EUC-V GBpc-EUC-H GBpc-EUC-V GBK-EUC-H GBK-EUC-V GBKp-EUC-H GBKp-EUC-V GBK2K-H GBK2K-V "
           "UniGB-UCS2-H UniGB-UCS2-V UniGB-UTF16-H UniGB-UTF16-V",
    "CNS1": "B5pc-H B5pc-V CNS-EUC-H CNS-EUC-V ETen-B5-H ETen-B5-V ETenms-B5-H ETenms-B5-V HKscs-B5-H HKscs-B5-V "
            "UniCNS-UCS2-H UniCNS-UCS2-V UniCNS-UTF16-H UniCNS-UTF16-V",
    "Korea1": "KSC-EUC-H KSC-EUC-V KSCms-UHC-H KSCms-UHC-V KSCms-UHC-HW-H KSCms-UHC-HW-V KSCpc-EUC-H "
              "UniKS-UCS2-H UniKS-UCS2-V UniKS-UTF16-H UniKS-UTF16-V",
}
CASES = [(ordering, cmap) for ordering, names in PREDEFINED.items() for cmap in names.split()]


def width(cid: int) -> int:
    return 300 + cid * 37 % 700


def type0_font(ordering: str, encoding: str, embedded_cmap: bytes | None = None) -> dict[int, str | tuple]:
    """A Type0 font (object 40) without a program; widths and vertical displacements differ
    from CID to CID over the whole collection."""
    supplement, last_cid, _ = COLLECTIONS[ordering]
    w = " ".join(str(width(cid)) for cid in range(last_cid + 1))
    w2 = " ".join(f"{-width(cid) - 200} {width(cid) // 2} 880" for cid in range(last_cid + 1))
    objects = {
        40: f"<< /Type /Font /Subtype /Type0 /BaseFont /Test-{ordering} /Encoding {encoding} "
            "/DescendantFonts [43 0 R] >>",
        43: f"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Test-{ordering} /CIDSystemInfo << /Registry (Adobe) "
            f"/Ordering ({ordering}) /Supplement {supplement} >> /FontDescriptor 44 0 R /DW 1000 /W [0 [{w}]] "
            f"/W2 [0 [{w2}]] >>",
        44: f"<< /Type /FontDescriptor /FontName /Test-{ordering} /Flags 4 /FontBBox [0 -120 1000 880] "
            "/ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 700 /StemV 80 >>",
    }
    if embedded_cmap is not None:
        objects[41] = (embedded_cmap, "/Type /CMap /CMapName /Embedded")
    return objects


def page(ordering: str, encoding: str, codes: bytes, vertical: bool, embedded_cmap: bytes | None = None) -> bytes:
    start = b"300 740" if vertical else b"40 700"
    content = b"BT /F9 14 Tf " + start + b" Td <" + codes.hex().encode() + b"> Tj ET"
    return text_pages([content], objects=type0_font(ordering, encoding, embedded_cmap), fonts="/F9 40 0 R").build()


def engine_chars(pdf: bytes) -> list[dict]:
    spans = [s for b in quorvex_core.Document(pdf).get_rawdict(0)["blocks"] for l in b.get("lines", [])
             for s in l["spans"]]
    return [c for s in spans for c in s["chars"] if c["c"].strip()]


def pymupdf_chars(pdf: bytes) -> list[dict]:
    with pymupdf.open(stream=pdf) as doc:
        spans = [s for b in doc[0].get_text("rawdict")["blocks"] for l in b.get("lines", []) for s in l["spans"]]
        return [c for s in spans for c in s["chars"] if c["c"].strip()]


def squeeze(text: str) -> str:
    return "".join(unicodedata.normalize("NFKC", text).split())


def check_page(pdf: bytes, expected: str | None, vertical: bool, peer: str = "pdfium") -> str:
    """The engine reads what PyMuPDF and the peer read, each glyph within a point of PyMuPDF's
    origin; returns the CJK word (the text between Keep and Omega)."""
    ours = squeeze(quorvex_core.Document(pdf).get_text_plain(0))
    other = pdfium_text(pdf, 0) if peer == "pdfium" else pdftotext(pdf, 0)
    assert ours == squeeze(pymupdf_text(pdf, 0)) == squeeze(other)
    if expected is not None:
        assert ours == squeeze(expected)
    chars, theirs = engine_chars(pdf), pymupdf_chars(pdf)
    assert [c["c"] for c in chars] == [c["c"] for c in theirs]
    for ch, want in zip(chars, theirs):
        x, y = ch["origin"]
        if vertical:
            # The engine's origin is where a glyph's advance down the line starts, PyMuPDF's
            # where it ends: twice the advance further down.
            y += 2 * (ch["bbox"][3] - ch["bbox"][1])
        assert max(abs(x - want["origin"][0]), abs(y - want["origin"][1])) < 1, (ch, want)
    assert ours.startswith("Keep") and ours.endswith("Omega")
    return ours[len("Keep"):-len("Omega")]


def redact_word(pdf: bytes, word: str, pdfium_reads: bool = True) -> None:
    """Redacts the word where the engine finds it: no reader finds it after, each that read
    the page still finds the rest."""
    chars = engine_chars(pdf)
    at = squeeze("".join(c["c"] for c in chars)).index(word)
    boxes = [c["bbox"] for c in chars[at:at + len(word)]]
    zone = [min(b[0] for b in boxes) + 1, min(b[1] for b in boxes) + 1, max(b[2] for b in boxes) - 1,
            max(b[3] for b in boxes) - 1]
    out = quorvex_core.Document(pdf).redact_pages_bytes({0: [zone]})
    check_redaction(out, 0, [word], [], source=pdf, anywhere=False)
    for reader, text in texts(out, 0, pymupdf=True).items():
        if reader != "pdfium" or pdfium_reads:
            assert squeeze(text) == "KeepOmega", (reader, text)


@pytest.mark.parametrize("ordering,cmap", CASES, ids=[c for _, c in CASES])
def test_predefined_cmap(ordering, cmap):
    text = COLLECTIONS[ordering][2]
    vertical = cmap.endswith("-V") or cmap == "V"
    pdf = page(ordering, "/" + cmap, encode(cmap, text), vertical)
    # PDFium has no CNS-EUC CMaps (it reads their codes as UCS-2): pdftotext is the peer there.
    peer = "pdftotext" if cmap.startswith("CNS-EUC") else "pdfium"
    word = check_page(pdf, None if cmap.startswith("CNS-EUC") else text, vertical, peer)
    redact_word(pdf, word, peer == "pdfium")


# An embedded CMap over 2-byte codes that selects other CIDs than the codes, and one that mixes
# codes of one, two and three bytes; Japan1's CIDs 1-95 are ASCII, 1200 on are kanji.
EMBEDDED = {
    "two-byte remap": (
        "1 begincodespacerange <0000> <FFFF> endcodespacerange "
        "2 begincidrange <0020> <007E> 1 <3000> <3006> 1200 endcidrange 1 begincidchar <0065> 70 endcidchar",
        lambda s: b"".join((0x3000 + "日本語秘密文書".index(c)).to_bytes(2, "big") if ord(c) > 0x7F
                           else ord(c).to_bytes(2, "big") for c in s)),
    "one, two and three bytes": (
        "3 begincodespacerange <00> <7F> <8000> <8FFF> <900000> <9FFFFF> endcodespacerange "
        "3 begincidrange <20> <7E> 1 <8000> <8003> 1200 <900000> <900002> 1300 endcidrange",
        lambda s: b"".join(bytes([0x80, "日本語秘".index(c)]) if c in "日本語秘" else
                           bytes([0x90, 0, "密文書".index(c)]) if c in "密文書" else c.encode() for c in s)),
}


@pytest.mark.parametrize("vertical", [False, True], ids=["horizontal", "vertical"])
@pytest.mark.parametrize("name", EMBEDDED.keys())
def test_embedded_cmap(name, vertical):
    body, encode_text = EMBEDDED[name]
    cmap = (f"/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Embedded def "
            f"/WMode {int(vertical)} def {body} endcmap end end").encode()
    pdf = page("Japan1", "41 0 R", encode_text("Keep 日本語秘密文書 Omega"), vertical, cmap)
    # PDFium reads the codes of an embedded CMap as UCS-2: pdftotext is the peer here.
    word = check_page(pdf, None, vertical, "pdftotext")
    redact_word(pdf, word, pdfium_reads=False)


@pytest.mark.parametrize("cmap,codec", [("UniJIS-UTF16-H", "utf-16-be"), ("90ms-RKSJ-H", "cp932")])
def test_tounicode_decides_and_cids_give_the_rest(cmap, codec):
    # /ToUnicode maps K (a two-byte code, or a one-byte one) to X and leaves the rest, a
    # four-byte code among them, to the CIDs.
    text = "Keep 𠀋日本 Omega" if codec == "utf-16-be" else "Keep 日本 Omega"
    k = "K".encode(codec)
    objects = type0_font("Japan1", "/" + cmap)
    objects[40] = objects[40][:-2] + "/ToUnicode 42 0 R >>"
    to_unicode = (f"/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange "
                  f"<{'00' * len(k)}> <{'FF' * len(k)}> endcodespacerange 1 beginbfchar <{k.hex()}> <0058> "
                  "endbfchar endcmap end end")
    objects[42] = (to_unicode.encode(), "")
    content = b"BT /F9 14 Tf 40 700 Td <" + text.encode(codec).hex().encode() + b"> Tj ET"
    pdf = text_pages([content], objects=objects, fonts="/F9 40 0 R").build()
    ours = quorvex_core.Document(pdf).get_text_plain(0)
    assert squeeze(ours) == squeeze(pdfium_text(pdf, 0)) == squeeze("X" + text[1:])
