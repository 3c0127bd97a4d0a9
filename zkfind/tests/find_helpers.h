// Small helpers the search-engine tests share.
#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "zkfind/zkfind.h"

// Where a search found its match: offset and length in bytes; offset -1 for none, -2 when the
// pattern did not compile.
struct Hit {
    int pos = -1;
    int len = 0;
    bool operator==(const Hit& other) const { return pos == other.pos && len == other.len; }
};

inline std::ostream& operator<<(std::ostream& out, const Hit& hit)
{
    return out << "{" << hit.pos << ", " << hit.len << "}";
}

// True when `pos` falls inside a double-byte character of the text, read from its start.
inline bool insideCharacter(const std::string& text, int pos)
{
    int i = 0;
    while (i < pos) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
        i += (lead && i + 1 < static_cast<int>(text.size()) && static_cast<unsigned char>(text[i + 1]) >= 0x40) ? 2 : 1;
    }
    return i != pos;
}

inline Hit lastHit(const CZkFind& find, const std::string& text)
{
    return {static_cast<int>(find.m_matchBegin - text.data()), static_cast<int>(find.m_matchEnd - find.m_matchBegin)};
}

// One forward search of the whole text from `from`.
inline Hit searchOnce(const std::string& pattern, int flags, const std::string& text, int from = 0)
{
    auto find = std::make_unique<CZkFind>();
    if (!find->setup(pattern.c_str(), flags))
        return {-2, 0};
    if (!find->doSearch(text.data(), text.data() + text.size(), text.data() + from))
        return {-1, 0};
    return lastHit(*find, text);
}

inline Hit searchBackward(const std::string& pattern, int flags, const std::string& text, int from)
{
    auto find = std::make_unique<CZkFind>();
    if (!find->setup(pattern.c_str(), flags))
        return {-2, 0};
    if (!find->doSearchBackward(text.data(), text.data() + text.size(), text.data() + from))
        return {-1, 0};
    return lastHit(*find, text);
}
