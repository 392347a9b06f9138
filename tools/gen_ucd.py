"""Writes engine/encoding/data/ucd_tables.h: the Unicode 16.0.0 property records, their
three-level index, mirror and bracket pairs, and the decomposition and composition data."""

import json

from gen_common import banner, c_array, dedup_blocks, expect, write_output

OUTPUT = "ucd_tables.h"
MAX_CODE_POINT = 0x110000

CATEGORIES = ("Cc Cf Cn Co Cs Ll Lm Lo Lt Lu Mc Me Mn Nd Nl No Pc Pd Pe Pf Pi Po Ps Sc Sk "
              "Sm So Zl Zp Zs").split()
BIDI_CLASSES = "L LRE LRO R AL RLE RLO PDF EN ES ET AN CS NSM BN B S WS ON LRI RLI FSI PDI".split()
EAST_ASIAN_WIDTHS = "F H W Na A N".split()
LINEBREAK_CLASSES = ("OP CL CP QU GL NS EX SY IS PR PO NU AL HL ID IN HY BA BB B2 ZW CM WJ H2 "
                     "H3 JL JV JT RI EB EM ZWJ AI BK CB CJ CR LF NL SA SG SP XX AK AP AS VF VI"
                     ).split()
SCRIPTS = (
    "Zyyy Latn Grek Cyrl Armn Hebr Arab Syrc Thaa Deva Beng Guru Gujr Orya Taml Telu Knda Mlym "
    "Sinh Thai Laoo Tibt Mymr Geor Hang Ethi Cher Cans Ogam Runr Khmr Mong Hira Kana Bopo Hani "
    "Yiii Ital Goth Dsrt Zinh Tglg Hano Buhd Tagb Limb Tale Linb Ugar Shaw Osma Cprt Brai Bugi "
    "Copt Talu Glag Tfng Sylo Xpeo Khar Bali Xsux Phnx Phag Nkoo Sund Lepc Olck Vaii Saur Kali "
    "Rjng Lyci Cari Lydi Cham Lana Tavt Avst Egyp Samr Lisu Bamu Java Mtei Armi Sarb Prti Phli "
    "Orkh Kthi Batk Brah Mand Cakm Merc Mero Plrd Shrd Sora Takr Zzzz Bass Aghb Dupl Elba Gran "
    "Khoj Sind Lina Mahj Mani Mend Modi Mroo Nbat Narb Perm Hmng Palm Pauc Phlp Sidd Tirh Wara "
    "Ahom Hluw Hatr Mult Hung Sgnw Adlm Bhks Marc Newa Osge Tang Gonm Nshu Soyo Zanb Dogr Gong "
    "Rohg Maka Medf Sogo Sogd Elym Nand Hmnp Wcho Chrs Diak Kits Yezi Vith Ougr Cpmn Tnsa Toto "
    "Kawi Nagm Todr Gara Tutg Sunu Gukh Krai Onao").split()
DECOMPOSITION_TAGS = ("noBreak compat super fraction sub font circle wide vertical square "
                      "isolated final initial medial small narrow").split()

# Values for code points that EastAsianWidth.txt and LineBreak.txt do not list. The files
# list unassigned ranges with a default other than N / XX explicitly (CJK blocks, the
# pictographic ranges, the currency block), except that planes 2 and 3 are wide as a
# whole, their two noncharacters at the end included. Later entries win.
EAW_MISSING = [((0x0000, 0x10FFFF), "N"), ((0x3400, 0x4DBF), "W"), ((0x4E00, 0x9FFF), "W"),
               ((0xF900, 0xFAFF), "W"), ((0x20000, 0x3FFFF), "W")]
LB_MISSING = [((0x0000, 0x10FFFF), "XX")]

# Sizes this data version must give.
RECORD_COUNT = 1169
LEVEL2_BLOCKS = 197
LEVEL3_BLOCKS = 1655
MIRROR_PAIRS = 428
BRACKET_PAIRS = 128
FIRST_RANGES = 225
SECOND_RANGES = 48
COMPOSE_COLUMNS = 72
LONGEST_DECOMPOSITION = 18

