// From the parse tree to an automaton of at most 64 states held as the bits of a word, with its
// epsilon closures as byte-sliced lookup tables and its character classes as tables by character.
#include <cstring>

#include "zkfind/internal.h"

using namespace zkfind;

namespace {

const char kRegexTooLong[] = "\x90\xb3\x8b\x4b\x95\x5c\x8c\xbb\x82\xaa\x92\xb7\x82\xb7\x82\xac\x82\xdc\x82\xb7\x81\x42";  // 正規表現が長すぎます。

// A state's number is also its bit position in a uint64_t, so 0 to 63 are usable. State 0 is the
// start, which leaves 63: a plain string of 63 characters fits and one of 64 fails.
constexpr int kMaxStates = 64;

// The one must be 64 bits wide, since shifting an int by 32 or more is undefined. The state must
// lie in 0 to 63.
uint64_t bit(int state) { return uint64_t{1} << state; }

bool isAsciiDigit(unsigned c) { return c >= '0' && c <= '9'; }
bool isAsciiAlpha(unsigned c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// True when the character at p follows an odd run of backslashes: `\\$` is an escaped backslash and
// the anchor, `\$` a dollar sign. A trail byte 0x5C of a double-byte character is no backslash.
bool isEscaped(const char* begin, const char* p)
{
    std::size_t run = 0;
    for (const char* q = p; q > begin && q[-1] == '\\' && !isSecondByte(begin, q - 1); --q)
        ++run;
    return (run & 1) != 0;
}

}  // namespace

// Takes the anchors off both ends, parses the rest into m_regexp and numbers its states before
// filling the tables. On false, m_errorCode holds the reason.
bool CZkFind::regexp_setup(const char* pattern)
{
    // The set pointers in m_states lead into this tree, so the states are cleared below along with
    // it.
    m_regexp.reset();
    m_acceptMask = 0;
    m_errorCode = 0;
    m_beginLine = m_endLine = m_anchorsOnly = false;
    m_stateCount = m_positionCount = 0;
    for (int i = 0; i < 65; ++i)
        m_states[i] = SNFAitem{};
    std::memset(m_groupMask, 0, sizeof m_groupMask);

    // Anchors at the ends.
    const char* begin = pattern;
    const char* end = pattern + std::strlen(pattern);
    if (begin < end && *begin == '^') {
        m_beginLine = true;
        ++begin;
    }
    if (end - begin >= 2 && begin[0] == '\\' && begin[1] == '<') {
        m_wordBegin = true;
        begin += 2;
    }
    // Reached for an empty pattern, `^`, `\<` or `^\<`. It also guarantees that end[-1] below lies
    // inside the pattern.
    if (begin == end)
        return anchorsOnlySetup();
    bool stripped = false;
    if (end[-1] == '$' && !isEscaped(begin, end - 1)) {
        m_endLine = true;
        --end;
        stripped = true;
        if (begin == end) {  // only $
            m_pattern[0] = 0;
            return anchorsOnlySetup();
        }
    }
    // Tested after `$` has gone, so `foo\>$` sets both flags. In `a\\>` the second backslash is
    // itself escaped, and the > stays an ordinary character.
    if (end - begin >= 2 && end[-2] == '\\' && end[-1] == '>' && !isEscaped(begin, end - 2)) {
        m_wordEnd = true;
        end -= 2;
        stripped = true;
    }
    if (stripped) {
        // m_pattern holds the pattern as passed, less what was taken off its end.
        const std::size_t kept = static_cast<std::size_t>(end - pattern);
        // For `^ab$` kept is 3, m_pattern becomes `^ab`, and begin moves to offset 1 of it, the
        // same offset it had in pattern.
        m_pattern[kept] = 0;
        end = m_pattern + kept;
        begin = m_pattern + (begin - pattern);
    }

    m_nextByte = begin;
    m_patternEnd = end;
    // yyparse works from the current token, so the first one must be read before it is called.
    yylex();
    m_regexp = std::make_unique<CRegexp>();
    if (!yyparse(*m_regexp, true))
        return false;
    if (!translateToNFA())
        return false;
    // The tables need the closed epsilon sets from translateToNFA, and regexp_nfa_setup needs the
    // m_startSet that ejtable_setup computes.
    ejtable_setup();
    rejtable_setup();
    regexp_nfa_setup();
    return true;
}

// Anchors alone: the start state is the whole automaton, and the accept mask stays empty.
bool CZkFind::anchorsOnlySetup()
{
    m_anchorsOnly = true;
    // State 0 alone has no edges and takes no character, so the setups below leave all closures
    // and classes empty and m_startSet at 1.
    m_stateCount = 1;
    ejtable_setup();
    rejtable_setup();
    regexp_nfa_setup();
    return true;
}

bool CZkFind::tooManyStates()
{
    m_errorCode = 2;
    m_errorMessage = kRegexTooLong;
    return false;
}

// last is the highest state number in use, and the new state becomes last + 1. State 0 never
// passes through here.
bool CZkFind::newState(int& last, uint8_t kind)
{
    if (last + 1 >= kMaxStates)
        return tooManyStates();
    ++last;
    m_states[last] = SNFAitem{};
    m_states[last].kind = kind;
    return true;
}

bool CZkFind::translateToNFA()
{
    int last = 0;
    if (!toNFA(*m_regexp, last))
        return false;
    m_positionCount = last;
    // The three passes below loop up to m_stateCount, so it must be set first. The highest state
    // is the only accepting one.
    m_stateCount = last + 1;
    m_acceptMask = bit(last);
    toRevNFA();
    mergeEpsilonJump();
    mergeREpsilonJump();
    return true;
}

// Items in sequence need no edges between them: a character leads from state i to state i + 1, so
// consecutive numbers already chain them.
bool CZkFind::toNFA(const CRegexp& sequence, int& last)
{
    for (const auto& item : sequence.items)
        if (!toNFA(*item, last))
            return false;
    return true;
}

bool CZkFind::toNFA(const CRegexpItem& item, int& last)
{
    switch (item.kind) {
    case RE_STRING:
        for (uint16_t c : item.chars) {
            if (!newState(last, NFA_CHAR))
                return false;
            m_states[last].character = c;
            m_states[last].normalised = static_cast<uint16_t>(normalize(c));
        }
        return true;
    case RE_ANY: return newState(last, NFA_ANY);
    case RE_ALNUM: return newState(last, NFA_ALNUM);
    case RE_ALPHA: return newState(last, NFA_ALPHA);
    case RE_DIGIT: return newState(last, NFA_DIGIT);
    case RE_WORD: return newState(last, NFA_WORD);
    case RE_SET:
    case RE_NOTSET:
        if (!newState(last, item.kind == RE_SET ? NFA_SET : NFA_NOTSET))
            return false;
        // Only borrowed: the set belongs to the parse tree, so m_regexp must live as long as the
        // automaton is used.
        m_states[last].set = item.set.get();
        return true;
    case RE_STAR:
    case RE_PLUS:
    case RE_QUESTION: {
        // A loop returns to the state before its operand. When that state already ends an earlier
        // loop (a+b+), the two loops would join and a+b+ would match aba: a joint state of its own
        // keeps them apart.
        if (item.kind != RE_QUESTION && m_states[last].epsilon) {
            // In a+b+, a is state 1 with an edge back to 0. The joint becomes state 2, reached
            // from 1, and b is state 3, looping to 2 and not to 1.
            const int before = last;
            if (!newState(last, NFA_NONE))
                return false;
            m_states[before].epsilon |= bit(last);
        }
        const int s = last;
        if (!toNFA(*item.operand, last))
            return false;
        const int e = last;
        // The edge back from e to s allows repeats, and the edge from s to e below allows skipping
        // the operand. Star gets both, plus only the first, question only the second.
        if (item.kind != RE_QUESTION)
            m_states[e].epsilon |= bit(s);
        if (item.kind != RE_PLUS)
            m_states[s].epsilon |= bit(e);
        return true;
    }
    case RE_GROUP:
        // last goes in twice: by reference it grows with the group, while the copy s keeps the
        // state before it.
        return toNFA(*item.alternatives, last, last);
    default:
        return true;
    }
}

// A group: a joint state before the first alternative and before each further one, and a joint
// state after them all that every alternative's last state leads to.
bool CZkFind::toNFA(const CRegexpList& list, int& last, int s)
{
    // Asks for three free states: the opening joint, one for content and the closing joint. So s
    // may be 60 at most.
    if (s + 3 >= kMaxStates)
        return tooManyStates();
    // Taken before the contents are translated, so groups count in the order they open: in
    // (a(b))(c) the numbers rise by one from a's group to b's to c's.
    const int group = m_groupCount++;
    if (!newState(last, NFA_NONE))
        return false;
    m_states[s].epsilon |= bit(s + 1);
    int ends[kMaxStates];
    int endCount = 0;
    for (std::size_t k = 0; k < list.sequences.size(); ++k) {
        if (!toNFA(*list.sequences[k], last))
            return false;
        if (k + 1 < list.sequences.size()) {
            if (last + 3 >= kMaxStates)
                return tooManyStates();
            // For (a|bc) with s = 0: joint 1, a is 2, joint 3, b and c are 4 and 5, closing joint
            // 6. Edges run from 0 to 1 and 3, and from 2 and 5 to 6. As joint 3 takes no
            // character, a cannot run on into b.
            ends[endCount++] = last;
            if (!newState(last, NFA_NONE))
                return false;
            m_states[s].epsilon |= bit(last);
        }
    }
    const int e = last;
    if (!newState(last, NFA_NONE))
        return false;
    const int groupEnd = last;
    m_states[e].epsilon |= bit(groupEnd);
    for (int k = 0; k < endCount; ++k)
        m_states[ends[k]].epsilon |= bit(groupEnd);
    // Only the first nine groups get a mask; later ones still match. In the (a|bc) example the
    // mask covers states 1 to 6, which is 0x7E.
    if (group < 9) {
        // Built in 64 bits, so a group that ends at state 32 or later keeps its mask.
        uint64_t mask = 0;
        for (int i = s + 1; i <= groupEnd; ++i)
            mask |= bit(i);
        m_groupMask[group] = mask;
    }
    return true;
}

// The reverse edges are exactly the transpose of the forward ones.
void CZkFind::toRevNFA()
{
    for (int i = 0; i < m_stateCount; ++i)
        m_states[i].reverseEpsilon = 0;
    for (int a = 0; a < m_stateCount; ++a)
        for (int b = 0; b < m_stateCount; ++b)
            if (m_states[a].epsilon & bit(b))
                m_states[b].reverseEpsilon |= bit(a);
}

// Repeats until no set grows, so chains of any length are followed. Bits are only ever added, so
// cycles made by loops end too. A state enters its own set only through a cycle.
void CZkFind::mergeEpsilonJump()
{
    for (bool changed = true; changed;) {
        changed = false;
        for (int i = 0; i < m_stateCount; ++i) {
            uint64_t closed = m_states[i].epsilon;
            for (int k = 0; k < m_stateCount; ++k)
                if (m_states[i].epsilon & bit(k))
                    closed |= m_states[k].epsilon;
            if (closed != m_states[i].epsilon) {
                m_states[i].epsilon = closed;
                changed = true;
            }
        }
    }
}

// The same closure over the reverse edges, which toRevNFA must have filled before.
void CZkFind::mergeREpsilonJump()
{
    for (bool changed = true; changed;) {
        changed = false;
        for (int i = 0; i < m_stateCount; ++i) {
            uint64_t closed = m_states[i].reverseEpsilon;
            for (int k = 0; k < m_stateCount; ++k)
                if (m_states[i].reverseEpsilon & bit(k))
                    closed |= m_states[k].reverseEpsilon;
            if (closed != m_states[i].reverseEpsilon) {
                m_states[i].reverseEpsilon = closed;
                changed = true;
            }
        }
    }
}

// Entry [j][v] is the union of the closures of the states whose bits are set in byte j with value
// v. For the set {1, 9}, [0][2] | [1][2] gives everything reachable by epsilon edges, without
// scanning the bits.
void CZkFind::ejtable_setup()
{
    std::memset(m_ejTable, 0, sizeof m_ejTable);
    for (int j = 0; j < 8; ++j)
        for (int v = 1; v < 256; ++v)
            for (int k = 0; k < 8; ++k)
                if ((v & (1 << k)) && 8 * j + k < m_stateCount)
                    m_ejTable[j][v] |= m_states[8 * j + k].epsilon;
    // Rounded up to whole bytes: 9 states need 2 lookups.
    m_ejBytes = (m_stateCount + 7) / 8;
    // The closure need not contain state 0 itself, so its bit is added.
    m_startSet = 1 | m_states[0].epsilon;
}

void CZkFind::rejtable_setup()
{
    std::memset(m_rejTable, 0, sizeof m_rejTable);
    for (int j = 0; j < 8; ++j)
        for (int v = 1; v < 256; ++v)
            for (int k = 0; k < 8; ++k)
                if ((v & (1 << k)) && 8 * j + k < m_stateCount)
                    m_rejTable[j][v] |= m_states[8 * j + k].reverseEpsilon;
}

// Packs the lead bytes into rows 0 to 63: 0x80 to 0x9F give 0 to 31, and 0xE0 to 0xFF give 32 to
// 63. Bytes from 0xA0 to 0xDF must be kept out, as they would give negative rows.
int CZkFind::leadbyteToDbcscv(unsigned char lead)
{
    return lead < 0xA0 ? lead - 0x80 : lead - 0xE0 + 32;
}

// Literal characters compare in normalised form, while sets and classes look at the raw code.
// Joints fall to the default and take nothing.
bool CZkFind::stateAccepts(const SNFAitem& state, unsigned normalised, unsigned code) const
{
    switch (state.kind) {
    case NFA_CHAR: return normalised == state.normalised;
    // Control characters other than tab are refused, so `.` stops at a line feed, whereas `[^x]`
    // accepts one.
    case NFA_ANY: return code >= 0x20 || code == '\t';
    case NFA_SET: return state.set->contains(code);
    case NFA_NOTSET: return !state.set->contains(code);
    case NFA_ALNUM: return code < 0x80 && (isAsciiAlpha(code) || isAsciiDigit(code));
    case NFA_ALPHA: return code < 0x80 && isAsciiAlpha(code);
    case NFA_DIGIT: return code < 0x80 && isAsciiDigit(code);
    case NFA_WORD: return code < 0x80 && (isAsciiAlpha(code) || isAsciiDigit(code) || code == '_');
    default: return false;
    }
}

// Records for each character which states accept it, then derives from that which bytes can begin
// a match.
void CZkFind::regexp_nfa_setup()
{
    const int n = m_stateCount;
    for (int b = 0; b < 256; ++b) {
        uint64_t cls = 0;
        const unsigned normalised = normalize(static_cast<unsigned>(b));
        for (int i = 1; i < n; ++i)
            if (stateAccepts(m_states[i], normalised, static_cast<unsigned>(b)))
                cls |= bit(i);
        m_sbClass[b] = cls;
    }
    clearDbClasses(0);
    uint64_t row[192];
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        // These bytes are not lead bytes and have no row.
        if (lead >= 0xA0 && lead < 0xE0)
            continue;
        for (int second = 0x40; second <= 0xFF; ++second) {
            const unsigned code = static_cast<unsigned>(lead << 8 | second);
            const unsigned normalised = normalize(code);
            uint64_t cls = 0;
            for (int i = 1; i < n; ++i)
                if (stateAccepts(m_states[i], normalised, code))
                    cls |= bit(i);
            row[second - 0x40] = cls;
        }
        storeDbRow(leadbyteToDbcscv(static_cast<unsigned char>(lead)), row);
    }
    // The states the first character can enter. For `a?b` the start set is {0, 1}, and shifted it
    // is {1, 2}, so a match can begin with a or b.
    const uint64_t fromStart = m_startSet << 1;
    for (int b = 0; b < 256; ++b) {
        const unsigned char c = static_cast<unsigned char>(b);
        bool starts = (m_sbClass[b] & fromStart) != 0;
        if (isLead(c)) {
            const uint64_t* entries = &m_dbRows[m_dbRowIndex[leadbyteToDbcscv(c)] * 192u];
            for (int k = 0; k < 192 && !starts; ++k)
                starts = (entries[k] & fromStart) != 0;
        }
        // 2 marks a byte that can begin a match, 1 a lead byte that cannot, and 0 any other byte.
        // A lead byte gets 2 if at least one second byte makes it fit.
        m_idleStep[b] = starts ? 2 : isLead(c) ? 1 : 0;
    }
    m_idleStopCount = 0;
    for (int b = 0; b < 256; ++b) {
        if (m_idleStep[b] != 2)
            continue;
        if (m_idleStopCount < 4)
            m_idleStops[m_idleStopCount] = static_cast<uint8_t>(b);
        // Counts on past the four stored bytes, so a count above 4 says that the list is
        // incomplete.
        ++m_idleStopCount;
    }
    m_idlePairCount = 0;
    const unsigned char stop = m_idleStops[0];
    // With a lead byte as the only stop, the second byte can narrow the search further. The count
    // is tested first because m_idleStops[0] means nothing without a stop.
    if (m_idleStopCount == 1 && isLead(stop) && !(m_sbClass[stop] & fromStart)) {
        const uint64_t* entries = &m_dbRows[m_dbRowIndex[leadbyteToDbcscv(stop)] * 192u];
        int count = 0;
        for (int k = 0; k < 192; ++k) {
            if (!(entries[k] & fromStart))
                continue;
            if (count < 3)
                m_idlePairSeconds[count] = static_cast<uint8_t>(0x40 + k);
            ++count;
        }
        // With more than three possible second bytes the count stays 0 and the stored ones must
        // not be used.
        if (count <= 3)
            m_idlePairCount = count;
    }
}
