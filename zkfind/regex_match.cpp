// Running the automaton over text: the unanchored search, the line-start and line-end searches, the
// anchored test, and the recording of group texts. Matches are leftmost, and longest from that start.
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "zkfind/internal.h"

using namespace zkfind;

namespace {

uint64_t lowestBit(uint64_t set) { return set & (~set + 1); }

// The length of the line end at p as text files have them: CR CR LF and CR LF are one line end each
// (the empty text between their CRs is no line), any other line-end byte is one alone.
int lineEndLength(const char* p, const char* end)
{
    if (byteAt(p) != CR)
        return 1;
    if (p + 1 < end && byteAt(p + 1) == LF)
        return 2;
    if (p + 2 < end && byteAt(p + 1) == CR && byteAt(p + 2) == LF)
        return 3;
    return 1;
}

}  // namespace

// Anchors alone match the empty text wherever their anchors allow it.
uint64_t CZkFind::acceptBits() const { return m_anchorsOnly ? 1 : m_acceptMask; }

// Nothing is under way: the first character at or after p that can begin a match, or null.
const char* CZkFind::skipIdle(const char* p, const char* end) const
{
    if (m_idleStopCount == 0)
        return nullptr;
#if defined(__SSE2__)
    const bool pairs = m_idlePairCount > 0;
    if (pairs || m_idleStopCount <= 4) {
        // Few bytes can begin a match: look for them sixteen at a time (with pairs, the stop only where
        // one of the second bytes follows it: a stop followed by another byte begins nothing). One found
        // on a second byte is passed over, and the search goes on after it.
        __m128i wanted[4], seconds[3];
        for (int k = 0; k < 4; ++k)
            wanted[k] = _mm_set1_epi8(static_cast<char>(m_idleStops[k < m_idleStopCount ? k : 0]));
        for (int k = 0; k < 3; ++k)
            seconds[k] = _mm_set1_epi8(static_cast<char>(m_idlePairSeconds[k < m_idlePairCount ? k : 0]));
        const std::ptrdiff_t window = pairs ? 17 : 16;
        const char* q = p;
        for (;;) {
            unsigned mask = 0;
            while (end - q >= window) {
                const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
                __m128i hits;
                if (pairs) {
                    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 1));
                    hits = _mm_and_si128(_mm_cmpeq_epi8(block, wanted[0]),
                                         _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(next, seconds[0]), _mm_cmpeq_epi8(next, seconds[1])),
                                                      _mm_cmpeq_epi8(next, seconds[2])));
                } else {
                    hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, wanted[0]), _mm_cmpeq_epi8(block, wanted[1])),
                                        _mm_or_si128(_mm_cmpeq_epi8(block, wanted[2]), _mm_cmpeq_epi8(block, wanted[3])));
                }
                mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
                if (mask)
                    break;
                q += 16;
            }
            if (mask) {
                q += __builtin_ctz(mask);
            } else {
                while (q < end && m_idleStep[byteAt(q)] != 2)
                    ++q;
                if (q >= end)
                    return nullptr;
            }
            if (!isSecondByte(p, q))
                return q;
            p = ++q;
        }
    }
#endif
    unsigned step;
    while ((step = m_idleStep[byteAt(p)]) != 2) {
        p += (step == 1 && p + 1 < end && byteAt(p + 1) >= 0x40) ? 2 : 1;
        if (p >= end)
            return nullptr;
    }
    return p;
}

// The earliest position, from `from` to q, from which the automaton can reach one of `states` at q;
// null when there is none. For the accept state that is the leftmost start of a match ending at q;
// for the states live at q, no thread alive there began before it.
const char* CZkFind::earliestStart(const char* from, const char* q, uint64_t states) const
{
    uint64_t r = states | rejump(states);
    const char* start = (r & 1) ? q : nullptr;
    const char* pos = q;
    BackWalker walker(from);
    while ((r & ~uint64_t{1}) && pos > from) {
        const char* c = walker.prev(pos);
        r = (r & classAt(c, static_cast<int>(pos - c))) >> 1;
        if (!r)
            break;
        r |= rejump(r);
        pos = c;
        if (r & 1)
            start = pos;
    }
    return start;
}

