// Japanese normalisation and the fuzzy engine: the pattern is folded into at most 64 positions and
// the text, folded the same way, is scanned with a bit-parallel shift-or automaton.
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "zkfind/internal.h"
#include "zkutil/zkutil.h"

using namespace zkfind;

namespace {

#if defined(ZK_AVX2_SCANS)
// isLead thirty-two bytes at a time: (c ^ 0x20) in 0xA1-0xDC.
__attribute__((target("avx2"))) inline __m256i leadBytes32(__m256i v)
{
    const __m256i x = _mm256_xor_si256(v, _mm256_set1_epi8(0x20));
    return _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_max_epu8(x, _mm256_set1_epi8(static_cast<char>(0xA1))), x),
                            _mm256_cmpeq_epi8(_mm256_min_epu8(x, _mm256_set1_epi8(static_cast<char>(0xDC))), x));
}

// The start-key scan thirty-two bytes at a time, from q (two bytes after a character's start at least) on:
// each byte equal to a key is handed to `check` until it gives a place, except where the bytes before it
// show that check would give none: a key only a second byte (kind 2) not after a lead byte, and a key only
// of a one-byte form (kind 1) that is surely a second byte (0x40 or above, after a lead byte that follows
// a byte no lead byte, so that it begins a character). Null with q left where fewer than 32 bytes remain.
template <typename Check>
__attribute__((target("avx2"))) const char* startKeyScan32(const char*& q, const char* end, const uint8_t* keys,
                                                           const uint8_t* kinds, int count, Check& check)
{
    __m256i own[8], second[8], both[8];
    int owns = 0, seconds = 0, boths = 0;
    for (int k = 0; k < count; ++k) {
        const __m256i key = _mm256_set1_epi8(static_cast<char>(keys[k]));
        if (kinds[k] == 1)
            own[owns++] = key;
        else if (kinds[k] == 2)
            second[seconds++] = key;
        else
            both[boths++] = key;
    }
    const __m256i zero = _mm256_setzero_si256(), trailLow = _mm256_set1_epi8(0x40);
    while (end - q >= 32) {
        const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
        __m256i hitOwn = zero, hitSecond = zero, hitBoth = zero;
        for (int k = 0; k < owns; ++k)
            hitOwn = _mm256_or_si256(hitOwn, _mm256_cmpeq_epi8(block, own[k]));
        for (int k = 0; k < seconds; ++k)
            hitSecond = _mm256_or_si256(hitSecond, _mm256_cmpeq_epi8(block, second[k]));
        for (int k = 0; k < boths; ++k)
            hitBoth = _mm256_or_si256(hitBoth, _mm256_cmpeq_epi8(block, both[k]));
        if (_mm256_movemask_epi8(_mm256_or_si256(hitOwn, _mm256_or_si256(hitSecond, hitBoth)))) {
            const __m256i lead1 = leadBytes32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(q - 1)));
            const __m256i lead2 = leadBytes32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(q - 2)));
            const __m256i trail = _mm256_cmpeq_epi8(_mm256_max_epu8(block, trailLow), block);
            const __m256i surelySecond = _mm256_andnot_si256(lead2, _mm256_and_si256(lead1, trail));
            const __m256i kept = _mm256_or_si256(
                hitBoth, _mm256_or_si256(_mm256_and_si256(hitSecond, lead1), _mm256_andnot_si256(surelySecond, hitOwn)));
            for (unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(kept)); mask; mask &= mask - 1)
                if (const char* r = check(q + __builtin_ctz(mask)))
                    return r;
        }
        q += 32;
    }
    return nullptr;
}
#endif

// Codes no character has: voiced shi or chi, voiced su or tsu, written in half width.
constexpr unsigned kVoicedShi = 0x7F;
constexpr unsigned kVoicedSu = 0xA0;

constexpr unsigned char kVoicedMark = 0xDE;      // ﾞ
constexpr unsigned char kSemiVoicedMark = 0xDF;  // ﾟ

struct CodePair {
    unsigned from, to;
};
// 壱 弐 参 拾 學 and their common forms 一 二 三 十 学.
constexpr CodePair kKanjiVariants[] = {
    {0x88EB, 0x88EA}, {0x93F3, 0x93F1}, {0x8E51, 0x8E4F}, {0x8F45, 0x8F5C}, {0x9B7B, 0x8A77},
};
// ヂ ヅ ぢ づ as ジ ズ じ ず.
constexpr CodePair kDiJi[] = {{0x8361, 0x8357}, {0x8364, 0x8359}, {0x82C0, 0x82B6}, {0x82C3, 0x82B8}};

