"""Helpers shared by the table generators: output banners, atomic writes, checks."""

import hashlib
import pathlib

REPO = pathlib.Path(__file__).resolve().parent.parent
DATA_DIR = REPO / "engine" / "encoding" / "data"


class CountMismatch(Exception):
    pass


def expect(what, actual, wanted):
    """Stops the generator when a table does not have the size it must have."""
    if actual != wanted:
        raise CountMismatch(f"{what}: got {actual}, expected {wanted}")


def sha256_file(path):
    return hashlib.sha256(pathlib.Path(path).read_bytes()).hexdigest()


def banner(generator, inputs):
    """The do-not-edit header of a generated file. `inputs` are (name, version) pairs."""
    lines = [
        "// Generated file: do not edit.",
        f"// Made by: python3 tools/gen_all.py --generate (tools/{generator})",
        "// Inputs:",
    ]
    lines += [f"//   {name} ({version})" for name, version in inputs]
    lines.append("// Input and output checksums: engine/encoding/data/MANIFEST")
    return "\n".join(lines) + "\n"


def write_output(name, text):
    """Writes through a temporary file, so a failed run leaves no partial output."""
    path = DATA_DIR / name
    tmp = path.with_suffix(path.suffix + ".tmp")
    tmp.write_text(text, encoding="utf-8")
    tmp.replace(path)
    return path


def c_array(values, per_line=16, fmt="{}"):
    """Comma-separated values, `per_line` to a line."""
    items = [fmt.format(v) for v in values]
    rows = [", ".join(items[i:i + per_line]) for i in range(0, len(items), per_line)]
    return ",\n".join("  " + row for row in rows)


def dedup_blocks(values, block_size):
    """Cuts `values` into blocks, keeps each distinct block once. Returns (index of
    each block, flat list of the distinct blocks)."""
    seen = {}
    index = []
    flat = []
    for i in range(0, len(values), block_size):
        block = tuple(values[i:i + block_size])
        if block not in seen:
            seen[block] = len(seen)
            flat.extend(block)
        index.append(seen[block])
    return index, flat
