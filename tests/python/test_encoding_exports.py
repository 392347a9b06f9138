"""The C names that the engine shares with MuPDF (the encoding tables, inflate) are exported
from the module and resolve to the engine's own definitions."""

import ctypes
import zlib

import pytest

import quorvex_core

UCDN_FUNCTIONS = [
    "ucdn_get_unicode_version", "ucdn_get_combining_class", "ucdn_get_east_asian_width",
    "ucdn_get_general_category", "ucdn_get_bidi_class", "ucdn_get_script",
    "ucdn_get_linebreak_class", "ucdn_get_resolved_linebreak_class", "ucdn_get_mirrored",
    "ucdn_mirror", "ucdn_paired_bracket", "ucdn_paired_bracket_type", "ucdn_decompose",
    "ucdn_compat_decompose", "ucdn_compose",
]
GLYPH_NAME_TABLES = [
    "adobe_standard", "mac_roman", "mac_expert", "win_ansi", "iso8859_1", "iso8859_7", "koi8u",
    "windows_1250", "windows_1251", "windows_1252",
]


@pytest.fixture(scope="module")
def module_library():
    return ctypes.CDLL(quorvex_core.__file__)


@pytest.mark.parametrize("name", UCDN_FUNCTIONS + [f"fz_glyph_name_from_{t}" for t in GLYPH_NAME_TABLES] + ["mz_uncompress"])
def test_c_name_is_exported(module_library, name):
    assert hasattr(module_library, name)


def test_unicode_version_is_this_projects(module_library):
    version = module_library.ucdn_get_unicode_version
    version.restype = ctypes.c_char_p
    assert version() == b"16.0.0"


@pytest.mark.parametrize(
    "code_point, bidi_class, script",
    [(0x10D50, 3, 165), (0x1E5D0, 0, 170), (0x05D0, 3, 5), (0x110000, 18, 102)],
    ids=["garay", "ol-onal", "hebrew", "beyond-unicode"],
)
def test_properties_through_the_c_names(module_library, code_point, bidi_class, script):
    for function in (module_library.ucdn_get_bidi_class, module_library.ucdn_get_script):
        function.argtypes = [ctypes.c_uint32]
    assert module_library.ucdn_get_bidi_class(code_point) == bidi_class
    assert module_library.ucdn_get_script(code_point) == script


def test_win_ansi_table(module_library):
    table = (ctypes.c_char_p * 256).in_dll(module_library, "fz_glyph_name_from_win_ansi")
    assert table[0x41] == b"A"
    assert table[0x7F] == b"bullet"
    assert table[0x1F] is None


def test_inflate_is_this_projects(module_library):
    # The engine's inflate ignores the Adler-32 trailer, which a zlib-style one checks.
    text = b"stream data " * 20
    packed = bytearray(zlib.compress(text))
    packed[-1] ^= 0xFF
    inflate = module_library.mz_uncompress
    inflate.argtypes = [ctypes.c_char_p, ctypes.POINTER(ctypes.c_uint64), ctypes.c_char_p, ctypes.c_uint64]
    out = ctypes.create_string_buffer(len(text))
    length = ctypes.c_uint64(len(text))
    assert inflate(out, ctypes.byref(length), bytes(packed), len(packed)) == 0
    assert out.raw[:length.value] == text
