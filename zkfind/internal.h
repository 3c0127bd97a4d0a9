// What the engine's source files share: the Shift-JIS walking rules, the parse tree and the
// automaton states. Not part of the library's interface.
#pragma once

#include <bitset>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "zkfind/zkfind.h"
#include "zkutil/cpu.h"

namespace zkfind {

constexpr unsigned char CR = '\r';
constexpr unsigned char LF = '\n';
constexpr int kHistory = 4096;  // state sets a match records for its groups

// The error text of a pattern longer than an engine takes.
inline constexpr char kPatternTooLong[] = "\x8c\x9f\x8d\xf5\x95\xb6\x8e\x9a\x97\xf1\x82\xaa\x92\xb7\x82\xb7\x82\xac\x82\xdc\x82\xb7\x81\x42";  // 検索文字列が長すぎます。

inline unsigned char byteAt(const char* p) { return static_cast<unsigned char>(*p); }


// The lead-byte rule of code page 932 (0x81-0x9F, 0xE0-0xFC), the same as zkutil's isDBCSLeadByte,
// written out because every character of every scan goes through it.
inline bool isLead(unsigned char c) { return static_cast<unsigned>((c ^ 0x20) - 0xA1) < 0x3C; }

// A lead byte forms a character with the next byte only when that byte lies before `end` and is
// 0x40 or above; a lead byte before a line end, a control byte or `end` stands alone. Every walker
// uses this rule, so no table is read outside its rows.
inline int charSize(const char* p, const char* end)
{
    return (isLead(byteAt(p)) && p + 1 < end && byteAt(p + 1) >= 0x40) ? 2 : 1;
}

inline unsigned charCode(const char* p, int size)
{
    return size == 2 ? (byteAt(p) << 8 | byteAt(p + 1)) : byteAt(p);
}

// Steps back over characters from a boundary towards `base`, itself a boundary. A byte below 0x40
// is always a character of its own; otherwise the parity of the run of lead bytes before it decides.
// The start of the last run is kept, so a long walk back costs one pass over it.
class BackWalker {
public:
    explicit BackWalker(const char* base) : m_base(base) {}
    // The start of the character that ends at p (p > base).
    const char* prev(const char* p)
    {
        const char* q = p - 1;
        if (q == m_base || byteAt(q) < 0x40 || !isLead(byteAt(q - 1)))
            return q;
        if (!m_runStart || q - 1 < m_runStart) {
            const char* r = q - 1;
            while (r > m_base && isLead(byteAt(r - 1)))
                --r;
            m_runStart = r;
        }
        return ((q - m_runStart) & 1) ? q - 1 : q;
    }

private:
    const char* m_base;
    const char* m_runStart = nullptr;  // a boundary; every byte from it to the last q - 1 is a lead byte
};

// True when p (base <= p < end) is the second byte of a double-byte character.
inline bool isSecondByte(const char* base, const char* p)
{
    if (p == base || byteAt(p) < 0x40 || !isLead(byteAt(p - 1)))
        return false;
    const char* r = p - 1;
    while (r > base && isLead(byteAt(r - 1)))
        --r;
    return ((p - r) & 1) != 0;
}

inline bool isLineEndByte(unsigned char c) { return c == 0 || c == CR || c == LF; }

// A character set: one 256-bit row per first byte (0 for one-byte characters).
struct CharSet {
    std::map<unsigned, std::bitset<256>> rows;

    void add(unsigned code) { rows[code >> 8].set(code & 0xFF); }
    void addRange(unsigned low, unsigned high);
    bool contains(unsigned code) const
    {
        auto it = rows.find(code >> 8);
        return it != rows.end() && it->second.test(code & 0xFF);
    }
};

}  // namespace zkfind