// ヽ ヾ ゝ ゞ 〃 々 (not 0x8157 仝).
bool isRepeatMark(unsigned code)
{
    return code == 0x8152 || code == 0x8153 || code == 0x8154 || code == 0x8155 || code == 0x8156 || code == 0x8158;
}

unsigned nextDoubleByte(const char* cursor, const char* end)
{
    return cursor < end && charSize(cursor, end) == 2 ? charCode(cursor, 2) : 0;
}

}  // namespace

unsigned CZkFind::normalize(unsigned code) const
{
    const uint32_t flags = m_flags;
    if (code > 0xFF) {
        const unsigned lead = code >> 8;
        if (lead == 0x82) {
            unsigned second = code & 0xFF;
            if (flags & FIND_IGNORE_CASE)
                second = DBCStoLowerTable[second];
            code = 0x8200 | second;
            if ((flags & FIND_FOLD_KANA) && DBCS_hiraganaToKanaTable[second])
                code = 0x8300 | DBCS_hiraganaToKanaTable[second];
        }
        if ((flags & FIND_FOLD_DASH) && code == 0x817C)  // － as ー
            code = 0x815B;
        if (flags & FIND_FOLD_KANJI)
            for (const CodePair& pair : kKanjiVariants)
                if (code == pair.from)
                    code = pair.to;
    } else {
        if (flags & FIND_IGNORE_CASE)
            code = toLowerTable[code];
        if ((flags & FIND_FOLD_WIDTH) && toZenkakuTable[code])
            code = toZenkakuTable[code];
    }
    if (flags & FIND_FOLD_DIJI)
        for (const CodePair& pair : kDiJi)
            if (code == pair.from)
                code = pair.to;
    return code;
}

void CZkFind::setup_skipCodeTable()
{
    std::memset(m_skipCode00, 0, sizeof m_skipCode00);
    std::memset(m_skipCode81, 0, sizeof m_skipCode81);
    if (m_flags & FIND_SKIP_LONG_VOWEL) {
        m_skipCode00[0xB0] = true;  // ｰ
        m_skipCode81[0x5B] = true;  // ー
    }
    if (m_flags & FIND_SKIP_PUNCT) {
        for (unsigned char c : {'.', '-', '_', '/'})
            m_skipCode00[c] = true;
        for (unsigned char c : {0x44, 0x7C, 0x51, 0x45, 0x5E})  // ． － ＿ ・ ／
            m_skipCode81[c] = true;
    }
    if (m_flags & FIND_SKIP_BLANK) {
        m_skipCode00[' '] = true;
        m_skipCode81[0x40] = true;  // full-width blank
    }
}

bool CZkFind::isSkipCode00(unsigned char c) const { return m_skipCode00[c]; }

bool CZkFind::isSkipCode81(unsigned code) const { return (code >> 8) == 0x81 && m_skipCode81[code & 0xFF]; }

// Variant writings of a double-byte character and the one after it; the folded code, or 0.
int CZkFind::normHyoukiyure(unsigned char lead, unsigned char second, const char*& cursor, const char* end) const
{
    const unsigned code = static_cast<unsigned>(lead << 8 | second);
    const unsigned next = nextDoubleByte(cursor, end);
    unsigned folded = 0;
    if (m_flags & FIND_FOLD_TI) {
        if ((code == 0x8363 || code == 0x8365) && next == 0x8342)  // ツィ ティ
            folded = 0x8360;                                        // チ
        else if ((code == 0x82C2 || code == 0x82C4) && next == 0x82A1)  // つぃ てぃ
            folded = 0x82BF;                                            // ち
    }
    if (!folded && (m_flags & FIND_FOLD_DI)) {
        if (code == 0x8366 && next == 0x8342)  // ディ
            folded = 0x8357;                   // ジ
        else if (code == 0x82C5 && next == 0x82A1)  // でぃ
            folded = 0x82B6;                        // じ
    }
    if (!folded && (m_flags & FIND_FOLD_VA) && code == 0x8394 && (next >> 8) == 0x83 && dbcsBaVaTable[next & 0xFF])
        folded = 0x8300 | dbcsBaVaTable[next & 0xFF];  // ヴァ as バ and so on
    if (folded)
        cursor += 2;
    return static_cast<int>(folded);
}

