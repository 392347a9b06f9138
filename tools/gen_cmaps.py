"""Writes engine/encoding/data/builtin_cmaps.h: the 25 built-in CMaps as records over one
block of constant data (ranges, xranges, mranges and their dict, as 32-bit words)."""

import re

from gen_common import banner, c_array, expect, write_output

OUTPUT = "builtin_cmaps.h"
DATA_BYTES = 843588

# Adobe's CID-to-Unicode maps: collection, highest CID covered.
ADOBE_MAPS = [("Adobe-CNS1", 19087), ("Adobe-GB1", 30283), ("Adobe-Japan1", 23057),
              ("Adobe-Korea1", 18351)]
UNICODE_COLLECTIONS = [("CNS", "Adobe-CNS1"), ("GB", "Adobe-GB1"), ("JIS", "Adobe-Japan1"),
                       ("KS", "Adobe-Korea1")]
# Four-byte codes of the newest UniJIS-UTF16-H that the built-in copy predates:
# U+1B132, U+1B155 (Unicode 15.0 small kana) and U+31350 (Unicode 13.0).
UNIJIS_UTF16_H_LATER_CODES = {0xD82CDD32, 0xD82CDD55, 0xD884DF50}

# name: (ranges, xranges, mranges, dict, entries loaded)
EXPECTED = {
    "Adobe-CNS1-UCS2": (15903, 1695, 0, 0, 19088),
    "Adobe-GB1-UCS2": (13702, 6, 0, 0, 30284),
    "Adobe-Japan1-UCS2": (16762, 384, 1361, 4553, 23058),
    "Adobe-Korea1-UCS2": (8353, 0, 537, 1848, 18076),
    "Identity-H": (1, 0, 0, 0, 65535),
    "Identity-V": (0, 0, 0, 0, 0),
    "TrueType-UCS2": (138, 0, 0, 0, 255),
    "UniCNS-UCS2-H": (37, 0, 0, 0, 37),
    "UniCNS-UCS2-V": (13, 0, 0, 0, 20),
    "UniCNS-UTF16-H": (1687, 1728, 0, 0, 3731),
    "UniCNS-UTF16-V": (13, 0, 0, 0, 20),
    "UniGB-UCS2-H": (2, 0, 0, 0, 3),
    "UniGB-UCS2-V": (24, 0, 0, 0, 36),
    "UniGB-UTF16-H": (62, 8, 0, 0, 1372),
    "UniGB-UTF16-V": (23, 0, 0, 0, 35),
    "UniJIS-UCS2-H": (55, 0, 0, 0, 57),
    "UniJIS-UCS2-V": (195, 0, 0, 0, 251),
    "UniJIS-UCS2-HW-H": (4, 0, 0, 0, 96),
    "UniJIS-UCS2-HW-V": (199, 0, 0, 0, 347),
    "UniJIS-UTF16-H": (5067, 426, 0, 0, 5644),
    "UniJIS-UTF16-V": (215, 0, 0, 0, 288),
    "UniKS-UCS2-H": (0, 0, 0, 0, 0),
    "UniKS-UCS2-V": (18, 0, 0, 0, 38),
    "UniKS-UTF16-H": (162, 0, 0, 0, 162),
    "UniKS-UTF16-V": (18, 0, 0, 0, 38),
}

TOKEN = re.compile(rb"<[0-9A-Fa-f\s]*>|\[|\]|[^\s\[\]<>]+")


