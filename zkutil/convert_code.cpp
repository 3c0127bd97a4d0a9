// Shift-JIS to and from EUC-JP and JIS (ISO-2022-JP), for the JIS X 0208 set with the NEC row 13 and
// the NEC-selected IBM rows, and half-width kana; EUC-JP's three-byte characters and JIS's JIS X 0213
// planes are read too, for the characters code page 932 holds.
#include <algorithm>
#include <array>
#include <bitset>
#include <cstring>
#include <mutex>

#include "zkutil/euc3_table.h"
#include "zkutil/jisx0213_table.h"
#include "zkutil/sjis_internal.h"
#include "zkutil/zkutil.h"

using zk::detail::byteAt;
using zk::detail::isHalfKana;

namespace {

constexpr char kEsc = 0x1B;

bool isEucByte(unsigned b) { return b >= 0xA1 && b <= 0xFE; }
bool isJisByte(unsigned b) { return b >= 0x21 && b <= 0x7E; }

// Appends the Shift-JIS pair of a JIS row/cell code, or '?' when the set has no such
// character; returns the ZK_CONV_* bits.
unsigned appendJisAsSjis(unsigned jis, std::string& out) {
    unsigned sjis = zk::detail::jisToSjisCode(jis);
    if (!zk::detail::isJisRowPair(sjis)) {
        out += '?';
        return ZK_CONV_LOST;
    }
    zk::detail::appendCode(out, sjis);
    return ZK_CONV_EXACT;
}

// The Shift-JIS code of each JIS row/cell pair of the 94 x 94 rows (0 where code page 932 has no
// character there), so that reading EUC-JP asks no codec per character.
struct JisRows {
    std::uint16_t sjis[94][94];
};

const JisRows& jisRows() {
    static const JisRows rows = [] {
        JisRows r{};
        for (unsigned j1 = 0; j1 < 94; ++j1)
            for (unsigned j2 = 0; j2 < 94; ++j2) {
                const unsigned sjis = zk::detail::jisToSjisCode((j1 + 0x21) << 8 | (j2 + 0x21));
                if (zk::detail::isJisRowPair(sjis)) r.sjis[j1][j2] = static_cast<std::uint16_t>(sjis);
            }
        return r;
    }();
    return rows;
}

// The code page's code of a three-byte character (the two bytes after 0x8F), 0 when it has none.
unsigned threeByteToSjis(unsigned euc) {
    const zk::euc3::Pair* at = std::lower_bound(zk::euc3::begin(), zk::euc3::end(), euc,
                                                [](const zk::euc3::Pair& p, unsigned e) { return p.euc < e; });
    return at != zk::euc3::end() && at->euc == euc ? at->sjis : 0;
}

// The three-byte form noted in `threeByte` of a code page code, 0 when none is. Most codes have no
// such form at all, which one look at a table built once says.
unsigned threeByteFormOf(unsigned sjis, const std::vector<std::uint16_t>& threeByte) {
    static const std::bitset<0x10000> hasForm = [] {
        std::bitset<0x10000> codes;
        for (const zk::euc3::Pair* p = zk::euc3::begin(); p != zk::euc3::end(); ++p) codes.set(p->sjis);
        return codes;
    }();
    if (!hasForm.test(sjis & 0xFFFF)) return 0;
    for (std::uint16_t euc : threeByte)
        if (threeByteToSjis(euc) == sjis) return euc;
    return 0;
}

// What one Shift-JIS character at p becomes on the way to EUC-JP or JIS.
struct SjisUnit {
    enum Kind { kSingle, kPair, kLost } kind;
    unsigned value;  // the byte of kSingle, the JIS code of kPair
    int length;
};

SjisUnit readSjis(const char* p, const char* end) {
    unsigned b = byteAt(p);
    int length = zk::detail::charLength(p, end);
    if (length == 2) {
        unsigned sjis = b << 8 | byteAt(p + 1);
        // An IBM extension goes out as its twin of the arithmetic rows: the same character, which
        // reads back under that code.
        if (unsigned twin = zk::detail::jisRowTwinOfIbm(sjis)) sjis = twin;
        if (zk::detail::isJisRowPair(sjis)) return {SjisUnit::kPair, zk::detail::sjisToJisCode(sjis), 2};
        return {SjisUnit::kLost, 0, 2};
    }
    if (b < 0x80 || isHalfKana(b)) return {SjisUnit::kSingle, b, 1};
    return {SjisUnit::kLost, 0, 1};  // a lone lead byte, 0x80, 0xA0, 0xFD-0xFF
}

}  // namespace

