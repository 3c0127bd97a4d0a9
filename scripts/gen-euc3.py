#!/usr/bin/env python3
"""Writes zkutil/euc3_table.cpp: the three-byte characters of EUC-JP (0x8F and two bytes 0xA1-0xFE)
that code page 932 holds, with the code page's code of each.

Every three-byte code is decoded by the C library's EUC-JP-MS converter (iconv through ctypes), and
the character it gives is encoded to code page 932; a character that comes back the same from that
code is kept. The user area is left out: its codes are no characters of either set. The output says
nothing of where its rows came from.

Usage: scripts/gen-euc3.py [output]   (default: zkutil/euc3_table.cpp beside this script)
"""
import os
import runpy
import sys
import types

here = os.path.dirname(os.path.abspath(__file__))
# The code page generator's converters and table writer (its name is no module name).
gen = types.SimpleNamespace(**runpy.run_path(os.path.join(here, "gen-cp932.py")))


def main():
    default = os.path.normpath(os.path.join(here, "..", "zkutil", "euc3_table.cpp"))
    target = sys.argv[1] if len(sys.argv) > 1 else default
    decode = gen.Converter(b"UTF-16LE", b"EUC-JP-MS")
    encode = gen.Converter(b"CP932", b"UTF-16LE")
    back = gen.Converter(b"UTF-16LE", b"CP932")
    pairs = []
    for first in range(0xA1, 0xFF):
        for second in range(0xA1, 0xFF):
            ch = gen.one_unit(decode(bytes([0x8F, first, second])))
            if ch is None or 0xE000 <= ch <= 0xF8FF:
                continue
            unit = ch.to_bytes(2, "little")
            code = gen.code_of(encode(unit))
            if code is None or code < 0x100 or back(code.to_bytes(2, "big")) != unit:
                continue
            pairs.append((first << 8 | second, code))
    out = [
        "// The three-byte characters of EUC-JP that code page 932 holds: the two bytes after 0x8F and the",
        "// code page's code of the same character, in the order of the EUC-JP codes.",
        "// Written by scripts/gen-euc3.py; do not edit by hand.",
        '#include "zkutil/euc3_table.h"',
        "",
        "namespace zk::euc3 {",
        "",
        f"constexpr std::size_t kCount = {len(pairs)};",
        "constexpr Pair kPairs[kCount] = {",
    ]
    out += gen.pair_list(pairs)
    out += ["};", "", "const Pair* begin() { return kPairs; }", "const Pair* end() { return kPairs + kCount; }",
            "", "}  // namespace zk::euc3", ""]
    gen.write_table("gen-euc3", target, out, f"{len(pairs)} characters")


if __name__ == "__main__":
    main()