class CMapFile:
    """The mappings (code -> list of values) and codespace of a CMap resource."""

    def __init__(self, data):
        self.mappings = {}
        self.codespace = []
        self.tokens = TOKEN.findall(re.sub(rb"%[^\r\n]*", b"", data))
        self.pos = 0
        handlers = {b"begincidrange": self.cid_range, b"begincidchar": self.cid_char,
                    b"beginbfrange": self.bf_range, b"beginbfchar": self.bf_char,
                    b"begincodespacerange": self.codespace_range}
        while self.pos < len(self.tokens):
            handler = handlers.get(self.tokens[self.pos])
            self.pos += 1
            if handler:
                handler()

    def take(self):
        self.pos += 1
        return self.tokens[self.pos - 1]

    def section(self, end):
        while self.tokens[self.pos] != end:
            yield
        self.pos += 1

    @staticmethod
    def hex_code(token):
        digits = re.sub(rb"\s", b"", token[1:-1])
        return int(digits, 16), len(digits) // 2

    @staticmethod
    def utf16(token):
        raw = bytes.fromhex(re.sub(rb"\s", b"", token[1:-1]).decode())
        return [ord(c) for c in raw.decode("utf-16-be")]

    def codespace_range(self):
        for _ in self.section(b"endcodespacerange"):
            (low, size), (high, _) = self.hex_code(self.take()), self.hex_code(self.take())
            self.codespace.append((size, low, high))

    def cid_range(self):
        for _ in self.section(b"endcidrange"):
            (low, _), (high, _), cid = self.hex_code(self.take()), self.hex_code(self.take()), int(self.take())
            for code in range(low, high + 1):
                self.mappings[code] = [cid + code - low]

    def cid_char(self):
        for _ in self.section(b"endcidchar"):
            code, _ = self.hex_code(self.take())
            self.mappings[code] = [int(self.take())]

    def bf_char(self):
        for _ in self.section(b"endbfchar"):
            code, _ = self.hex_code(self.take())
            self.mappings[code] = self.utf16(self.take())

    def bf_range(self):
        for _ in self.section(b"endbfrange"):
            (low, _), (high, _) = self.hex_code(self.take()), self.hex_code(self.take())
            if self.tokens[self.pos] == b"[":
                self.pos += 1
                for code in range(low, high + 1):
                    self.mappings[code] = self.utf16(self.take())
                expect("bfrange array end", self.take(), b"]")
            else:
                values = self.utf16(self.take())
                for code in range(low, high + 1):
                    self.mappings[code] = values[:-1] + [values[-1] + code - low]


def pack(mappings):
    """Ranges (16-bit codes and values), xranges (the rest of the single values),
    mranges with their dict (sequences). Consecutive codes with consecutive values
    share one range."""
    ranges, xranges, mranges, dict_values = [], [], [], []
    for code in sorted(mappings):
        values = mappings[code]
        if len(values) > 1:
            mranges.append((code, len(dict_values)))
            dict_values += [len(values)] + values
            continue
        target = ranges if code <= 0xFFFF and values[0] <= 0xFFFF else xranges
        last = target[-1] if target else None
        if last and last[1] + 1 == code and last[2] + (code - last[0]) == values[0]:
            last[1] = code
        else:
            target.append([code, code, values[0]])
    return ranges, xranges, mranges, dict_values


def loaded_entries(ranges, xranges, mranges, dict_values):
    """How many codes the loader enters for a record."""
    codes = set()
    for low, high, out in ranges + xranges:
        codes.update(c for c in range(low, high + 1)
                     if c < 0x80000000 and 1 <= (out + c - low) & 0xFFFFFFFF <= 0x10FFFF)
    for code, i in mranges:
        if code < 0x80000000 and any(1 <= v <= 0x10FFFF for v in dict_values[i + 1:i + 1 + dict_values[i]]):
            codes.add(code)
    return len(codes)


class Record:
    def __init__(self, name, mappings, codespace=(), wmode=0, usecmap=""):
        self.name, self.codespace, self.wmode, self.usecmap = name, list(codespace), wmode, usecmap
        self.tables = pack(mappings)
        counts = tuple(len(t) for t in self.tables) + (loaded_entries(*self.tables),)
        expect(f"{name} (ranges, xranges, mranges, dict, entries loaded)", counts, EXPECTED[name])


def adobe_records(read):
    records = []
    for collection, last_cid in ADOBE_MAPS:
        name = f"{collection}-UCS2"
        cmap = read("fontbox", name)
        mappings = {c: v for c, v in cmap.mappings.items() if c <= last_cid}
        records.append(Record(name, mappings, cmap.codespace))
    return records


def identity_and_truetype_records(glyph_order, glyph_values):
    truetype = {gid: [glyph_values.get(name, 0)] for gid, name in enumerate(glyph_order)}
    return [
        Record("Identity-H", {c: [c] for c in range(0x10000)}, [(2, 0, 0xFFFF)]),
        Record("Identity-V", {}, wmode=1, usecmap="Identity-H"),
        Record("TrueType-UCS2", truetype),
    ]


