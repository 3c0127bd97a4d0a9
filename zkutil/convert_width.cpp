// Width, kana, case and blank conversions of Shift-JIS ranges.
#include "zkutil/sjis_internal.h"
#include "zkutil/zkutil.h"

using zk::detail::appendCode;
using zk::detail::byteAt;
using zk::detail::charLength;
using zk::detail::isHalfKana;

namespace {

bool isDigit(unsigned b) { return b >= '0' && b <= '9'; }
bool isAlnum(unsigned b) { return isDigit(b) || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }

// Which one-byte characters a conversion to full width takes.
enum class Reach { kAll, kKana, kAlnum, kDigit };

// Bytes outside these ranges stay as they are under each reach: controls, line ends, tabs and 0x7F
// fail the kAll test, which starts at the blank (0x20).
bool reaches(Reach reach, unsigned b) {
    switch (reach) {
    case Reach::kAll: return (b >= 0x20 && b <= 0x7E) || isHalfKana(b);
    case Reach::kKana: return isHalfKana(b);
    case Reach::kAlnum: return isAlnum(b);
    case Reach::kDigit: return isDigit(b);
    }
    return false;
}

// Copies the range, replacing each character that `convert` turns into other bytes. `convert`
// gets the character (one or two bytes) and its length, and may take more bytes by raising it.
template <class Convert>
bool mapCharacters(const char* begin, const char* end, std::string& out, Convert convert) {
    // Clearing comes before the first read, so the range must not lie inside `out`.
    out.clear();
    out.reserve(static_cast<std::size_t>(end - begin) + 8);
    bool changed = false;
    for (const char* p = begin; p < end;) {
        int length = charLength(p, end);
        // `convert` must append nothing when it returns false, because the original bytes are then
        // copied here and would follow whatever it had written.
        if (convert(p, end, length, out)) {
            changed = true;
        } else {
            out.append(p, static_cast<std::size_t>(length));
        }
        // The step uses the length as `convert` left it, so a mark taken together with its kana is
        // not read again as a character of its own.
        p += length;
    }
    // `out` holds the whole text even when this is false; the result only tells whether some
    // character was replaced.
    return changed;
}

bool toZenkaku(const char* begin, const char* end, std::string& out, Reach reach) {
    return mapCharacters(begin, end, out, [reach](const char* p, const char* end, int& length, std::string& out) {
        unsigned b = byteAt(p);
        // A zero table entry means there is no full-width form, and the byte is copied unchanged.
        if (length != 1 || !reaches(reach, b) || toZenkakuTable[b] == 0) return false;
        // The mark is the byte after the character, so at least two bytes must remain before it
        // may be read.
        if (isHalfKana(b) && end - p >= 2) {
            // A kana and its voiced or semi-voiced mark become one full-width kana.
            unsigned mark = byteAt(p + 1);
            // The tables give the trail byte under lead 0x83, or 0 when the kana does not combine
            // with that mark. For example ｶ (0xB6) followed by 0xDE becomes ガ (0x83 0x4B). Without
            // a combination the kana is converted alone and the mark is met in the next round.
            unsigned trail = mark == 0xDE ? kanaDakutenTable[b] : mark == 0xDF ? kanaHanDakutenTable[b] : 0;
            if (trail != 0) {
                out += '\x83';
                out += static_cast<char>(trail);
                length = 2;
                return true;
            }
        }
        appendCode(out, toZenkakuTable[b]);
        return true;
    });
}

// The one-byte form of a full-width character that `reach` takes, 0 when there is none; kana with
// a mark give the kana in the low and the mark in the high byte.
unsigned hankakuOf(unsigned lead, unsigned trail, Reach reach) {
    // Lead 0x82 holds digits, capitals and small letters in three separate runs: 0x8260 gives 'A'
    // and 0x8281 gives 'a'. Hiragana share this lead but fall outside the runs, so b stays 0.
    if (lead == 0x82) {
        unsigned b = 0;
        if (trail >= 0x4F && trail <= 0x58) b = '0' + (trail - 0x4F);
        else if (trail >= 0x60 && trail <= 0x79) b = 'A' + (trail - 0x60);
        else if (trail >= 0x81 && trail <= 0x9A) b = 'a' + (trail - 0x81);
        // The reach is checked on the one-byte result, so with kDigit a full-width letter gives 0
        // and stays wide.
        return b != 0 && reach != Reach::kKana && reaches(reach, b) ? b : 0;
    }
    // Symbols and katakana, handled below, are neither letters nor digits, so these two reaches
    // end here.
    if (reach == Reach::kAlnum || reach == Reach::kDigit) return 0;
    if (lead == 0x81) {
        // A zero entry needs no test of its own, as no reach takes byte 0.
        unsigned b = toHankakuTable81[trail];
        return reaches(reach, b) ? b : 0;
    }
    // Only kAll and kKana get this far, and both take katakana, so the entry needs no reach check.
    if (lead == 0x83) return toHankakuTable83[trail];
    return 0;
}

bool toHankaku(const char* begin, const char* end, std::string& out, Reach reach) {
    return mapCharacters(begin, end, out, [reach](const char* p, const char*, int& length, std::string& out) {
        if (length != 2) return false;
        unsigned half = hankakuOf(byteAt(p), byteAt(p + 1), reach);
        if (half == 0) return false;
        // The low byte goes first because the mark follows its kana: ガ, held as 0xDEB6, is written
        // 0xB6 0xDE.
        out += static_cast<char>(half & 0xFF);
        if (half > 0xFF) out += static_cast<char>(half >> 8);
        return true;
    });
}

// Replaces each two-byte character for which `convert` gives another code.
template <class Convert>
bool mapPairs(const char* begin, const char* end, std::string& out, Convert convert) {
    return mapCharacters(begin, end, out, [&convert](const char* p, const char*, int& length, std::string& out) {
        if (length != 2) return false;
        unsigned code = convert(byteAt(p), byteAt(p + 1));
        // 0 is the signal to keep the character, so a `convert` passed here cannot ask for code 0
        // as a result.
        if (code == 0) return false;
        appendCode(out, code);
        return true;
    });
}

}  // namespace

