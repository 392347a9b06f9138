"""Writes engine/encoding/data/glyph_list.h: the Adobe Glyph List 2.0 as {name, code point}
pairs (the first code point for names that stand for a sequence)."""

import ast

from gen_common import banner, expect, write_output

OUTPUT = "glyph_list.h"
ENTRY_COUNT = 4281
SEQUENCE_ENTRIES = 81
PRIVATE_USE_ENTRIES = 192


def python_assignment(path, name):
    """The literal value assigned to `name` in a Python source file, read as data."""
    tree = ast.parse(path.read_text(encoding="utf-8"))
    for node in tree.body:
        if isinstance(node, ast.Assign) and any(getattr(t, "id", None) == name for t in node.targets):
            return ast.literal_eval(node.value)
    raise KeyError(f"{name} not found in {path}")


def read_glyph_list(agl_py):
    """[(name, [code points])] in the list's own order."""
    entries = []
    for line in python_assignment(agl_py, "_aglText").splitlines():
        if not line or line.startswith("#"):
            continue
        name, values = line.split(";")
        entries.append((name, [int(v, 16) for v in values.split()]))
    expect("glyph list entries", len(entries), ENTRY_COUNT)
    expect("distinct glyph names", len({n for n, _ in entries}), ENTRY_COUNT)
    expect("entries with a sequence", sum(1 for _, v in entries if len(v) > 1), SEQUENCE_ENTRIES)
    expect("private-use entries", sum(1 for _, v in entries if 0xE000 <= v[0] <= 0xF8FF),
           PRIVATE_USE_ENTRIES)
    return entries


def first_code_points(entries):
    return {name: values[0] for name, values in entries}


def render(entries, inputs):
    rows = ",\n".join(f'  {{"{name}", 0x{values[0]:04X}}}' for name, values in entries)
    return "\n".join([
        banner("gen_glyph_list.py", inputs),
        "#pragma once\n",
        "#include <cstdint>\n",
        "namespace QvExtract::glyph_list {\n",
        "struct GlyphListEntry {\n  const char* name;\n  int32_t code_point;\n};\n",
        f"inline constexpr GlyphListEntry kEntries[{len(entries)}] = {{\n{rows}\n}};\n",
        "}  // namespace QvExtract::glyph_list\n",
    ])


def generate(agl_py, inputs):
    return write_output(OUTPUT, render(read_glyph_list(agl_py), inputs))