def unicode_records(read):
    """The -H maps keep what their UCS2 and UTF16 forms do not share (the shared part is
    the collection's base map, which is not built in); the others are whole."""
    records = {}
    for short, collection in UNICODE_COLLECTIONS:
        ucs2 = read(collection, f"Uni{short}-UCS2-H")
        utf16 = read(collection, f"Uni{short}-UTF16-H")
        if short == "JIS":
            for code in UNIJIS_UTF16_H_LATER_CODES:
                del utf16.mappings[code]
        shared = {c for c, v in ucs2.mappings.items() if utf16.mappings.get(c) == v}
        for form, cmap in (("UCS2", ucs2), ("UTF16", utf16)):
            name = f"Uni{short}-{form}-H"
            own = {c: v for c, v in cmap.mappings.items() if c not in shared}
            records[name] = Record(name, own, cmap.codespace, usecmap=f"Uni{short}-X")
            vertical = f"Uni{short}-{form}-V"
            source = "fontbox" if vertical == "UniJIS-UTF16-V" else collection
            records[vertical] = Record(vertical, read(source, vertical).mappings, wmode=1, usecmap=name)
        if short == "JIS":
            for name, wmode in (("UniJIS-UCS2-HW-H", 0), ("UniJIS-UCS2-HW-V", 1)):
                records[name] = Record(name, read(collection, name).mappings, wmode=wmode,
                                       usecmap="UniJIS-UCS2-H")
    return records


def all_records(read, glyph_order, glyph_values):
    records = adobe_records(read) + identity_and_truetype_records(glyph_order, glyph_values)
    unicode_maps = unicode_records(read)
    order = ["UniCNS-UCS2-H", "UniCNS-UCS2-V", "UniCNS-UTF16-H", "UniCNS-UTF16-V",
             "UniGB-UCS2-H", "UniGB-UCS2-V", "UniGB-UTF16-H", "UniGB-UTF16-V",
             "UniJIS-UCS2-H", "UniJIS-UCS2-V", "UniJIS-UCS2-HW-H", "UniJIS-UCS2-HW-V",
             "UniJIS-UTF16-H", "UniJIS-UTF16-V",
             "UniKS-UCS2-H", "UniKS-UCS2-V", "UniKS-UTF16-H", "UniKS-UTF16-V"]
    records += [unicode_maps[name] for name in order]
    expect("built-in CMaps", [r.name for r in records], list(EXPECTED))
    return records


def render(records, inputs):
    words = []
    record_texts = []
    for r in records:
        spans = []
        for table in r.tables:
            offset = len(words)
            for entry in table:
                words.extend(entry if isinstance(entry, (list, tuple)) else [entry])
            count = len(table)
            spans.append(f"{{{count}, {count}, kBuiltinCMapData + {offset}}}" if count
                         else "{0, 0, nullptr}")
        codespace = ", ".join(f"{{{n}, 0x{lo:X}, 0x{hi:X}}}" for n, lo, hi in r.codespace)
        record_texts.append(
            f'  {{-1, &drop_builtin_cmap, "{r.name}", "{r.usecmap}", nullptr, {r.wmode}, '
            f"{len(r.codespace)}, {{{codespace}}},\n   {spans[0]},\n   {spans[1]},\n"
            f"   {spans[2]},\n   {spans[3]},\n   {{0, 0, 0, nullptr}}}}")
    expect("bytes of CMap data", len(words) * 4, DATA_BYTES)
    table_rows = ",\n".join(f'  {{"{r.name}", &kBuiltinCMapRecords[{i}]}}' for i, r in enumerate(records))
    return "\n".join([
        banner("gen_cmaps.py", inputs),
        "#pragma once\n",
        "#include <cstdint>\n",
        '#include "engine/encoding/builtin_cmap_record.h"\n',
        "namespace QvExtract {\n",
        f"inline constexpr uint32_t kBuiltinCMapData[{len(words)}] = {{\n"
        + c_array(words, 12, "0x{:X}") + "\n};\n",
        f"inline constexpr BuiltinCMapRecord kBuiltinCMapRecords[{len(records)}] = {{\n"
        + ",\n".join(record_texts) + "\n};\n",
        f"inline constexpr BuiltinCMapEntry builtin_cmap_table[{len(records)}] = {{\n{table_rows}\n}};\n",
        "}  // namespace QvExtract\n",
    ])


def generate(read, glyph_order, glyph_values, inputs):
    return write_output(OUTPUT, render(all_records(read, glyph_order, glyph_values), inputs))
