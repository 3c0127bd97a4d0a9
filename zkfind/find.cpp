// The search object: set-up, engine choice, the search entry points and the word-boundary tests
// that all three engines share.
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

constexpr int kMaxPattern = 128;
constexpr std::size_t kGroupRoom = 2 * kHistory;  // the longest group text a match can record

#if defined(ZK_AVX2_SCANS)
// countByte thirty-two bytes at a time, p moved past the bytes counted.
__attribute__((target("avx2"))) std::size_t countByte32(const char*& p, const char* q, char c)
{
    std::size_t n = 0;
    const __m256i wanted = _mm256_set1_epi8(c);
    const __m256i zero = _mm256_setzero_si256();
    while (q - p >= 32) {
        __m256i counts = zero;
        for (int blocks = 0; blocks < 255 && q - p >= 32; ++blocks, p += 32) {
            const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
            counts = _mm256_sub_epi8(counts, _mm256_cmpeq_epi8(block, wanted));
        }
        const __m256i sums = _mm256_sad_epu8(counts, zero);
        n += static_cast<std::size_t>(_mm256_extract_epi64(sums, 0)) + static_cast<std::size_t>(_mm256_extract_epi64(sums, 1)) +
             static_cast<std::size_t>(_mm256_extract_epi64(sums, 2)) + static_cast<std::size_t>(_mm256_extract_epi64(sums, 3));
    }
    return n;
}
#endif

std::size_t countByte(const char* p, const char* q, char c)
{
    std::size_t n = 0;
#if defined(ZK_AVX2_SCANS)
    if (zk::hasAvx2)
        n = countByte32(p, q, c);
#endif
#if defined(__SSE2__)
    // Byte counters of up to 255 blocks summed at once (each equal byte subtracts -1), then added
    // across by the sum of absolute differences: no population count, which may be a library call.
    const __m128i wanted = _mm_set1_epi8(c);
    const __m128i zero = _mm_setzero_si128();
    while (q - p >= 16) {
        __m128i counts = zero;
        for (int blocks = 0; blocks < 255 && q - p >= 16; ++blocks, p += 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(block, wanted));
        }
        const __m128i sums = _mm_sad_epu8(counts, zero);
        n += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
             static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    }
#endif
    for (; p < q; ++p)
        n += *p == c;
    return n;
}

}  // namespace

CZkFind::CZkFind() : m_states(new SNFAitem[65]) {}

CZkFind::~CZkFind() = default;

bool CZkFind::setup(const char* pattern, int flags)
{
    m_errorCode = 0;
    m_errorMessage.clear();
    m_flags = static_cast<uint32_t>(flags);
    m_strstr = nullptr;
    m_matchBegin = m_matchEnd = nullptr;
    m_beginLine = m_endLine = m_anchorsOnly = false;
    m_wordBegin = (flags & FIND_WORD_START) != 0;
    m_wordEnd = (flags & FIND_WORD_END) != 0;
    m_groupCount = 0;
    m_groupFound = 0;
    for (std::string& text : m_groupText)
        text.clear();

    const std::size_t length = pattern ? strnlen(pattern, kMaxPattern + 1) : 0;
    m_patternLength = static_cast<int32_t>(length);
    if (length == 0 || length > kMaxPattern) {
        m_errorMessage = kPatternTooLong;
        return false;
    }
    std::memcpy(m_pattern, pattern, length);
    m_pattern[length] = 0;

    if (flags & FIND_REGEX) {
        if (!regexp_setup(m_pattern))
            return false;
        m_strstr = m_beginLine ? &CZkFind::regexp_begline_strstr
                   : m_endLine ? &CZkFind::regexp_endline_strstr
                               : &CZkFind::regexp_strstr;
        // Group texts are the only thing a search writes to the heap: their room is taken now.
        if (flags & FIND_SUBMATCH)
            for (int g = 0; g < m_groupCount && g < 9; ++g)
                m_groupText[g].reserve(kGroupRoom);
    } else if (flags & FIND_FUZZY_MASK) {
        if (!bitmap_dbcs_setup(m_pattern))
            return false;
        m_strstr = &CZkFind::bitmap_dbcs_strstr;
    } else {
        bmh_setup();
        m_strstr = &CZkFind::bmh_dbcs_strstr;
    }
    return true;
}

void CZkFind::countSeparators(const char* from, const char* to)
{
    // A zero separator is the one a new object has: nothing to count yet.
    if (m_countLines && m_lineSeparator != 0 && from < to)
        m_lineCount += static_cast<int32_t>(countByte(from, to, m_lineSeparator));
}

