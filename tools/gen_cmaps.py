"""Writes engine/encoding/data/builtin_cmaps.h: the built-in code-to-Unicode CMaps as records
over one block of constant data (ranges, xranges, mranges and their dict, as 32-bit words);
and engine/encoding/data/predefined_cmaps.h: the predefined code-to-CID CMaps of the four
Adobe CJK collections, each its own entries as compact ranges (read on first use) and the
CMap it uses."""

import re

from gen_common import banner, c_array, expect, write_output

OUTPUT = "builtin_cmaps.h"
DATA_BYTES = 724116

# Adobe's CID-to-Unicode maps: collection, highest CID covered.
ADOBE_MAPS = [("Adobe-CNS1", 19087), ("Adobe-GB1", 30283), ("Adobe-Japan1", 23057),
              ("Adobe-Korea1", 18351)]
# The predefined CMaps that map codes to CIDs, by collection (the CMap names of the PDF
# standard for these collections).
PREDEFINED_CMAPS = {
    "Adobe-CNS1": "B5pc-H B5pc-V CNS-EUC-H CNS-EUC-V ETen-B5-H ETen-B5-V ETenms-B5-H ETenms-B5-V "
                  "HKscs-B5-H HKscs-B5-V UniCNS-UCS2-H UniCNS-UCS2-V UniCNS-UTF16-H UniCNS-UTF16-V",
    "Adobe-GB1": "GB-EUC-H GB-EUC-V GBK-EUC-H GBK-EUC-V GBK2K-H GBK2K-V GBKp-EUC-H GBKp-EUC-V "
                 "GBpc-EUC-H GBpc-EUC-V UniGB-UCS2-H UniGB-UCS2-V UniGB-UTF16-H UniGB-UTF16-V",
    "Adobe-Japan1": "83pv-RKSJ-H 90ms-RKSJ-H 90ms-RKSJ-V 90msp-RKSJ-H 90msp-RKSJ-V 90pv-RKSJ-H "
                    "Add-RKSJ-H Add-RKSJ-V EUC-H EUC-V Ext-RKSJ-H Ext-RKSJ-V H V "
                    "UniJIS-UCS2-H UniJIS-UCS2-HW-H UniJIS-UCS2-HW-V UniJIS-UCS2-V UniJIS-UTF16-H UniJIS-UTF16-V",
    "Adobe-Korea1": "KSC-EUC-H KSC-EUC-V KSCms-UHC-H KSCms-UHC-HW-H KSCms-UHC-HW-V KSCms-UHC-V KSCpc-EUC-H "
                    "UniKS-UCS2-H UniKS-UCS2-V UniKS-UTF16-H UniKS-UTF16-V",
}
PREDEFINED_OUTPUT = "predefined_cmaps.h"
PREDEFINED_CMAP_COUNT = 59
PREDEFINED_DATA_BYTES = 514558

# name: (ranges, xranges, mranges, dict, entries loaded)
EXPECTED = {
    "Adobe-CNS1-UCS2": (15903, 1695, 0, 0, 19088),
    "Adobe-GB1-UCS2": (13702, 6, 0, 0, 30284),
    "Adobe-Japan1-UCS2": (16762, 384, 1361, 4553, 23058),
    "Adobe-Korea1-UCS2": (8353, 0, 537, 1848, 18076),
    "Identity-H": (1, 0, 0, 0, 65535),
    "Identity-V": (0, 0, 0, 0, 0),
    "TrueType-UCS2": (138, 0, 0, 0, 255),
}

TOKEN = re.compile(rb"<[0-9A-Fa-f\s]*>|\[|\]|[^\s\[\]<>]+")


class CMapFile:
    """The mappings (code -> list of values) and codespace of a CMap resource."""

    def __init__(self, data):
        self.mappings = {}
        self.cids = {}  # (bytes, code) -> CID, for the code-to-CID sections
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
        self.wmode = int(self.after(b"/WMode") or 0)
        self.usecmap = (self.before(b"usecmap") or b"/").decode()[1:]

    def after(self, token):
        return self.tokens[self.tokens.index(token) + 1] if token in self.tokens else None

    def before(self, token):
        return self.tokens[self.tokens.index(token) - 1] if token in self.tokens else None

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
            (low, size), (high, _), cid = self.hex_code(self.take()), self.hex_code(self.take()), int(self.take())
            for code in range(low, high + 1):
                self.mappings[code] = [cid + code - low]
                self.cids[size, code] = cid + code - low

    def cid_char(self):
        for _ in self.section(b"endcidchar"):
            code, size = self.hex_code(self.take())
            self.mappings[code] = [int(self.take())]
            self.cids[size, code] = self.mappings[code][0]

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


