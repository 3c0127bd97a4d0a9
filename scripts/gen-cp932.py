#!/usr/bin/env python3
"""Writes zkutil/cp932_table.cpp, the data of the code-page-932 codec.

The rows come from the C library's own converter (iconv through ctypes), asked code by code:
every one-byte code and every lead/trail pair is decoded, every character with several codes is
encoded to learn which code the converter picks, and the whole BMP is encoded to find the
characters that map one way onto a code that decodes to another character. The output says
nothing of where its rows came from.

Usage: scripts/gen-cp932.py [output]   (default: zkutil/cp932_table.cpp beside this script)
"""
import ctypes
import ctypes.util
import os
import sys

LEADS = list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD))
TRAIL_FIRST, TRAIL_LAST = 0x40, 0xFC
ROW_SIZE = TRAIL_LAST - TRAIL_FIRST + 1

libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
libc.iconv_open.restype = ctypes.c_void_p
libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
libc.iconv.restype = ctypes.c_size_t
libc.iconv.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_char_p),
                       ctypes.POINTER(ctypes.c_size_t), ctypes.POINTER(ctypes.c_char_p),
                       ctypes.POINTER(ctypes.c_size_t)]
libc.iconv_close.argtypes = [ctypes.c_void_p]
FAILED = ctypes.c_size_t(-1).value


class Converter:
    def __init__(self, to_code, from_code):
        self.cd = libc.iconv_open(to_code, from_code)
        if self.cd is None or self.cd == FAILED:
            sys.exit(f"gen-cp932: no converter from {from_code.decode()} to {to_code.decode()}")
        self.out = ctypes.create_string_buffer(32)

    def __call__(self, data):
        """The converted bytes of the whole input, or None when the converter refuses it."""
        libc.iconv(self.cd, None, None, None, None)
        inbuf = ctypes.create_string_buffer(data, len(data))
        inptr = ctypes.c_char_p(ctypes.addressof(inbuf))
        inleft = ctypes.c_size_t(len(data))
        outptr = ctypes.c_char_p(ctypes.addressof(self.out))
        outleft = ctypes.c_size_t(len(self.out))
        if libc.iconv(self.cd, ctypes.byref(inptr), ctypes.byref(inleft),
                      ctypes.byref(outptr), ctypes.byref(outleft)) == FAILED:
            return None
        if libc.iconv(self.cd, None, None, ctypes.byref(outptr), ctypes.byref(outleft)) == FAILED:
            return None
        return self.out.raw[:len(self.out) - outleft.value]


def one_unit(utf16):
    """The BMP character of a UTF-16LE result that is exactly one unit, else None."""
    if utf16 is None or len(utf16) != 2:
        return None
    unit = int.from_bytes(utf16, "little")
    return None if 0xD800 <= unit <= 0xDFFF else unit


def code_of(encoded):
    if encoded is None or len(encoded) not in (1, 2):
        return None
    return encoded[0] if len(encoded) == 1 else encoded[0] << 8 | encoded[1]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    default = os.path.normpath(os.path.join(here, "..", "zkutil", "cp932_table.cpp"))
    target = sys.argv[1] if len(sys.argv) > 1 else default
    decode = Converter(b"UTF-16LE", b"CP932")
    encode = Converter(b"CP932", b"UTF-16LE")

    single = [one_unit(decode(bytes([b]))) for b in range(256)]
    for lead in LEADS:
        if single[lead] is not None:
            sys.exit(f"gen-cp932: lead byte {lead:#x} decodes alone")

    rows = {}
    codes_of = {}  # character -> every code that decodes to it, in code order
    for b, ch in enumerate(single):
        if ch is not None:
            codes_of.setdefault(ch, []).append(b)
    for lead in LEADS:
        row = []
        for trail in range(256):
            ch = one_unit(decode(bytes([lead, trail])))
            if not TRAIL_FIRST <= trail <= TRAIL_LAST or trail == 0x7F:
                if ch is not None:
                    sys.exit(f"gen-cp932: pair {lead:#x} {trail:#x} lies outside the trail range")
                continue
            if ch == 0:
                sys.exit(f"gen-cp932: pair {lead:#x} {trail:#x} decodes to U+0000")
            row.append(ch or 0)
            if ch is not None:
                codes_of.setdefault(ch, []).append(lead << 8 | trail)
        # Rows keep a slot for 0x7F so that a trail byte indexes its row directly.
        row.insert(0x7F - TRAIL_FIRST, 0)
        if any(row):
            rows[lead] = row

    choices = []
    for ch in sorted(codes_of):
        chosen = code_of(encode(ch.to_bytes(2, "little")))
        if chosen is None:
            sys.exit(f"gen-cp932: U+{ch:04X} decodes but does not encode")
        if chosen not in codes_of[ch]:
            sys.exit(f"gen-cp932: U+{ch:04X} encodes to {chosen:#x}, which decodes otherwise")
        if len(codes_of[ch]) > 1:
            choices.append((ch, chosen))

    one_way = []
    for ch in range(0x10000):
        if 0xD800 <= ch <= 0xDFFF or ch in codes_of:
            continue
        code = code_of(encode(ch.to_bytes(2, "little")))
        if code is not None:
            one_way.append((ch, code))

    write(target, single, rows, choices, one_way)