// The leftmost start of any match, when one may begin before `known` (itself a match start) and no
// earlier than `lowest`. The threads are kept apart by the position they began at; a state held by an
// earlier thread is dropped from later ones, since they would share its future.
const char* CZkFind::leftmostBySimulation(const char* lowest, const char* known, const char* end) const
{
    struct Thread {
        const char* origin;
        uint64_t states;
    };
    Thread threads[64];
    int count = 0;
    const uint64_t accept = acceptBits();
    const char* best = known;
    const char* p = lowest;
    for (;;) {
        if (p < best) {
            uint64_t claimed = 0;
            for (int i = 0; i < count; ++i)
                claimed |= threads[i].states;
            const uint64_t fresh = m_startSet & ~claimed;
            if (fresh && count < 64)
                threads[count++] = {p, fresh};
        }
        for (int i = 0; i < count; ++i) {
            if (threads[i].states & accept) {
                best = threads[i].origin;
                count = i;
                break;
            }
        }
        if ((count == 0 && p >= best) || p >= end)
            return best;
        const uint64_t cls = classOf(p, end);
        uint64_t claimed = 0;
        int kept = 0;
        for (int i = 0; i < count; ++i) {
            uint64_t t = (threads[i].states << 1) & cls;
            if (t)
                t |= ejump(t);
            t &= ~claimed;
            if (t) {
                claimed |= t;
                threads[kept++] = {threads[i].origin, t};
            }
        }
        count = kept;
    }
}

// The longest match that begins at `start` and ends where the end conditions hold ($ when
// `needLineEnd`, a word end with m_wordEnd); null when there is none. Records the state sets of the
// first characters in `history` when given.
const char* CZkFind::longestFrom(const char* start, const char* end, const char* base, bool needLineEnd,
                                 uint64_t* history, int& steps)
{
    const uint64_t accept = acceptBits();
    auto fits = [&](const char* e) {
        if (needLineEnd && e < end && !isLineEndByte(byteAt(e)))
            return false;
        return !m_wordEnd || isWordEnd(base, e, end);
    };
    uint64_t s = m_startSet;
    const char* best = nullptr;
    int bestSteps = 0;
    int n = 0;
    const char* p = start;
    if ((s & accept) && fits(p))
        best = p;
    while (p < end) {
        const uint64_t t = (s << 1) & classOf(p, end);
        if (!t)
            break;
        if (history && n < kHistory)
            history[n] = t;
        ++n;
        s = t | ejump(t);
        if ((s & accept) && fits(p)) {
            best = p;
            bestSteps = n;
        }
    }
    steps = bestSteps;
    return best;
}

const char* CZkFind::regexp_strstr(const char* begin, const char* end, const char* from)
{
    uint64_t history[kHistory];
    uint64_t* const record = (m_flags & FIND_SUBMATCH) ? history : nullptr;
    const uint64_t accept = acceptBits();
    const uint64_t startSet = m_startSet;
    uint64_t s = startSet;
    const char* p = from;
    const bool emptyMatches = (startSet & accept) != 0;
    bool atFrom = emptyMatches;
    for (;;) {
        // The earliest end of a match: a thread may begin at every character.
        const char* q = from;
        uint64_t live = 0;
        if (atFrom) {
            atFrom = false;
        } else {
            for (;;) {
                if (p >= end)
                    return nullptr;
                if (s == startSet && !emptyMatches && !(p = skipIdle(p, end)))
                    return nullptr;
                uint64_t t = (s << 1) & classOf(p, end);
                if (!t) {
                    s = startSet;
                    if (emptyMatches)
                        break;
                    continue;
                }
                t |= ejump(t);
                s = t | startSet;
                if (s & accept) {
                    live = t;
                    break;
                }
            }
            q = p;
        }
        // The start: the leftmost one that ends at q, unless a thread still alive at q began before
        // it, when the threads are followed one by one from the earliest.
        const char* start = earliestStart(from, q, accept);
        if (!start)
            start = q;
        if (live) {
            const char* lowest = earliestStart(from, q, live);
            if (lowest && lowest < start)
                start = leftmostBySimulation(lowest, start, end);
        }
        if (m_wordBegin && !isWordStart(from, start, end))
            continue;
        int steps = 0;
        const char* e = longestFrom(start, end, from, false, record, steps);
        if (!e)
            continue;
        m_matchEnd = e;
        m_matchBegin = start;
        checkSubmatch(from, start, history, steps);
        return start;
    }
}