// Variant writings in half width; `mark` tells that a voiced mark belongs to the folded kana.
int CZkFind::normHyoukiyure(unsigned char c, const char*& cursor, const char* end, bool& mark) const
{
    const unsigned char next = cursor < end ? byteAt(cursor) : 0;
    const unsigned char third = cursor + 1 < end ? byteAt(cursor + 1) : 0;
    mark = false;
    if ((m_flags & FIND_FOLD_TI) && (c == 0xC2 || c == 0xC3) && next == 0xA8) {  // ﾂｨ ﾃｨ
        cursor += 1;
        return 0xC1;  // ﾁ
    }
    if ((m_flags & FIND_FOLD_DI) && c == 0xC3 && next == kVoicedMark && third == 0xA8) {  // ﾃﾞｨ
        cursor += 2;
        mark = true;
        return 0xBC;  // ｼﾞ
    }
    if ((m_flags & FIND_FOLD_VA) && c == 0xB3 && next == kVoicedMark && third >= 0xA7 && third <= 0xAB) {  // ｳﾞｧ..ｳﾞｫ
        cursor += 2;
        mark = true;
        return 0xCA + (third - 0xA7);  // ﾊﾞ..ﾎﾞ
    }
    return 0;
}

// Voiced shi, chi, su and tsu written in half width.
int CZkFind::normDiJi(unsigned char c, const char*& cursor, const char* end) const
{
    if (!(m_flags & FIND_FOLD_DIJI) || cursor >= end || byteAt(cursor) != kVoicedMark)
        return 0;
    if (c == 0xBC || c == 0xC1) {  // ｼﾞ ﾁﾞ
        ++cursor;
        return kVoicedShi;
    }
    if (c == 0xBD || c == 0xC2) {  // ｽﾞ ﾂﾞ
        ++cursor;
        return kVoicedSu;
    }
    return 0;
}

// The katakana second bytes of ヂ and ヅ as those of ジ and ズ.
unsigned char CZkFind::normDiJi(unsigned char second) const
{
    if (m_flags & FIND_FOLD_DIJI) {
        if (second == 0x61)
            return 0x57;
        if (second == 0x64)
            return 0x59;
    }
    return second;
}

unsigned char CZkFind::toZenkakuDakutenKana(unsigned char kana, unsigned char mark) const
{
    if (!(m_flags & FIND_FOLD_WIDTH))
        return 0;
    if (mark == kVoicedMark)
        return kanaDakutenTable[kana];
    if (mark == kSemiVoicedMark)
        return kanaHanDakutenTable[kana];
    return 0;
}

// Folds the character at p (moving past it and what it takes along) into 0, 1 or 2 codes.
int CZkFind::foldNext(const char*& p, const char* end, unsigned codes[2]) const
{
    const unsigned char c = byteAt(p);
    if (charSize(p, end) == 2) {
        const unsigned char second = byteAt(p + 1);
        p += 2;
        if (c == 0x81 && m_skipCode81[second])
            return 0;
        if (const int folded = normHyoukiyure(c, second, p, end)) {
            codes[0] = static_cast<unsigned>(folded);
            return 1;
        }
        codes[0] = static_cast<unsigned>(c << 8 | second);
        return 1;
    }
    ++p;
    bool mark = false;
    if (const int folded = normHyoukiyure(c, p, end, mark)) {
        if (!mark) {
            codes[0] = static_cast<unsigned>(folded);
            return 1;
        }
        if ((m_flags & FIND_FOLD_WIDTH) && kanaDakutenTable[folded]) {
            codes[0] = 0x8300 | kanaDakutenTable[folded];
            return 1;
        }
        codes[0] = static_cast<unsigned>(folded);
        codes[1] = kVoicedMark;
        return 2;
    }
    if (p < end) {
        if (const unsigned char katakana = toZenkakuDakutenKana(c, byteAt(p))) {
            ++p;
            codes[0] = 0x8300 | normDiJi(katakana);
            return 1;
        }
    }
    if (m_skipCode00[c])
        return 0;
    if (const int voiced = normDiJi(c, p, end)) {
        codes[0] = static_cast<unsigned>(voiced);
        return 1;
    }
    codes[0] = c;
    return 1;
}