def all_records(read, glyph_order, glyph_values):
    records = adobe_records(read) + identity_and_truetype_records(glyph_order, glyph_values)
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


def varint(value):
    """Seven bits to a byte, low first; the high bit marks a byte that more follow."""
    out = []
    while True:
        out.append(value & 0x7F | (0x80 if value > 0x7F else 0))
        value >>= 7
        if not value:
            return out


def compact_ranges(cids):
    """Runs of codes of one length whose CIDs follow on, each as three varints: the gap
    from the end of the run before (key = bytes << 32 | code), the run's length less one,
    and its first CID less the CID that would follow the run before, zigzag-coded."""
    runs = []
    for key in sorted((size << 32 | code) for size, code in cids):
        cid = cids[key >> 32, key & 0xFFFFFFFF]
        if runs and runs[-1][1] + 1 == key and runs[-1][2] + key - runs[-1][0] == cid:
            runs[-1][1] = key
        else:
            runs.append([key, key, cid])
    data, end, next_cid = [], -1, 0
    for low, high, cid in runs:
        step = cid - next_cid
        data += varint(low - end - 1) + varint(high - low) + varint(step * 2 if step >= 0 else -step * 2 - 1)
        end, next_cid = high, cid + high - low + 1
    return len(runs), data


def predefined_records(read):
    records = []
    for collection, names in PREDEFINED_CMAPS.items():
        for name in names.split():
            cmap = read(collection, name)
            expect(f"{name}: code-to-Unicode sections", cmap.mappings.keys() - {c for _, c in cmap.cids}, set())
            cmap.collection = collection
            records.append((name, cmap))
    expect("predefined CMaps", len(records), PREDEFINED_CMAP_COUNT)
    uses = {name: cmap.usecmap for name, cmap in records}
    for name in uses:
        chain = [name]
        while uses[chain[-1]]:
            expect(f"{chain[-1]} uses a predefined CMap", uses[chain[-1]] in uses, True)
            expect(f"{name}: a chain of usecmap without a loop", uses[chain[-1]] in chain, False)
            chain.append(uses[chain[-1]])
    return sorted(records, key=lambda r: r[0])


def render_predefined(records, inputs):
    data, codespaces, rows = [], [], []
    for name, cmap in records:
        count, compact = compact_ranges(cmap.cids)
        rows.append(f'  {{"{name}", "{cmap.collection}", "{cmap.usecmap}", {cmap.wmode}, {len(codespaces)}, '
                    f"{len(cmap.codespace)}, {len(data)}, {len(compact)}, {count}}}")
        codespaces += [f"{{{n}, 0x{lo:X}, 0x{hi:X}}}" for n, lo, hi in cmap.codespace]
        data += compact
    expect("bytes of predefined CMap data", len(data), PREDEFINED_DATA_BYTES)
    return "\n".join([
        banner("gen_cmaps.py", inputs),
        "#pragma once\n",
        "#include <cstdint>\n",
        '#include "engine/encoding/codespace_ranges.h"\n',
        "namespace QvExtract {\n",
        "// One predefined CMap: its own ranges, `data_size` bytes from `data_offset` of the data",
        "// block, `range_count` runs of compact_ranges in tools/gen_cmaps.py; and the CMap it uses.",
        "struct QvPredefinedCMapRecord {",
        "  const char* name;",
        "  const char* collection;  // registry and ordering: \"Adobe-Japan1\"",
        "  const char* usecmap;  // empty when none",
        "  int32_t wmode;",
        "  int32_t codespace_offset;",
        "  int32_t codespace_count;",
        "  uint32_t data_offset;",
        "  uint32_t data_size;",
        "  uint32_t range_count;",
        "};\n",
        f"inline constexpr uint8_t kPredefinedCMapData[{len(data)}] = {{\n" + c_array(data, 24) + "\n};\n",
        f"inline constexpr QvCodeSpaceRange kPredefinedCMapCodespaces[{len(codespaces)}] = {{\n"
        + c_array(codespaces, 3) + "\n};\n",
        "// By name, in byte order.",
        f"inline constexpr QvPredefinedCMapRecord kPredefinedCMaps[{len(rows)}] = {{\n" + ",\n".join(rows) + "\n};\n",
        "}  // namespace QvExtract\n",
    ])


def generate(read, glyph_order, glyph_values, inputs):
    return [write_output(OUTPUT, render(all_records(read, glyph_order, glyph_values), inputs)),
            write_output(PREDEFINED_OUTPUT, render_predefined(predefined_records(read), inputs))]