const char* CZkFind::regexp_begline_strstr(const char* begin, const char* end, const char* from)
{
    if (from != begin)
        return nullptr;
    if (m_anchorsOnly) {
        const char* p = from;
        if (m_endLine) {
            // ^$: the first empty line.
            while (p < end && !isLineEndByte(byteAt(p))) {
                while (p < end && !isLineEndByte(byteAt(p)))
                    ++p;
                if (p >= end)
                    return nullptr;
                p += lineEndLength(p, end);
                if (p >= end)
                    return nullptr;
            }
        }
        m_matchEnd = p;
        return p;
    }
    uint64_t history[kHistory];
    uint64_t* const record = (m_flags & FIND_SUBMATCH) ? history : nullptr;
    const char* line = from;
    for (;;) {
        int steps = 0;
        const char* e = longestFrom(line, end, from, m_endLine, record, steps);
        if (e) {
            m_matchEnd = e;
            m_matchBegin = line;
            checkSubmatch(from, line, history, steps);
            return line;
        }
        const void* lf = std::memchr(line, LF, static_cast<std::size_t>(end - line));
        if (!lf)
            return nullptr;
        line = static_cast<const char*>(lf) + 1;
        if (line >= end)
            return nullptr;
    }
}

const char* CZkFind::regexp_endline_strstr(const char* begin, const char* end, const char* from)
{
    uint64_t history[kHistory];
    const bool record = (m_flags & FIND_SUBMATCH) != 0;
    const uint64_t accept = acceptBits();
    const char* line = from;
    for (;;) {
        const char* lineEnd = line;
        while (lineEnd < end && !isLineEndByte(byteAt(lineEnd)))
            ++lineEnd;
        if (m_anchorsOnly) {
            m_matchEnd = lineEnd;
            return lineEnd;
        }
        // Walk back from the line end: the leftmost start whose match ends exactly there.
        auto startFits = [&](const char* t) { return !m_wordBegin || isWordStart(line, t, end); };
        uint64_t r = accept | rejump(accept);
        const char* start = nullptr;
        int bestSteps = 0, n = 0;
        if ((r & 1) && startFits(lineEnd))
            start = lineEnd;
        const char* pos = lineEnd;
        BackWalker walker(line);
        while ((r & ~uint64_t{1}) && pos > line) {
            const char* c = walker.prev(pos);
            const uint64_t entered = r & classAt(c, static_cast<int>(pos - c));
            if (record && n < kHistory)
                history[n] = entered;
            ++n;
            r = entered >> 1;
            if (!r)
                break;
            r |= rejump(r);
            pos = c;
            if ((r & 1) && startFits(pos)) {
                start = pos;
                bestSteps = n;
            }
        }
        if (start) {
            m_matchEnd = lineEnd;
            m_matchBegin = start;
            checkSubmatch2(start, lineEnd, history, bestSteps);
            return start;
        }
        if (lineEnd >= end)
            return nullptr;
        line = lineEnd + lineEndLength(lineEnd, end);
        if (line >= end)
            return nullptr;
    }
}

bool CZkFind::isMatch(const char* p, const char* end)
{
    if (!(m_flags & FIND_REGEX) || !m_strstr || !p || !end || p > end)
        return false;
    if (m_anchorsOnly) {
        if (m_endLine && p < end && !isLineEndByte(byteAt(p)))
            return false;
        m_matchBegin = m_matchEnd = p;
        return true;
    }
    uint64_t history[kHistory];
    int steps = 0;
    const char* e = longestFrom(p, end, p, m_endLine, (m_flags & FIND_SUBMATCH) ? history : nullptr, steps);
    if (!e)
        return false;
    m_matchEnd = e;
    checkSubmatch(p, p, history, steps);
    m_matchBegin = p;
    return true;
}

