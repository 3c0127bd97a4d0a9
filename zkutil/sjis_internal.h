// Helpers shared by the conversions of zkutil; not part of its interface.
#pragma once

#include <string>

#include "zkutil/zkutil.h"

namespace zk::detail {

inline unsigned char byteAt(const char* p) { return static_cast<unsigned char>(*p); }

inline bool isHalfKana(unsigned b) { return b >= 0xA1 && b <= 0xDF; }  // with ｡ to ﾟ

// The length of the character at p: 2 only for a lead byte followed, before end, by a valid
// trail byte, so that a lone lead byte never takes a line end or anything else with it.
inline int charLength(const char* p, const char* end) {
    return isDBCSLeadByte(byteAt(p)) && end - p >= 2 && isDBCSSecondByte(byteAt(p + 1)) ? 2 : 1;
}

inline void appendCode(std::string& out, unsigned code) {
    if (code > 0xFF) out += static_cast<char>(code >> 8);
    out += static_cast<char>(code & 0xFF);
}

// True when the conversion wrote something other than its input.
inline bool differs(const char* begin, const char* end, const std::string& out) {
    return out.size() != static_cast<std::size_t>(end - begin) ||
           out.compare(0, out.size(), begin, out.size()) != 0;
}

// Shift-JIS pair <-> JIS X 0208 row/cell bytes (0x21-0x7E each), by the standard arithmetic.
inline unsigned sjisToJisCode(unsigned sjis) {
    unsigned s1 = sjis >> 8, s2 = sjis & 0xFF;
    unsigned j1 = (s1 - (s1 >= 0xE0 ? 0xB0 : 0x70)) << 1;
    unsigned j2;
    if (s2 < 0x9F) {
        j1 -= 1;
        j2 = s2 - (s2 >= 0x80 ? 0x20 : 0x1F);
    } else {
        j2 = s2 - 0x7E;
    }
    return j1 << 8 | j2;
}

inline unsigned jisToSjisCode(unsigned jis) {
    unsigned j1 = jis >> 8, j2 = jis & 0xFF;
    unsigned s1 = ((j1 + 1) >> 1) + (j1 <= 0x5E ? 0x70 : 0xB0);
    unsigned s2 = j2 + ((j1 & 1) ? (j2 >= 0x60 ? 0x20 : 0x1F) : 0x7E);
    return s1 << 8 | s2;
}

// True when the Shift-JIS pair has a place in the 94 x 94 rows that EUC-JP and JIS carry by the
// arithmetic mapping, and code page 932 knows it: JIS X 0208 with the NEC row 13 (lead 0x87, JIS row
// 0x2D) and the NEC-selected IBM rows (leads 0xED/0xEE, JIS rows 0x79-0x7C). The user area and the IBM
// rows from lead 0xF0 lie beyond row 0x7E.
inline bool isJisRowPair(unsigned sjis) {
    return (sjis >> 8) < 0xF0 && zk::cp932ToUnicode(sjis) >= 0;
}

// The code of the IBM extension rows (0xFA40-0xFC4B) that the arithmetic rows hold the same character
// under: its twin in the NEC-selected IBM rows, the NEC row 13 or the standard symbols; 0 for any other
// code and for one without a twin.
unsigned jisRowTwinOfIbm(unsigned sjis);

}  // namespace zk::detail
