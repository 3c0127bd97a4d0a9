#!/usr/bin/env python3
"""Writes zkutil/jisx0213_table.cpp: the characters of the two planes of JIS X 0213 that code page 932
holds, beyond the JIS X 0208 cells of plane 1 (which the arithmetic mapping reads), with their codes.

The rows come from the C library's own converters (iconv through ctypes), asked cell by cell: each cell
of plane 1 and plane 2 is decoded from its EUC form, and a character that is one UTF-16 unit is
encoded to code page 932; only a code that decodes back to the same character is kept. The cells of
plane 1 that JIS X 0208 has are left to the arithmetic mapping, and the script checks that the rule the
reader uses to tell them (rows 1-8 and 16-84, the pair known to code page 932) picks exactly those
cells. The output says nothing of where its rows came from.

Usage: scripts/gen-jisx0213.py [output]   (default: zkutil/jisx0213_table.cpp beside this script)
"""
import os
import runpy
import sys
import types

here = os.path.dirname(os.path.abspath(__file__))
# The code page generator's converters and table writer (its name is no module name).
gen_cp932 = types.SimpleNamespace(**runpy.run_path(os.path.join(here, "gen-cp932.py")))
Converter, one_unit, code_of = gen_cp932.Converter, gen_cp932.one_unit, gen_cp932.code_of


def arithmetic_sjis(row, cell):
    """The Shift-JIS code of a JIS row/cell pair (0x21-0x7E each) by the standard arithmetic."""
    s1 = ((row + 1) >> 1) + (0x70 if row <= 0x5E else 0xB0)
    s2 = cell + ((0x20 if cell >= 0x60 else 0x1F) if row & 1 else 0x7E)
    return s1 << 8 | s2


def main():
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.normpath(
        os.path.join(here, "..", "zkutil", "jisx0213_table.cpp"))
    from_x0213 = Converter(b"UTF-16LE", b"EUC-JISX0213")
    from_x0208 = Converter(b"UTF-16LE", b"EUC-JP")
    from_cp932 = Converter(b"UTF-16LE", b"CP932")
    to_cp932 = Converter(b"CP932", b"UTF-16LE")

    # A character code page 932 has twice, in the IBM rows and in the rows JIS carries, is kept under
    # the second code (the standard symbols first, then the NEC row 13, then the NEC-selected IBM rows),
    # the one a JIS save writes and reads back.
    twins = {}
    for lead in (0x81, 0x82, 0x83, 0x84, 0x87, 0xED, 0xEE):
        for trail in range(0x40, 0xFD):
            if trail == 0x7F:
                continue
            ch = one_unit(from_cp932(bytes([lead, trail])))
            if ch is None:
                continue
            ibm = code_of(to_cp932(ch.to_bytes(2, "little")))
            if ibm is not None and ibm >= 0xFA40 and ibm not in twins:
                twins[ibm] = lead << 8 | trail

    cells = []  # (plane << 16 | row << 8 | cell, code page 932 code)
    for plane in (1, 2):
        for row in range(0x21, 0x7F):
            for cell in range(0x21, 0x7F):
                euc = bytes([row | 0x80, cell | 0x80])
                if plane == 1:
                    in_x0208 = from_x0208(euc) is not None
                    sjis = arithmetic_sjis(row, cell)
                    by_rule = (1 <= row - 0x20 <= 8 or 16 <= row - 0x20 <= 84) and \
                        one_unit(from_cp932(bytes([sjis >> 8, sjis & 0xFF]))) is not None
                    if in_x0208 != by_rule:
                        sys.exit(f"gen-jisx0213: the JIS X 0208 rule is wrong at {row:#x} {cell:#x}")
                    if in_x0208:
                        continue
                else:
                    euc = b"\x8f" + euc
                ch = one_unit(from_x0213(euc))
                if ch is None:
                    continue
                code = code_of(to_cp932(ch.to_bytes(2, "little")))
                if code is None or code < 0x100:
                    continue  # none, or an ASCII look-alike: the cell stays a lost character
                if one_unit(from_cp932(bytes([code >> 8, code & 0xFF]))) != ch:
                    continue  # only a look-alike's code
                code = twins.get(code, code)
                cells.append((plane << 16 | row << 8 | cell, code))

    out = [
        "// The characters of JIS X 0213 that code page 932 holds outside the JIS X 0208 cells of plane 1,",
        "// with their codes, ordered by plane, row and cell. Written by scripts/gen-jisx0213.py; do not edit",
        "// by hand.",
        '#include "zkutil/jisx0213_table.h"',
        "",
        "namespace zk::jisx0213 {",
        "",
        f"constexpr std::size_t kCellCount = {len(cells)};",
        "constexpr CellCode kCells[kCellCount] = {",
    ]
    for i in range(0, len(cells), 5):
        out.append("    " + " ".join(f"{{0x{k:05X}, 0x{c:04X}}}," for k, c in cells[i:i + 5]))
    out += ["};", "", "}  // namespace zk::jisx0213", ""]
    gen_cp932.write_table("gen-jisx0213", target, out, f"{len(cells)} cells")


if __name__ == "__main__":
    main()