namespace zk::detail {

unsigned jisRowTwinOfIbm(unsigned sjis) {
    constexpr unsigned kFirst = 0xFA40, kLast = 0xFC4B;
    if (sjis < kFirst || sjis > kLast) return 0;
    // Built once from the codec: for each IBM extension code, the code of the arithmetic rows that
    // decodes to the same character, the standard symbols preferred (as EUC-JP-MS writes ￢ and ∵),
    // then the NEC row 13, then the NEC-selected IBM rows.
    static std::array<unsigned short, kLast - kFirst + 1> twins{};
    static std::once_flag built;
    std::call_once(built, [] {
        auto consider = [](unsigned lead) {
            for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
                const unsigned code = lead << 8 | trail;
                const int ch = cp932ToUnicode(code);
                if (trail == 0x7F || ch < 0) continue;
                for (unsigned ibm = kFirst; ibm <= kLast; ++ibm)
                    if (twins[ibm - kFirst] == 0 && cp932ToUnicode(ibm) == ch)
                        twins[ibm - kFirst] = static_cast<unsigned short>(code);
            }
        };
        for (unsigned lead = 0x81; lead <= 0x84; ++lead) consider(lead);
        consider(0x87);
        consider(0xED);
        consider(0xEE);
    });
    return twins[sjis - kFirst];
}

}  // namespace zk::detail

bool trans_SJIS_EUC(const char* begin, const char* end, std::string& out, unsigned* status,
                    const std::vector<std::uint16_t>* threeByte) {
    out.clear();
    out.reserve(static_cast<std::size_t>(end - begin) + 16);
    unsigned result = ZK_CONV_EXACT;
    for (const char* p = begin; p < end;) {
        if (threeByte && !threeByte->empty() && zk::detail::charLength(p, end) == 2) {
            if (unsigned euc = threeByteFormOf(byteAt(p) << 8 | byteAt(p + 1), *threeByte)) {
                out += '\x8F';
                out += static_cast<char>(euc >> 8);
                out += static_cast<char>(euc & 0xFF);
                p += 2;
                continue;
            }
        }
        SjisUnit unit = readSjis(p, end);
        p += unit.length;
        switch (unit.kind) {
        case SjisUnit::kPair:
            out += static_cast<char>(unit.value >> 8 | 0x80);
            out += static_cast<char>((unit.value & 0xFF) | 0x80);
            break;
        case SjisUnit::kSingle:
            if (isHalfKana(unit.value)) out += '\x8E';
            out += static_cast<char>(unit.value);
            break;
        case SjisUnit::kLost:
            out += '?';
            result |= ZK_CONV_LOST;
            break;
        }
    }
    if (status) *status = result;
    return zk::detail::differs(begin, end, out);
}