bool CZkFind::bitmap_dbcs_setup(const char* pattern)
{
    setup_skipCodeTable();
    std::memset(m_repeatFlags, 0, sizeof m_repeatFlags);
    std::memset(m_positionCodes, 0, sizeof m_positionCodes);
    const bool repeatMarks = (m_flags & FIND_REPEAT_MARK) != 0;
    int n = 0;
    const char* p = pattern;
    const char* const end = pattern + std::strlen(pattern);
    while (p < end) {
        if (n >= 63) {
            m_errorCode = 2;
            m_errorMessage = kPatternTooLong;
            return false;
        }
        unsigned codes[2];
        const int count = foldNext(p, end, codes);
        for (int i = 0; i < count; ++i) {
            const unsigned raw = codes[i];
            unsigned code = (raw == kVoicedShi || raw == kVoicedSu) ? raw : normalize(raw);
            if (repeatMarks && n > 0 && isRepeatMark(raw))
                code = static_cast<unsigned>(m_positionCodes[n - 1]);
            m_positionCodes[n] = static_cast<int32_t>(code);
            m_repeatFlags[n] = repeatMarks && n > 0 && code == static_cast<unsigned>(m_positionCodes[n - 1]);
            ++n;
        }
    }
    const bool variants = (m_flags & (FIND_FOLD_TI | FIND_FOLD_DI | FIND_FOLD_VA)) != 0;
    const bool skips81 = (m_flags & (FIND_SKIP_LONG_VOWEL | FIND_SKIP_PUNCT | FIND_SKIP_BLANK)) != 0;
    for (int b = 0; b < 256; ++b) {
        const unsigned char c = static_cast<unsigned char>(b);
        if (isLead(c)) {
            const bool special = (c == 0x81 && skips81) || ((c == 0x82 || c == 0x83) && variants);
            m_foldPlain[b] = special ? 0 : 2;
            continue;
        }
        const bool special = m_skipCode00[c] || ((m_flags & FIND_FOLD_TI) && (c == 0xC2 || c == 0xC3)) ||
                             ((m_flags & FIND_FOLD_DI) && c == 0xC3) || ((m_flags & FIND_FOLD_VA) && c == 0xB3) ||
                             toZenkakuDakutenKana(c, kVoicedMark) || toZenkakuDakutenKana(c, kSemiVoicedMark) ||
                             ((m_flags & FIND_FOLD_DIJI) && (c == 0xBC || c == 0xC1 || c == 0xBD || c == 0xC2));
        m_foldPlain[b] = special ? 0 : 1;
    }

    m_positionCount = n;
    // A pattern of skipped characters alone has no position to accept at: it finds nothing.
    m_acceptMask = n > 0 ? uint64_t{1} << (n - 1) : 0;

    for (int b = 0; b < 256; ++b) {
        const unsigned normalised = normalize(static_cast<unsigned>(b));
        uint64_t cls = ~uint64_t{0};
        for (int i = 0; i < n; ++i)
            if (static_cast<unsigned>(m_positionCodes[i]) == normalised)
                cls &= ~(uint64_t{1} << i);
        m_sbClass[b] = cls;
    }
    clearDbClasses(~uint64_t{0});
    uint64_t row[192];
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        if (lead >= 0xA0 && lead < 0xE0)
            continue;
        for (int second = 0x40; second <= 0xFF; ++second) {
            const unsigned code = static_cast<unsigned>(lead << 8 | second);
            const unsigned normalised = normalize(code);
            const bool mark = repeatMarks && isRepeatMark(code);
            uint64_t cls = ~uint64_t{0};
            for (int i = 0; i < n; ++i)
                if (static_cast<unsigned>(m_positionCodes[i]) == normalised || (mark && m_repeatFlags[i]))
                    cls &= ~(uint64_t{1} << i);
            row[second - 0x40] = cls;
        }
        storeDbRow(leadbyteToDbcscv(static_cast<unsigned char>(lead)), row);
    }
    startKeysSetup();
    return true;
}