void CZkFind::clearGroupTexts()
{
    for (std::string& text : m_groupText)
        text.clear();
    m_groupFound = 0;
}

void CZkFind::storeGroupTexts(const char* base, bool countFound)
{
    const int groups = m_groupCount < 9 ? m_groupCount : 9;
    int found = 0;
    for (int g = 0; g < groups; ++g) {
        if (m_groupEnd[g] < 1 || m_groupEnd[g] <= m_groupStart[g]) {
            m_groupText[g].clear();
            continue;
        }
        m_groupText[g].assign(base + m_groupStart[g], static_cast<std::size_t>(m_groupEnd[g] - m_groupStart[g]));
        found = g + 1;
    }
    if (countFound)
        m_groupFound = found;
}

// Walks back from the match end over the recorded state sets, following one path: at each character
// the lowest-numbered state that can still reach the end.
void CZkFind::checkSubmatch(const char* base, const char* start, const uint64_t* history, int steps)
{
    if (!(m_flags & FIND_SUBMATCH) || steps < 0)
        return;
    for (int g = 0; g < 9; ++g) {
        m_groupInside[g] = false;
        m_groupStart[g] = m_groupEnd[g] = 0;
    }
    if (steps >= kHistory) {  // longer than the history holds: no group texts rather than stale ones
        clearGroupTexts();
        return;
    }
    const int groups = m_groupCount < 9 ? m_groupCount : 9;
    const uint64_t accept = acceptBits();
    uint64_t r = accept | rejump(accept);
    const char* p = m_matchEnd;
    BackWalker walker(start);
    for (int i = steps - 1; i >= 0 && (r & ~uint64_t{1}) && p > start; --i) {
        const char* c = walker.prev(p);
        const uint64_t h = lowestBit(history[i] & r & classAt(c, static_cast<int>(p - c)));
        const int32_t offset = static_cast<int32_t>(p - base);
        for (int g = 0; g < groups; ++g) {
            const bool in = (h & m_groupMask[g]) != 0;
            if (!m_groupInside[g] && in) {
                m_groupInside[g] = true;
                m_groupEnd[g] = offset;
            } else if (m_groupInside[g] && !in) {
                m_groupInside[g] = false;
                m_groupStart[g] = offset;
            }
        }
        r = h >> 1;
        r |= rejump(r);
        p = c;
    }
    for (int g = 0; g < groups; ++g)
        if (m_groupInside[g])
            m_groupStart[g] = static_cast<int32_t>(start - base);
    storeGroupTexts(base, true);
}

// The same for a match found walking back from a line end, whose history runs from its end.
void CZkFind::checkSubmatch2(const char* start, const char* end, const uint64_t* history, int steps)
{
    if (!(m_flags & FIND_SUBMATCH) || steps < 0)
        return;
    for (int g = 0; g < 9; ++g) {
        m_groupInside[g] = false;
        m_groupStart[g] = m_groupEnd[g] = 0;
    }
    if (steps >= kHistory) {
        clearGroupTexts();
        return;
    }
    const int groups = m_groupCount < 9 ? m_groupCount : 9;
    uint64_t s = m_startSet;
    const char* p = start;
    for (int i = steps - 1; i >= 0 && p < end; --i) {
        const int32_t offset = static_cast<int32_t>(p - start);
        s = (s << 1) & classOf(p, end);
        const uint64_t h = lowestBit(history[i] & s);
        for (int g = 0; g < groups; ++g) {
            const bool in = (h & m_groupMask[g]) != 0;
            if (!m_groupInside[g] && in) {
                m_groupInside[g] = true;
                m_groupStart[g] = offset;
            } else if (m_groupInside[g] && !in) {
                m_groupInside[g] = false;
                m_groupEnd[g] = offset;
            }
        }
        if (!s)
            break;
        s |= ejump(s);
    }
    for (int g = 0; g < groups; ++g)
        if (m_groupInside[g])
            m_groupEnd[g] = static_cast<int32_t>(p - start);
    storeGroupTexts(start, false);
}