char* eucToSjisBuffer(const char* text, std::size_t length, char* out, unsigned& status,
                      std::vector<std::uint16_t>* threeByte) {
    const JisRows& rows = jisRows();
    const char* p = text;
    const char* const end = text + length;
    unsigned result = ZK_CONV_EXACT;
    while (p < end) {
        // ASCII eight bytes at a time: most lines of a dictionary or a program are mostly ASCII.
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            if (word & 0x8080808080808080ull) break;
            std::memmove(out, p, 8);
            out += 8;
            p += 8;
        }
        if (p == end) break;
        const unsigned b = byteAt(p);
        const std::ptrdiff_t left = end - p;
        if (b < 0x80) {
            *out++ = static_cast<char>(b);
            p += 1;
        } else if (isEucByte(b) && left >= 2 && isEucByte(byteAt(p + 1))) {
            if (const unsigned sjis = rows.sjis[b - 0xA1][byteAt(p + 1) - 0xA1]) {
                *out++ = static_cast<char>(sjis >> 8);
                *out++ = static_cast<char>(sjis & 0xFF);
            } else {
                *out++ = '?';
                result |= ZK_CONV_LOST;
            }
            p += 2;
        } else if (b == 0x8E && left >= 2 && isHalfKana(byteAt(p + 1))) {
            *out++ = p[1];
            p += 2;
        } else if (b == 0x8F && left >= 3 && isEucByte(byteAt(p + 1)) && isEucByte(byteAt(p + 2))) {
            const unsigned euc = byteAt(p + 1) << 8 | byteAt(p + 2);
            if (const unsigned sjis = threeByteToSjis(euc)) {
                *out++ = static_cast<char>(sjis >> 8);
                *out++ = static_cast<char>(sjis & 0xFF);
                if (threeByte) {
                    auto at = std::lower_bound(threeByte->begin(), threeByte->end(), euc);
                    if (at == threeByte->end() || *at != euc) threeByte->insert(at, static_cast<std::uint16_t>(euc));
                }
            } else {
                *out++ = '?';  // a character of the supplementary set that Shift-JIS cannot hold
                result |= ZK_CONV_LOST;
            }
            p += 3;
        } else {
            // A byte that begins no complete character is lost alone; what follows it, a line end
            // in particular, is read on its own.
            *out++ = '?';
            result |= ZK_CONV_LOST;
            p += 1;
        }
    }
    status |= result;
    return out;
}

unsigned eucThreeByteToSjis(unsigned twoBytes) { return threeByteToSjis(twoBytes); }

bool trans_EUC_SJIS(const char* begin, const char* end, std::string& out, unsigned* status) {
    out.resize(static_cast<std::size_t>(end - begin));
    unsigned result = ZK_CONV_EXACT;
    char* last = eucToSjisBuffer(begin, static_cast<std::size_t>(end - begin), out.data(), result);
    out.resize(static_cast<std::size_t>(last - out.data()));
    if (status) *status = result;
    return zk::detail::differs(begin, end, out);
}