HANGUL_FIRST, HANGUL_LAST = 0xAC00, 0xD7A3


def load(ucd_dir, name):
    with open(ucd_dir / f"{name}.json", encoding="utf-8") as f:
        return json.load(f)[name]


def code_range(entry):
    r = entry["range"]
    return int(r[0], 16), int(r[-1], 16)


def fill_ranges(table, entries, key, names):
    for entry in entries:
        lo, hi = code_range(entry)
        value = names.index(entry[key]) if isinstance(entry, dict) else entry
        table[lo:hi + 1] = [value] * (hi - lo + 1)


def unicode_data(ucd_dir):
    """Code point -> UnicodeData entry, with the First/Last ranges spread out."""
    listed = {}
    first = None
    for entry in load(ucd_dir, "UnicodeData"):
        cp = int(entry["codepoint"], 16)
        if entry["name"].endswith(", First>"):
            first = cp
            continue
        if entry["name"].endswith(", Last>"):
            for c in range(first, cp + 1):
                listed[c] = entry
            continue
        listed[cp] = entry
    return listed


def script_numbers(ucd_dir):
    long_to_code = {}
    for entry in load(ucd_dir, "PropertyValueAliases"):
        if entry.get("property") == "sc":
            long_to_code[entry["longName"]] = entry["shortName"]
    return {long: SCRIPTS.index(code) for long, code in long_to_code.items() if code in SCRIPTS}


def property_table(ucd_dir, listed, name, key, names, missing):
    table = [0] * MAX_CODE_POINT
    for (lo, hi), value in missing:
        table[lo:hi + 1] = [names.index(value)] * (hi - lo + 1)
    fill_ranges(table, load(ucd_dir, name), key, names)
    return table