bool CZkFind::doSearch(const char* begin, const char* end, const char* from)
{
    m_matchBegin = nullptr;
    if (!m_strstr || !begin || !end || !from || end < begin || from < begin || from > end)
        return false;
    m_matchBegin = (this->*m_strstr)(begin, end, from);
    countSeparators(from, m_matchBegin ? m_matchBegin : end);
    return m_matchBegin != nullptr;
}

bool CZkFind::doSearch(const char* text, int length, int position)
{
    if (!text || length < 0 || position < 0 || position > length) {
        m_matchBegin = nullptr;
        return false;
    }
    return doSearch(text, text + length, text + position);
}

bool CZkFind::doSearchBackward(const char* begin, const char* end, const char* from)
{
    m_matchBegin = nullptr;
    if (!m_strstr || !begin || !end || !from || end < begin || from < begin || from > end)
        return false;
    const bool anchorsOnly = (m_flags & FIND_REGEX) && m_anchorsOnly;
    if (from == begin) {
        if (!anchorsOnly)
            return false;
        // ^$ is an empty line: it does not match at the start of a line that has text.
        const bool ok = m_beginLine ? !m_endLine || begin == end || isLineEndByte(byteAt(begin))
                                    : m_endLine && begin == end;
        if (!ok)
            return false;
        m_matchBegin = m_matchEnd = m_beginLine ? begin : end;
        return true;
    }
    if (anchorsOnly && m_endLine) {
        if (m_beginLine || from != end)
            return false;
        m_matchBegin = m_matchEnd = end;
        return true;
    }
    const char* p = (this->*m_strstr)(begin, end, begin);
    if (!p || p >= from)
        return false;
    const char* matchEnd = m_matchEnd;
    if (!m_endLine) {
        // Later matches must lie wholly before `from`.
        for (;;) {
            const char* next = p + charSize(p, end);
            if (next >= from)
                break;
            const char* q = (this->*m_strstr)(begin, from, next);
            if (!q)
                break;
            p = q;
            matchEnd = m_matchEnd;
        }
    }
    m_matchBegin = p;
    m_matchEnd = matchEnd;
    return true;
}

bool CZkFind::doSearchBackward(const char* text, int length, int position)
{
    if (!text || length < 0 || position < 0 || position > length) {
        m_matchBegin = nullptr;
        return false;
    }
    return doSearchBackward(text, text + length, text + position);
}

// A word boundary lies between characters of different scripts (one-byte against double-byte, or
// double-byte characters of different classes); among one-byte characters the start test looks only
// at the character before p, the end test only at the character at p.
bool CZkFind::isWordStart(const char* base, const char* p, const char* end) const
{
    return wordBoundary(base, p, end, false);
}

bool CZkFind::isWordEnd(const char* base, const char* p, const char* end) const
{
    return wordBoundary(base, p, end, true);
}

bool CZkFind::wordBoundary(const char* base, const char* p, const char* end, bool atEnd) const
{
    if (p <= base)
        return true;
    BackWalker walker(base);
    const char* before = walker.prev(p);
    const bool afterDouble = p - before == 2;
    if (p < end && charSize(p, end) == 2) {
        if (afterDouble)
            return getDBcharType(charCode(before, 2)) != getDBcharType(charCode(p, 2));
        return true;
    }
    if (afterDouble)
        return true;
    // At `end` the end test reads the byte after the text, normally its zero.
    return !dbcs_iscsym(byteAt(atEnd ? p : before));
}

void CZkFind::clearDbClasses(uint64_t fill)
{
    m_dbRows.assign(192, fill);
    std::memset(m_dbRowIndex, 0, sizeof m_dbRowIndex);
}

// Rows that hold the same entries share storage: most lead bytes of a pattern see the same classes.
void CZkFind::storeDbRow(int row, const uint64_t* entries)
{
    const std::size_t rows = m_dbRows.size() / 192;
    for (std::size_t r = 0; r < rows; ++r) {
        if (std::memcmp(&m_dbRows[r * 192], entries, 192 * sizeof(uint64_t)) == 0) {
            m_dbRowIndex[row] = static_cast<uint8_t>(r);
            return;
        }
    }
    m_dbRows.insert(m_dbRows.end(), entries, entries + 192);
    m_dbRowIndex[row] = static_cast<uint8_t>(rows);
}