bool transToZenkaku(const char* b, const char* e, std::string& out) { return toZenkaku(b, e, out, Reach::kAll); }
bool transToZenkakuKana(const char* b, const char* e, std::string& out) { return toZenkaku(b, e, out, Reach::kKana); }
bool transToZenkakuAlnum(const char* b, const char* e, std::string& out) { return toZenkaku(b, e, out, Reach::kAlnum); }
bool transToZenkakuDigit(const char* b, const char* e, std::string& out) { return toZenkaku(b, e, out, Reach::kDigit); }
bool transToHankaku(const char* b, const char* e, std::string& out) { return toHankaku(b, e, out, Reach::kAll); }
bool transToHankakuKana(const char* b, const char* e, std::string& out) { return toHankaku(b, e, out, Reach::kKana); }
bool transToHankakuAlnum(const char* b, const char* e, std::string& out) { return toHankaku(b, e, out, Reach::kAlnum); }
bool transToHankakuDigit(const char* b, const char* e, std::string& out) { return toHankaku(b, e, out, Reach::kDigit); }

bool transHiraKana(const char* begin, const char* end, std::string& out) {
    return mapPairs(begin, end, out, [](unsigned lead, unsigned trail) -> unsigned {
        // Full-width digits and letters share lead 0x82 with the hiragana; a zero entry leaves a
        // character as it is.
        if (lead != 0x82 || DBCS_hiraganaToKanaTable[trail] == 0) return 0;
        return 0x8300 | DBCS_hiraganaToKanaTable[trail];
    });
}

// Katakana ァ-ン (0x8340-0x8393) have hiragana; ヴ, ヵ and ヶ have none in JIS X 0208 and stay.
bool transKanaHira(const char* begin, const char* end, std::string& out) {
    return mapPairs(begin, end, out, [](unsigned lead, unsigned trail) -> unsigned {
        if (lead != 0x83 || trail < 0x40 || trail > 0x93 || trail == 0x7F) return 0;
        // Trail bytes skip 0x7F, while the hiragana run on without a gap from 0x829F, so trails
        // above it move back by one: ミ (0x837E) gives 0x82DD and ム (0x8380) gives 0x82DE.
        return 0x829F + (trail - 0x40) - (trail > 0x7F ? 1 : 0);
    });
}

bool transToUpper(const char* begin, const char* end, std::string& out) {
    return mapCharacters(begin, end, out, [](const char* p, const char*, int& length, std::string& out) {
        unsigned b = byteAt(p);
        if (length == 1) {
            if (b < 'a' || b > 'z') return false;
            out += static_cast<char>(b - 'a' + 'A');
            return true;
        }
        unsigned trail = byteAt(p + 1);
        // Only the full-width Latin letters under lead 0x82 can change; Greek and Cyrillic letters
        // have other leads and stay. An entry equal to its own index means no change.
        if (b != 0x82 || DBCStoUpperTable[trail] == trail) return false;
        out += static_cast<char>(b);
        out += static_cast<char>(DBCStoUpperTable[trail]);
        return true;
    });
}

bool transToLower(const char* begin, const char* end, std::string& out) {
    return mapCharacters(begin, end, out, [](const char* p, const char*, int& length, std::string& out) {
        unsigned b = byteAt(p);
        if (length == 1) {
            // A byte that maps to itself counts as unchanged, so text already in lower case makes
            // the function return false.
            if (toLowerTable[b] == b) return false;
            out += static_cast<char>(toLowerTable[b]);
            return true;
        }
        unsigned trail = byteAt(p + 1);
        if (b != 0x82 || DBCStoLowerTable[trail] == trail) return false;
        out += static_cast<char>(b);
        out += static_cast<char>(DBCStoLowerTable[trail]);
        return true;
    });
}

bool transSpaceZenHan(const char* begin, const char* end, std::string& out) {
    return mapPairs(begin, end, out, [](unsigned lead, unsigned trail) -> unsigned {
        // The result is a one-byte code, so each full-width blank (0x8140) shrinks the text by one
        // byte.
        return lead == 0x81 && trail == 0x40 ? ' ' : 0;
    });
}

bool transSpaceHanZen(const char* begin, const char* end, std::string& out) {
    return mapCharacters(begin, end, out, [](const char* p, const char*, int& length, std::string& out) {
        // Only the blank itself is widened; tabs and line ends are kept.
        if (length != 1 || *p != ' ') return false;
        out += "\x81\x40";
        return true;
    });
}