// The forms of the first position: every character whose class admits it. Folds that read more than
// one character (variant writings, skipped characters, repetition marks, voiced shi and su) make a
// match start where no such form is, so with them the scan reads every character.
void CZkFind::startKeysSetup()
{
    m_startKeyCount = 0;
    std::memset(m_startKeyKind, 0, sizeof m_startKeyKind);
    std::memset(m_startLeads, 0, sizeof m_startLeads);
    constexpr int kMultiCharacter = FIND_FOLD_DIJI | FIND_FOLD_VA | FIND_FOLD_TI | FIND_FOLD_DI | FIND_SKIP_LONG_VOWEL |
                                    FIND_SKIP_PUNCT | FIND_SKIP_BLANK | FIND_REPEAT_MARK;
    if ((m_flags & kMultiCharacter) || m_positionCount == 0)
        return;
    uint8_t kind[256] = {};
    uint64_t leads[4] = {};
    auto dbClass = [&](unsigned lead, unsigned second) {
        return m_dbRows[m_dbRowIndex[leadbyteToDbcscv(static_cast<unsigned char>(lead))] * 192u + second - 0x40];
    };
    for (int b = 0; b < 256; ++b) {
        if (!(m_sbClass[b] & 1))
            kind[b] |= 1;
        // A half-width kana and the voiced mark after it fold together into one katakana.
        for (const unsigned char mark : {kVoicedMark, kSemiVoicedMark})
            if (!isLead(static_cast<unsigned char>(b)))
                if (const unsigned char katakana = toZenkakuDakutenKana(static_cast<unsigned char>(b), mark))
                    if (katakana >= 0x40 && !(dbClass(0x83, katakana) & 1))
                        kind[b] |= 1;
    }
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        if (!isLead(static_cast<unsigned char>(lead)))
            continue;
        for (int second = 0x40; second <= 0xFF; ++second)
            if (!(dbClass(static_cast<unsigned>(lead), static_cast<unsigned>(second)) & 1)) {
                kind[second] |= 2;
                leads[lead >> 6] |= uint64_t{1} << (lead & 63);
            }
    }
    int count = 0;
    for (int b = 0; b < 256; ++b)
        if (kind[b] && ++count > 8)
            return;
    for (int b = 0; b < 256; ++b)
        if (kind[b])
            m_startKeys[m_startKeyCount++] = static_cast<uint8_t>(b);
    // The same for the second position, in bits 4 (a one-byte form) and 8 (the second byte of a
    // double-byte form): a place of the first is worth the automaton only before a character of these.
    if (m_positionCount >= 2) {
        for (int b = 0; b < 256; ++b) {
            if (!(m_sbClass[b] & 2))
                kind[b] |= 4;
            for (const unsigned char mark : {kVoicedMark, kSemiVoicedMark})
                if (!isLead(static_cast<unsigned char>(b)))
                    if (const unsigned char katakana = toZenkakuDakutenKana(static_cast<unsigned char>(b), mark))
                        if (katakana >= 0x40 && !(dbClass(0x83, katakana) & 2))
                            kind[b] |= 4;
        }
        for (int lead = 0x80; lead <= 0xFF; ++lead) {
            if (!isLead(static_cast<unsigned char>(lead)))
                continue;
            for (int second = 0x40; second <= 0xFF; ++second)
                if (!(dbClass(static_cast<unsigned>(lead), static_cast<unsigned>(second)) & 2))
                    kind[second] |= 8;
        }
    }
    std::memcpy(m_startKeyKind, kind, sizeof kind);
    std::memcpy(m_startLeads, leads, sizeof leads);
}

// Where the first form at or after p (which begins a character) may start: a byte of one-byte form that
// is a character of its own, or a lead byte of the set before a second byte of a double-byte form, each
// where a character of the second position may follow. Null when there is none before end. The place
// begins a character.
const char* CZkFind::nextStartCandidate(const char* p, const char* end) const
{
    const int keys = m_startKeyCount;
    // The character after a form that ends before `after` may be of the second position: a voiced mark
    // (which a half-width form may take), a one-byte form or a double-byte one of it, or the text's end.
    const bool pairs = m_positionCount >= 2;
    auto secondMayFollow = [&](const char* after) {
        if (!pairs || after >= end)
            return true;
        const unsigned b = byteAt(after);
        if (b == kVoicedMark || b == kSemiVoicedMark)
            return true;
        if (isLead(static_cast<unsigned char>(b)) && after + 1 < end && byteAt(after + 1) >= 0x40)
            return (m_startKeyKind[byteAt(after + 1)] & 8) != 0;
        return (m_startKeyKind[b] & 4) != 0;
    };
    // p begins a character: a key byte after an odd run of lead bytes from p on is the second byte of a
    // character, where only a double-byte form may start (at its lead byte); elsewhere it is a
    // character of its own, a one-byte form or none.
    auto check = [&](const char* q) -> const char* {
        const unsigned kind = m_startKeyKind[byteAt(q)];
        if (q > p && isLead(byteAt(q - 1)) && isSecondByte(p, q)) {
            const unsigned lead = byteAt(q - 1);
            if ((kind & 2) && (m_startLeads[lead >> 6] & (uint64_t{1} << (lead & 63))) && secondMayFollow(q + 1))
                return q - 1;
            return nullptr;
        }
        return (kind & 1) && secondMayFollow(q + 1) ? q : nullptr;
    };
    const char* q = p;
#if defined(ZK_AVX2_SCANS)
    // The scan reads the two bytes before each place: its first two places are looked at first.
    if (zk::hasAvx2 && end - q >= 34) {
        for (const char* first = q + 2; q < first; ++q)
            if (m_startKeyKind[byteAt(q)] & 3)
                if (const char* r = check(q))
                    return r;
        uint8_t kinds[8];
        for (int k = 0; k < keys; ++k)
            kinds[k] = m_startKeyKind[m_startKeys[k]] & 3;
        if (const char* r = startKeyScan32(q, end, m_startKeys, kinds, keys, check))
            return r;
    }
#endif
#if defined(__SSE2__)
    __m128i wanted[8];
    for (int k = 0; k < keys; ++k)
        wanted[k] = _mm_set1_epi8(static_cast<char>(m_startKeys[k]));
    while (end - q >= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        __m128i hit = _mm_cmpeq_epi8(block, wanted[0]);
        for (int k = 1; k < keys; ++k)
            hit = _mm_or_si128(hit, _mm_cmpeq_epi8(block, wanted[k]));
        for (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit)); mask; mask &= mask - 1)
            if (const char* r = check(q + __builtin_ctz(mask)))
                return r;
        q += 16;
    }
