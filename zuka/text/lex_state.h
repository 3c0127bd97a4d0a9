// The lexical state word of syntax colouring and the delimiter tests that both the line list's state
// scan and painting use, so that the two always agree on where comments and embedded blocks begin.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Bits of the state word. Line records store the low 16 bits at each line start; only the block
// comment and the embedded-block bits carry from one line to the next.
inline constexpr std::uint32_t kLexHtmlTag = 0x0001;
inline constexpr std::uint32_t kLexBlockComment = 0x0008;
inline constexpr std::uint32_t kLexQuestionBlock = 0x1000;  // inside "<?"
inline constexpr std::uint32_t kLexScriptBlock = 0x2000;    // inside "<script"
inline constexpr std::uint32_t kLexPercentBlock = 0x4000;   // inside "<%"
inline constexpr std::uint32_t kLexEmbeddedBlock = 0x7000;
inline constexpr std::uint16_t kLexNotComputed = 0x8000;    // treated as 0 by readers

// True when `delimiter` begins at `text` (with `bytesLeft` bytes readable from there). An empty
// delimiter never matches. Without case, only ASCII letters fold; a two-byte character compares
// exactly, so a trail byte is never folded.
bool DelimiterAt(const char* text, std::size_t bytesLeft, std::string_view delimiter, bool ignoreCase);

// The first place in [from, end) where `delimiter` begins on a character boundary (`from` must lie on
// one); null when there is none or the delimiter is empty.
const char* FindDelimiter(const char* from, const char* end, std::string_view delimiter, bool ignoreCase);

// With no embedded block open and at least 2 bytes left: "<?" opens a "<?" block, "<%" a "<%" block,
// and "<script" (without case) not followed by a letter or digit a script block. True when it opened one.
bool CheckEmbeddedStart(const char* text, std::size_t bytesLeft, std::uint32_t& state);

// With at least 2 bytes left: "?>", "%>" or "</script" (without case) not followed by a letter or
// digit closes whatever embedded block is open. True when it matched.
bool CheckEmbeddedEnd(const char* text, std::size_t bytesLeft, std::uint32_t& state);
