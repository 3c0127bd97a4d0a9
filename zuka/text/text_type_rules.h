// What line shifting and the lexical state scan read of a file type. The file-type record implements
// this; a null rules pointer means no comment delimiters and a tab stop of 8.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// Bits of the type's option word that the text core reads.
inline constexpr std::uint32_t kTypeOptionBackslashEscape = 0x4;  // a backslash escapes inside strings
inline constexpr std::uint32_t kTypeOptionHtml = 0x100;           // HTML tags and embedded blocks
inline constexpr std::uint32_t kTypeOptionIgnoreCase = 0x80000;   // comment delimiters compare without case

inline constexpr std::uint8_t kTabStopPositions = 255;  // tabStop value: use the tab-position list
inline constexpr std::uint8_t kDefaultTabStop = 8;

// A keyword rule's match: how many bytes it takes, and the colour and weight the paint draws them in.
struct KeywordMatch {
    int length = 0;
    std::uint32_t colour = 0;
    bool bold = false;
};

class CTextTypeRules {
public:
    virtual std::uint32_t Option() const = 0;
    // Tab width in columns, or 255 for the tab-position list.
    virtual std::uint8_t TabStop() const = 0;
    // Explicit tab stops as 0-based columns, ascending; empty when the type has none.
    virtual std::span<const int> TabPositions() const = 0;
    virtual std::string_view OpenCmntStr() const = 0;
    virtual std::string_view CloseCmntStr() const = 0;
    virtual std::string_view LineCmntStr() const = 0;
    virtual std::string_view LineCmntStr2() const = 0;
    // 1-based column at which a line-comment introducer must stand; 0 = anywhere.
    virtual std::uint32_t LineCmntColumn() const = 0;
    // Delimiters inside embedded script blocks ("<?", "<%", "<script").
    virtual std::string_view OpenCmntStrInBlock() const = 0;
    virtual std::string_view CloseCmntStrInBlock() const = 0;
    virtual std::string_view LineCmntStrInBlock() const = 0;
    // The type's keyword rules at p, with `left` bytes to the end of the logical line, in the colouring
    // state `state` (lex_state.h) at byte `offset` of the line. A match covers the bytes it takes, so
    // that a comment delimiter inside it opens or closes nothing.
    virtual bool MatchKeyword(const char* p, int left, std::uint32_t state, int offset, KeywordMatch& match) const = 0;
    // The most bytes from p that MatchKeyword reads, the byte after a word included; -1 when that has
    // no bound (a regular expression may read to the end of the line).
    virtual int KeywordReach() const = 0;

protected:
    ~CTextTypeRules() = default;
};