// Kinds of parse-tree items.
enum : uint8_t {
    RE_HEAD = 0,
    RE_STRING = 1,
    RE_ANY = 2,
    RE_SET = 5,
    RE_NOTSET = 6,
    RE_STAR = 7,
    RE_PLUS = 8,
    RE_QUESTION = 9,
    RE_GROUP = 10,
    RE_ALNUM = 11,
    RE_ALPHA = 12,
    RE_DIGIT = 13,
    RE_WORD = 14,
};

// Tokens of the lexer.
enum : uint8_t {
    TK_END = 0,
    TK_CHAR = 1,
    TK_ANY = 2,
    TK_SETOPEN = 5,
    TK_SETCLOSE = 6,
    TK_STAR = 7,
    TK_PLUS = 8,
    TK_QUESTION = 9,
    TK_GROUPOPEN = 10,
    TK_GROUPCLOSE = 11,
    TK_ALT = 12,
    TK_ALNUM = 13,
    TK_ALPHA = 14,
    TK_DIGIT = 15,
    TK_WORD = 16,
};

// Kinds of automaton states.
enum : uint8_t {
    NFA_NONE = 0,
    NFA_CHAR = 1,
    NFA_ANY = 2,
    NFA_SET = 5,
    NFA_NOTSET = 6,
    NFA_ALNUM = 7,
    NFA_ALPHA = 8,
    NFA_DIGIT = 9,
    NFA_WORD = 10,
};

// One element of a sequence; it owns its operand, characters, set and alternatives.
class CRegexpItem {
public:
    uint8_t kind = RE_HEAD;
    std::vector<uint16_t> chars;             // RE_STRING
    std::unique_ptr<CRegexpItem> operand;    // RE_STAR, RE_PLUS, RE_QUESTION
    std::unique_ptr<CRegexpList> alternatives;  // RE_GROUP
    std::unique_ptr<zkfind::CharSet> set;    // RE_SET, RE_NOTSET
};

// A sequence of items.
class CRegexp {
public:
    std::vector<std::unique_ptr<CRegexpItem>> items;
};

// The alternatives of a group.
class CRegexpList {
public:
    std::vector<std::unique_ptr<CRegexp>> sequences;
};

struct SNFAitem {
    uint8_t kind = NFA_NONE;
    uint16_t character = 0;
    uint16_t normalised = 0;
    const zkfind::CharSet* set = nullptr;  // owned by the parse tree
    uint64_t epsilon = 0;
    uint64_t reverseEpsilon = 0;
};

// The class of the character at p, which moves past it.
inline uint64_t CZkFind::classOf(const char*& p, const char* end) const
{
    const unsigned char c = zkfind::byteAt(p);
    if (zkfind::isLead(c) && p + 1 < end && zkfind::byteAt(p + 1) >= 0x40) {
        const unsigned row = c < 0xA0 ? c - 0x80 : c - 0xE0 + 32;
        const uint64_t cls = m_dbRows[m_dbRowIndex[row] * 192u + zkfind::byteAt(p + 1) - 0x40];
        p += 2;
        return cls;
    }
    ++p;
    return m_sbClass[c];
}

// The class of a character already measured.
inline uint64_t CZkFind::classAt(const char* p, int size) const
{
    if (size == 2) {
        const unsigned char c = zkfind::byteAt(p);
        const unsigned row = c < 0xA0 ? c - 0x80 : c - 0xE0 + 32;
        return m_dbRows[m_dbRowIndex[row] * 192u + zkfind::byteAt(p + 1) - 0x40];
    }
    return m_sbClass[zkfind::byteAt(p)];
}

inline uint64_t CZkFind::ejump(uint64_t set) const
{
    uint64_t r = 0;
    for (int j = 0; set; ++j, set >>= 8)
        r |= m_ejTable[j][set & 0xFF];
    return r;
}

inline uint64_t CZkFind::rejump(uint64_t set) const
{
    uint64_t r = 0;
    for (int j = 0; set; ++j, set >>= 8)
        r |= m_rejTable[j][set & 0xFF];
    return r;
}