def records_and_index(ucd_dir, listed):
    eaw = property_table(ucd_dir, listed, "EastAsianWidth", "width", EAST_ASIAN_WIDTHS, EAW_MISSING)
    lb = property_table(ucd_dir, listed, "LineBreak", "lineBreakProperty", LINEBREAK_CLASSES,
                        LB_MISSING)
    scripts_by_name = script_numbers(ucd_dir)
    script = [SCRIPTS.index("Zzzz")] * MAX_CODE_POINT
    for entry in load(ucd_dir, "Scripts"):
        lo, hi = code_range(entry)
        script[lo:hi + 1] = [scripts_by_name[entry["script"]]] * (hi - lo + 1)

    default = (CATEGORIES.index("Cn"), 0, BIDI_CLASSES.index("ON"), EAST_ASIAN_WIDTHS.index("N"),
               SCRIPTS.index("Zzzz"), LINEBREAK_CLASSES.index("XX"))
    records = {default: 0}
    per_code_point = []
    for cp in range(MAX_CODE_POINT):
        entry = listed.get(cp)
        if entry is None:
            record = (default[0], 0, default[2], eaw[cp], default[4], lb[cp])
        else:
            record = (CATEGORIES.index(entry["category"]), int(entry["canonicalCombiningClass"]),
                      BIDI_CLASSES.index(entry["bidirectionalCategory"]), eaw[cp], script[cp], lb[cp])
        per_code_point.append(records.setdefault(record, len(records)))
    index3_of_blocks, level3 = dedup_blocks(per_code_point, 8)
    index2_of_blocks, level2 = dedup_blocks(index3_of_blocks, 32)
    expect("property records", len(records), RECORD_COUNT)
    expect("level-2 blocks", len(level2) // 32, LEVEL2_BLOCKS)
    expect("level-3 blocks", len(level3) // 8, LEVEL3_BLOCKS)
    expect("level-1 entries", len(index2_of_blocks), MAX_CODE_POINT >> 8)
    return list(records), index2_of_blocks, level2, level3


def mirror_pairs(ucd_dir):
    pairs = sorted((int(a, 16), int(b, 16)) for a, b in load(ucd_dir, "BidiMirroring").items())
    expect("mirror pairs", len(pairs), MIRROR_PAIRS)
    assert all(a <= 0xFFFF and b <= 0xFFFF for a, b in pairs)
    assert all((b, a) in set(pairs) for a, b in pairs)
    return pairs


def bracket_pairs(ucd_dir):
    kinds = {"o": 0, "c": 1}
    pairs = sorted((int(e["codepoint"], 16), int(e["bracket"], 16), kinds[e["type"]])
                   for e in load(ucd_dir, "BidiBrackets"))
    expect("bracket pairs", len(pairs), BRACKET_PAIRS)
    expect("open brackets", sum(1 for p in pairs if p[2] == 0), BRACKET_PAIRS // 2)
    return pairs


def decompositions(listed):
    """Code point -> (type, code points), from the decomposition mappings."""
    result = {}
    for cp, entry in listed.items():
        text = entry.get("characterDecompositionMapping")
        if not text or entry["name"].startswith("<"):
            continue
        parts = text.split()
        kind = 0
        if parts[0].startswith("<"):
            kind = 1 + DECOMPOSITION_TAGS.index(parts[0][1:-1])
            parts = parts[1:]
        result[cp] = (kind, [int(p, 16) for p in parts])
    return result


def utf16(cps):
    units = []
    for cp in cps:
        if cp >= 0x10000:
            cp -= 0x10000
            units += [0xD800 + (cp >> 10), 0xDC00 + (cp & 0x3FF)]
        else:
            units.append(cp)
    return units


def decomposition_tables(decomp):
    data = [0]  # offset 0: no decomposition
    offsets = [0] * MAX_CODE_POINT
    for cp in sorted(decomp):
        kind, cps = decomp[cp]
        offsets[cp] = len(data)
        data.append(len(cps) * 256 + kind)
        data.extend(utf16(cps))
    expect("longest decomposition", max(len(c) for _, c in decomp.values()), LONGEST_DECOMPOSITION)
    assert len(data) <= 0xFFFF
    index3_of_blocks, level3 = dedup_blocks(offsets, 16)
    index2_of_blocks, level2 = dedup_blocks(index3_of_blocks, 64)
    return data, index2_of_blocks, level2, level3


def full_composition_exclusions(ucd_dir):
    excluded = set()
    for entry in load(ucd_dir, "DerivedNormalizationProps"):
        if entry["property"] == "Full_Composition_Exclusion":
            lo, hi = code_range(entry)
            excluded.update(range(lo, hi + 1))
    return excluded


def runs(code_points):
    """Consecutive runs as (start, count beyond start, index of start). The lowest code
    point keeps a range of its own, as in the published layout of these tables (the
    counts below depend on it; lookups do not)."""
    result = []
    for i, cp in enumerate(code_points):
        if len(result) > 1 and result[-1][0] + result[-1][1] + 1 == cp:
            result[-1][1] += 1
        else:
            result.append([cp, 0, i])
    return result


def composition_tables(ucd_dir, decomp):
    excluded = full_composition_exclusions(ucd_dir)
    pairs = {}
    for cp, (kind, cps) in decomp.items():
        if kind == 0 and len(cps) == 2 and cp not in excluded:
            pairs[tuple(cps)] = cp
    firsts = sorted({a for a, _ in pairs})
    seconds = sorted({b for _, b in pairs})
    expect("second characters", len(seconds), COMPOSE_COLUMNS)
    first_ranges = runs(firsts)
    second_ranges = runs(seconds)
    expect("first-character ranges", len(first_ranges), FIRST_RANGES)
    expect("second-character ranges", len(second_ranges), SECOND_RANGES)
    table = [0] * (len(firsts) * COMPOSE_COLUMNS)
    row = {cp: i for i, cp in enumerate(firsts)}
    column = {cp: i for i, cp in enumerate(seconds)}
    for (a, b), composite in pairs.items():
        table[row[a] * COMPOSE_COLUMNS + column[b]] = composite
    table += [0] * (-len(table) % 16)
    index3_of_blocks, level3 = dedup_blocks(table, 2)
    index2_of_blocks, level2 = dedup_blocks(index3_of_blocks, 8)
    return first_ranges, second_ranges, index2_of_blocks, level2, level3


def struct_rows(rows):
    return ",\n".join("  {" + ", ".join(str(v) for v in row) + "}" for row in rows)


def render(ucd_dir, version):
    listed = unicode_data(ucd_dir)
    records, index1, index2, index3 = records_and_index(ucd_dir, listed)
    mirrors = mirror_pairs(ucd_dir)
    brackets = bracket_pairs(ucd_dir)
    decomp = decompositions(listed)
    d_data, d_index1, d_index2, d_index3 = decomposition_tables(decomp)
    first_ranges, second_ranges, c_index1, c_index2, c_index3 = composition_tables(ucd_dir, decomp)

    def hex4(v):
        return f"0x{v:04X}"

    parts = [
        banner("gen_ucd.py", [("Unicode Character Database 16.0.0, JSON form", version)]),
        "#pragma once\n",
        "#include <cstdint>\n",
        "namespace QvExtract::ucd {\n",
        'inline constexpr char kUnicodeVersion[] = "16.0.0";\n',
        "struct PropertyRecord {\n  uint8_t category, combining, bidi_class, east_asian_width,"
        " script, linebreak_class;\n};\n",
        "struct MirrorPair {\n  uint16_t from, to;\n};\n",
        "struct BracketPair {\n  uint16_t from, to;\n  uint8_t type;\n};\n",
        "struct CompositionRange {\n  uint32_t start;\n  uint16_t count, index;\n};\n",
        f"inline constexpr int kComposeColumns = {COMPOSE_COLUMNS};\n",
        f"inline constexpr PropertyRecord kRecords[{len(records)}] = {{\n{struct_rows(records)}\n}};\n",
        f"inline constexpr uint8_t kIndex1[{len(index1)}] = {{\n{c_array(index1, 24)}\n}};\n",
        f"inline constexpr uint16_t kIndex2[{len(index2)}] = {{\n{c_array(index2, 16)}\n}};\n",
        f"inline constexpr uint16_t kIndex3[{len(index3)}] = {{\n{c_array(index3, 16)}\n}};\n",
        f"inline constexpr MirrorPair kMirrorPairs[{len(mirrors)}] = {{\n"
        + ",\n".join(f"  {{{hex4(a)}, {hex4(b)}}}" for a, b in mirrors) + "\n};\n",
        f"inline constexpr BracketPair kBracketPairs[{len(brackets)}] = {{\n"
        + ",\n".join(f"  {{{hex4(a)}, {hex4(b)}, {t}}}" for a, b, t in brackets) + "\n};\n",
        f"inline constexpr uint16_t kDecompData[{len(d_data)}] = {{\n{c_array(d_data, 12, '0x{:04X}')}\n}};\n",
        f"inline constexpr uint8_t kDecompIndex1[{len(d_index1)}] = {{\n{c_array(d_index1, 24)}\n}};\n",
        f"inline constexpr uint16_t kDecompIndex2[{len(d_index2)}] = {{\n{c_array(d_index2, 16)}\n}};\n",
        f"inline constexpr uint16_t kDecompIndex3[{len(d_index3)}] = {{\n{c_array(d_index3, 16)}\n}};\n",
        f"inline constexpr CompositionRange kFirstRanges[{len(first_ranges)}] = {{\n"
        + ",\n".join(f"  {{0x{s:05X}, {n}, {i}}}" for s, n, i in first_ranges) + "\n};\n",
        f"inline constexpr CompositionRange kSecondRanges[{len(second_ranges)}] = {{\n"
        + ",\n".join(f"  {{0x{s:05X}, {n}, {i}}}" for s, n, i in second_ranges) + "\n};\n",
        f"inline constexpr uint16_t kComposeIndex1[{len(c_index1)}] = {{\n{c_array(c_index1, 16)}\n}};\n",
        f"inline constexpr uint16_t kComposeIndex2[{len(c_index2)}] = {{\n{c_array(c_index2, 16)}\n}};\n",
        f"inline constexpr uint32_t kComposeData[{len(c_index3)}] = {{\n{c_array(c_index3, 10, '0x{:05X}')}\n}};\n",
        "}  // namespace QvExtract::ucd\n",
    ]
    return "\n".join(parts)


def generate(ucd_dir, version):
    return write_output(OUTPUT, render(ucd_dir, version))
