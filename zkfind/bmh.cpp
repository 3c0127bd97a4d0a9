// The plain engine: a Boyer-Moore-Horspool search in Sunday's form (the shift comes from the byte just
// after the window), with a filter that rejects hits on a second byte or across a word.
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "zkfind/internal.h"

using namespace zkfind;

namespace {

// How common a byte is in Japanese and program text: the lead bytes of kana and symbols, blanks and
// lower-case letters most of all.
int commonness(unsigned char c)
{
    if (c == 0x81 || c == 0x82 || c == 0x83 || c == ' ')
        return 3;
    if ((c >= 'a' && c <= 'z') || (c >= 0x88 && c <= 0x9F))
        return 2;
    return 1;
}

#if defined(ZK_AVX2_SCANS)
// Thirty-two windows at a time, as the sixteen below: the first window from `w` on whose two rare bytes
// (at i and j) agree and whose bytes equal the pattern, or null with w left where fewer than i, j + 32
// bytes remain.
__attribute__((target("avx2"))) const char* rareBytesScan32(const char*& w, const char* end, const char* pattern,
                                                            std::size_t length, std::size_t i, std::size_t j)
{
    const std::size_t reach = (i > j ? i : j) + 32;
    const __m256i wantedI = _mm256_set1_epi8(pattern[i]), wantedJ = _mm256_set1_epi8(pattern[j]);
    while (static_cast<std::size_t>(end - w) >= reach) {
        const __m256i atI = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + i));
        const __m256i atJ = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + j));
        unsigned mask = static_cast<unsigned>(
            _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(atI, wantedI), _mm256_cmpeq_epi8(atJ, wantedJ))));
        while (mask) {
            const char* candidate = w + __builtin_ctz(mask);
            if (std::memcmp(candidate, pattern, length) == 0)
                return candidate;
            mask &= mask - 1;
        }
        w += 32;
    }
    return nullptr;
}
#endif

}  // namespace

void CZkFind::bmh_setup()
{
    const int length = m_patternLength;
    for (int32_t& shift : m_skipTable)
        shift = length + 1;
    for (int i = 0; i < length; ++i)
        m_skipTable[byteAt(m_pattern + i)] = length - i;
    // The rarest byte, then the rarest of the others; later ones win ties.
    auto rarest = [&](int except) {
        int best = -1;
        for (int i = 0; i < length; ++i)
            if (i != except && (best < 0 || commonness(byteAt(m_pattern + i)) <= commonness(byteAt(m_pattern + best))))
                best = i;
        return best;
    };
    m_rareSecond = rarest(-1);
    m_rareFirst = length > 1 ? rarest(m_rareSecond) : m_rareSecond;
}

// The first window at or after `from` whose bytes equal the pattern, ignoring character boundaries.
const char* CZkFind::bmh_strstr(const char* from, const char* end)
{
    const std::size_t length = static_cast<std::size_t>(m_patternLength);
    if (end - from < static_cast<std::ptrdiff_t>(length))
        return nullptr;
    if (length == 1) {
        const void* hit = std::memchr(from, m_pattern[0], static_cast<std::size_t>(end - from));
        if (hit)
            m_matchEnd = static_cast<const char*>(hit) + 1;
        return static_cast<const char*>(hit);
    }
    const char* w = from;
#if defined(__SSE2__)
    // Sixteen windows at a time: those whose two rare bytes agree are compared whole, in order, so
    // the first window found is the one the shifting scan below would find.
    {
        const std::size_t i = static_cast<std::size_t>(m_rareFirst), j = static_cast<std::size_t>(m_rareSecond);
#if defined(ZK_AVX2_SCANS)
        if (zk::hasAvx2) {
            if (const char* found = rareBytesScan32(w, end, m_pattern, length, i, j)) {
                m_matchEnd = found + length;
                return found;
            }
        }
#endif
        const std::size_t reach = (i > j ? i : j) + 16;
        const __m128i wantedI = _mm_set1_epi8(m_pattern[i]), wantedJ = _mm_set1_epi8(m_pattern[j]);
        while (static_cast<std::size_t>(end - w) >= reach) {
            const __m128i atI = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + i));
            const __m128i atJ = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + j));
            unsigned mask = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(atI, wantedI), _mm_cmpeq_epi8(atJ, wantedJ))));
            while (mask) {
                const char* candidate = w + __builtin_ctz(mask);
                if (std::memcmp(candidate, m_pattern, length) == 0) {
                    m_matchEnd = candidate + length;
                    return candidate;
                }
                mask &= mask - 1;
            }
            w += 16;
        }
        if (end - w < static_cast<std::ptrdiff_t>(length))
            return nullptr;
    }
#endif
    const unsigned char first = byteAt(m_pattern);
    const unsigned char last = byteAt(m_pattern + length - 1);
    const char* const lastWindow = end - length;
    for (;;) {
        if (byteAt(w + length - 1) == last && byteAt(w) == first &&
            std::memcmp(w, m_pattern, length) == 0) {
            m_matchEnd = w + length;
            return w;
        }
        if (w == lastWindow)
            return nullptr;
        w += m_skipTable[byteAt(w + length)];
        if (w > lastWindow)
            return nullptr;
    }
}

const char* CZkFind::bmh_dbcs_strstr(const char* begin, const char* end, const char* from)
{
    const char* p = from;
    while (p < end) {
        const char* r = bmh_strstr(p, end);
        if (!r)
            return nullptr;
        if (isSecondByte(from, r)) {
            p = r + 1;
            continue;
        }
        if ((m_wordBegin && !isWordStart(from, r, end)) ||
            (m_wordEnd && !isWordEnd(from, r + m_patternLength, end))) {
            p = r + charSize(r, end);
            continue;
        }
        m_matchBegin = r;
        return r;
    }
    return nullptr;
}