namespace {

// The sets JIS text switches between. kOtherDouble and kOtherSingle are sets this library does not
// carry (JIS X 0212, the Chinese and Korean sets of other ISO-2022 texts): their characters are lost.
enum JisMode : int { kInRoman, kInKana, kInKanji, kInX0213Plane1, kInX0213Plane2, kInOtherDouble, kInOtherSingle };

// An escape sequence at p (p[0] is ESC): ESC, any bytes 0x20-0x2F, then one final byte 0x30-0x7E. Its
// length, with *complete false when no final byte comes before the end: then the length covers the ESC
// and the bytes that would have led up to one (a stray or cut escape).
std::size_t escapeLength(const char* p, const char* end, bool* complete) {
    const char* q = p + 1;
    while (q < end && byteAt(q) >= 0x20 && byteAt(q) <= 0x2F) ++q;
    *complete = q < end && byteAt(q) >= 0x30 && byteAt(q) <= 0x7E;
    return static_cast<std::size_t>(q - p) + (*complete ? 1 : 0);
}

// What a complete escape sequence of `length` bytes does to the G0 set, which JIS text uses alone:
// the mode it selects, or -1 when it designates no G0 set (a G1-G3 designation, a control sequence),
// so the mode stays. *known is false for a set or sequence this library cannot read.
int modeOfEscape(const char* p, std::size_t length, bool* known) {
    const char c1 = p[1], c2 = length > 2 ? p[2] : 0, c3 = length > 3 ? p[3] : 0;
    *known = true;
    if (length == 3 && c1 == '$' && (c2 == 'B' || c2 == '@')) return kInKanji;
    if (length == 3 && c1 == '(' && (c2 == 'B' || c2 == 'J')) return kInRoman;
    if (length == 3 && c1 == '(' && c2 == 'I') return kInKana;
    if (length == 4 && c1 == '$' && c2 == '(') {
        if (c3 == 'B' || c3 == '@') return kInKanji;
        if (c3 == 'O' || c3 == 'Q') return kInX0213Plane1;  // the 2000 and 2004 editions of plane 1
        if (c3 == 'P') return kInX0213Plane2;
    }
    *known = false;
    if (length == 3 && c1 == '$') return kInOtherDouble;
    if (length == 4 && c1 == '$' && c2 == '(') return kInOtherDouble;
    if (length == 3 && c1 == '(') return kInOtherSingle;
    return -1;
}

// The code-page-932 code of a JIS X 0213 cell (plane 1 or 2, row and cell 0x21-0x7E), 0 when code page
// 932 has none. The JIS X 0208 cells of plane 1 read as JIS X 0208 does.
unsigned x0213ToSjis(unsigned plane, unsigned jis) {
    const unsigned row = (jis >> 8) - 0x20;
    const unsigned sjis = zk::detail::jisToSjisCode(jis);
    if (plane == 1 && ((row >= 1 && row <= 8) || (row >= 16 && row <= 84)) && zk::cp932ToUnicode(sjis) >= 0)
        return sjis;
    const std::uint32_t key = plane << 16 | jis;
    const zk::jisx0213::CellCode* first = zk::jisx0213::kCells;
    const zk::jisx0213::CellCode* last = first + zk::jisx0213::kCellCount;
    const auto* found = std::lower_bound(first, last, key, [](const zk::jisx0213::CellCode& c, std::uint32_t k) {
        return c.cell < k;
    });
    return found != last && found->cell == key ? found->code : 0;
}

}  // namespace

bool trans_JIS_SJIS(const char* begin, const char* end, std::string& out, unsigned* status, int* shiftState) {
    out.clear();
    out.reserve(static_cast<std::size_t>(end - begin));
    unsigned result = ZK_CONV_EXACT;
    int mode = shiftState && *shiftState >= kInRoman && *shiftState <= kInOtherSingle ? *shiftState : kInRoman;
    auto lose = [&] {
        out += '?';
        result |= ZK_CONV_LOST;
    };
    for (const char* p = begin; p < end;) {
        unsigned b = byteAt(p);
        std::ptrdiff_t left = end - p;
        if (b == 0x1B) {
            // An escape is never text: one this library reads switches the set, any other (and a stray
            // ESC, which JIS cannot hold as a character) is one lost character.
            bool complete = false, known = false;
            const std::size_t length = escapeLength(p, end, &complete);
            const int next = complete ? modeOfEscape(p, length, &known) : -1;
            if (next >= 0) mode = next;
            if (!known) lose();
            p += length;
        } else if (b < 0x21 || b == 0x7F) {
            // Controls, blank and line ends stand alone in every mode: two-byte mode never pairs them.
            out += static_cast<char>(b);
            p += 1;
        } else if (b >= 0x80) {
            // 8-bit half-width kana pass as they are, as earlier saves wrote them.
            if (isHalfKana(b))
                out += static_cast<char>(b);
            else
                lose();
            p += 1;
        } else if (mode == kInRoman) {
            out += static_cast<char>(b);
            p += 1;
        } else if (mode == kInKana) {
            if (b <= 0x5F)
                out += static_cast<char>(b | 0x80);
            else
                lose();
            p += 1;
        } else if (mode == kInOtherSingle) {
            lose();
            p += 1;
        } else if (left >= 2 && isJisByte(byteAt(p + 1))) {
            const unsigned jis = b << 8 | byteAt(p + 1);
            if (mode == kInKanji) {
                result |= appendJisAsSjis(jis, out);
            } else if (mode == kInOtherDouble) {
                lose();
            } else if (unsigned sjis = x0213ToSjis(mode == kInX0213Plane1 ? 1 : 2, jis)) {
                zk::detail::appendCode(out, sjis);
            } else {
                lose();
            }
            p += 2;
        } else {
            lose();  // half of a pair
            p += 1;
        }
    }
    if (shiftState) *shiftState = mode;
    if (status) *status = result;
    return zk::detail::differs(begin, end, out);
}