def hex_list(values, per_line, indent="    "):
    lines = []
    for i in range(0, len(values), per_line):
        lines.append(indent + ", ".join(f"0x{v:04X}" for v in values[i:i + per_line]) + ",")
    return lines


def pair_list(pairs, per_line=6):
    return ["    " + " ".join(f"{{0x{c:04X}, 0x{k:04X}}}," for c, k in pairs[i:i + per_line])
            for i in range(0, len(pairs), per_line)]


def write(target, single, rows, choices, one_way):
    out = [
        "// The data of the code-page-932 codec: what every code decodes to, which code a character with",
        "// several codes encodes to, and the characters that encode one way to a code of another character.",
        "// Written by scripts/gen-cp932.py; do not edit by hand.",
        '#include "zkutil/cp932_table.h"',
        "",
        "namespace zk::cp932 {",
        "",
        "// The character of each one-byte code; kNoChar where the byte is a lead byte or has no character.",
        "constexpr char16_t kSingleByte[256] = {",
    ]
    out += hex_list([kNoChar if ch is None else ch for ch in single], 12)
    out += ["};", ""]

    lead_index = [-1] * 256
    for i, lead in enumerate(sorted(rows)):
        lead_index[lead] = i
    out += ["// The row of each lead byte in kPairRows, -1 for a byte that begins no pair.",
            "constexpr signed char kLeadRow[256] = {"]
    for i in range(0, 256, 16):
        out.append("    " + ", ".join(f"{v:2d}" for v in lead_index[i:i + 16]) + ",")
    out += ["};", ""]

    out += [f"// By lead byte, the characters of the trail bytes 0x{TRAIL_FIRST:02X}-0x{TRAIL_LAST:02X}; "
            "0 where the pair has none.",
            f"constexpr char16_t kPairRows[{len(rows)}][kRowSize] = {{"]
    for lead in sorted(rows):
        out.append(f"    {{  // 0x{lead:02X}")
        out += hex_list(rows[lead], 12, "        ")
        out.append("    },")
    out += ["};", ""]

    out += ["// Characters with several codes and the code they encode to.",
            f"constexpr std::size_t kEncodeChoiceCount = {len(choices)};",
            "constexpr CodeOfChar kEncodeChoices[kEncodeChoiceCount] = {"]
    out += pair_list(choices)
    out += ["};", ""]

    out += ["// Characters without a code of their own that encode to the code of a look-alike.",
            f"constexpr std::size_t kOneWayCount = {len(one_way)};",
            "constexpr CodeOfChar kOneWay[kOneWayCount] = {"]
    out += pair_list(one_way)
    out += ["};", "", "}  // namespace zk::cp932", ""]

    write_table("gen-cp932", target, out,
                f"{len(rows)} lead rows, {len(choices)} encode choices, {len(one_way)} one-way mappings")


def write_table(tool, target, lines, summary):
    """Writes the generated lines to `target`; a table that would name the converters it was made with
    is refused, since the sources say nothing of where their rows came from."""
    text = "\n".join(lines)
    for word in ("iconv", "glibc", "GNU"):
        if word.lower() in text.lower():
            sys.exit(f"{tool}: the output would name {word}")
    with open(target, "w", encoding="ascii", newline="\n") as f:
        f.write(text)
    print(f"{tool}: {summary} -> {target}")


kNoChar = 0xFFFF

if __name__ == "__main__":
    main()