#endif
    for (; q < end; ++q)
        if (m_startKeyKind[byteAt(q)] & 3)
            if (const char* r = check(q))
                return r;
    return nullptr;
}

const char* CZkFind::bitmap_dbcs_strstr(const char* begin, const char* end, const char* from)
{
    const uint64_t accept = m_acceptMask;
    if (!accept)
        return nullptr;
    const unsigned n = static_cast<unsigned>(m_positionCount);
    // Where each of the last 64 folded codes began: the match start is n codes back from its end.
    const char* starts[64];
    unsigned count = 0;
    uint64_t d = ~uint64_t{0};
    const char* p = from;
    const char* start = nullptr;
    // With start keys the scan jumps between the places a match can start: there no partial match is
    // alive (d idle), so the automaton restarts from a character boundary at or before the place.
    const bool jumps = m_startKeyCount > 0;
    const uint64_t live = (uint64_t{1} << n) - 1;
    const char* guard = p;  // the automaton steps at least to here before it may jump again
    // One folded code that began at `at`, with p after its characters: true when it ends a match.
    auto step = [&](uint64_t cls, const char* at) {
        starts[count & 63] = at;
        ++count;
        d = (d << 1) | cls;
        if (d & accept)
            return false;
        start = starts[(count - n) & 63];
        return !(m_wordBegin && !isWordStart(from, start, end)) && !(m_wordEnd && !isWordEnd(from, p, end));
    };
    while (p < end) {
        if (jumps && p >= guard && !(~d & live)) {
            const char* r = nextStartCandidate(p, end);
            if (!r)
                return nullptr;
            // r begins a character: the automaton, idle, restarts there.
            const char* s = r;
            // A voiced mark may belong to the half-width kana before it: stepped from p instead.
            if (byteAt(s) == kVoicedMark || byteAt(s) == kSemiVoicedMark)
                s = p;
            if (s > p) {
                p = s;
                d = ~uint64_t{0};
                count = 0;
            }
            guard = r + 1;
        }
        const char* at = p;
        bool found = false;
        // Most characters fold to themselves: their class is read at once.
        const unsigned plain = m_foldPlain[byteAt(p)];
        if (plain == 1 || (plain == 2 && p + 1 < end && byteAt(p + 1) >= 0x40)) {
            found = step(classOf(p, end), at);
        } else {
            unsigned codes[2];
            const int folded = foldNext(p, end, codes);
            for (int i = 0; i < folded && !found; ++i) {
                const unsigned code = codes[i];
                uint64_t cls = ~uint64_t{0};
                if (code < 0x100)
                    cls = m_sbClass[code];
                else if (isLead(static_cast<unsigned char>(code >> 8)) && (code & 0xFF) >= 0x40)
                    cls = m_dbRows[m_dbRowIndex[leadbyteToDbcscv(static_cast<unsigned char>(code >> 8))] * 192u +
                                   (code & 0xFF) - 0x40];
                found = step(cls, at);
            }
        }
        if (found) {
            m_matchEnd = p;
            m_matchBegin = start;
            return start;
        }
    }
    return nullptr;
}