bool trans_SJIS_JIS(const char* begin, const char* end, std::string& out, char romanLetter,
                    unsigned* status) {
    out.clear();
    out.reserve(static_cast<std::size_t>(end - begin) + 16);
    unsigned result = ZK_CONV_EXACT;
    // Half-width katakana go in runs of their own escape, 7-bit as the rest, as code page 50221 readers
    // and the reader of this library take them; raw 8-bit bytes would make the text read as Shift-JIS.
    enum { kOneByte, kKana, kKanji } mode = kOneByte;
    for (const char* p = begin; p < end;) {
        SjisUnit unit = readSjis(p, end);
        p += unit.length;
        if (unit.kind == SjisUnit::kPair) {
            if (mode != kKanji) out.append({kEsc, '$', 'B'});
            mode = kKanji;
            out += static_cast<char>(unit.value >> 8);
            out += static_cast<char>(unit.value & 0xFF);
            continue;
        }
        if (unit.kind == SjisUnit::kSingle && isHalfKana(unit.value)) {
            if (mode != kKana) out.append({kEsc, '(', 'I'});
            mode = kKana;
            out += static_cast<char>(unit.value & 0x7F);
            continue;
        }
        if (mode != kOneByte) out.append({kEsc, '(', romanLetter});
        mode = kOneByte;
        // A raw ESC would be read back as the start of an escape: JIS cannot hold it as a character.
        if (unit.kind == SjisUnit::kSingle && unit.value != 0x1B) {
            out += static_cast<char>(unit.value);
        } else {
            out += '?';
            result |= ZK_CONV_LOST;
        }
    }
    if (mode != kOneByte) out.append({kEsc, '(', 'B'});
    if (status) *status = result;
    return zk::detail::differs(begin, end, out);
}

namespace {

template <class Convert>
unsigned convertInPlace(std::string& text, Convert convert) {
    std::string out;
    unsigned status = ZK_CONV_EXACT;
    if (convert(text.data(), text.data() + text.size(), out, &status)) text.swap(out);
    return status;
}

}  // namespace

unsigned trans_SJIS_EUC(std::string& text) {
    return convertInPlace(text, [](const char* b, const char* e, std::string& o, unsigned* s) {
        return trans_SJIS_EUC(b, e, o, s);
    });
}

unsigned trans_EUC_SJIS(std::string& text) {
    return convertInPlace(text, [](const char* b, const char* e, std::string& o, unsigned* s) {
        return trans_EUC_SJIS(b, e, o, s);
    });
}

unsigned trans_JIS_SJIS(std::string& text) {
    return convertInPlace(text, [](const char* b, const char* e, std::string& o, unsigned* s) {
        return trans_JIS_SJIS(b, e, o, s);
    });
}

unsigned trans_SJIS_JIS(std::string& text) {
    return convertInPlace(text, [](const char* b, const char* e, std::string& o, unsigned* s) {
        return trans_SJIS_JIS(b, e, o, 'B', s);
    });
}

unsigned trans_SJIS_Unicode(std::string& text) {
    std::u16string units;
    unsigned status = zk::sjisToUtf16(text.data(), text.size(), units);
    std::string bytes;
    bytes.reserve(units.size() * 2);
    for (char16_t u : units) {
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    text.swap(bytes);
    return status;
}
