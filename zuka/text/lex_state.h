// The lexical state word of syntax colouring and the scan that advances it, shared by the line list's
// state scan and painting, so that the two always agree on where comments and embedded blocks begin
// and end: the line records store what the paint finds at each line start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "zuka/text/text_type_rules.h"

// Bits of the state word. Line records store the low 16 bits at each line start; only the block
// comment and the embedded-block bits carry from one line to the next (kLexLineStartBits), the others
// from character to character (and row to row) inside one logical line.
inline constexpr std::uint32_t kLexHtmlTag = 0x0001;
inline constexpr std::uint32_t kLexLineComment = 0x0004;
inline constexpr std::uint32_t kLexBlockComment = 0x0008;
inline constexpr std::uint32_t kLexDoubleQuoted = 0x0010;
inline constexpr std::uint32_t kLexSingleQuoted = 0x0020;
inline constexpr std::uint32_t kLexInWord = 0x0400;         // the character before was a letter, digit or '_'
inline constexpr std::uint32_t kLexQuestionBlock = 0x1000;  // inside "<?"
inline constexpr std::uint32_t kLexScriptBlock = 0x2000;    // inside "<script"
inline constexpr std::uint32_t kLexPercentBlock = 0x4000;   // inside "<%"
inline constexpr std::uint32_t kLexEmbeddedBlock = 0x7000;
inline constexpr std::uint32_t kLexLineStartBits = kLexBlockComment | kLexEmbeddedBlock;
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

// Comment delimiter tests at p, with `bytesLeft` bytes to the end of the logical line. They compare
// without case when the type's option kTypeOptionIgnoreCase is set; an empty delimiter never matches.
bool MatchBlockOpen(const CTextTypeRules& rules, const char* p, std::size_t bytesLeft);
bool MatchBlockOpenInBlock(const CTextTypeRules& rules, const char* p, std::size_t bytesLeft);
// CloseCmntStr, or CloseCmntStrInBlock inside an embedded block.
bool MatchBlockClose(const CTextTypeRules& rules, const char* p, std::size_t bytesLeft, bool inEmbeddedBlock);
bool MatchLineCommentInBlock(const CTextTypeRules& rules, const char* p, std::size_t bytesLeft);
// LineCmntStr or LineCmntStr2; with a LineCmntColumn other than 0 only where `lineOffset`, the byte
// offset in the logical line, is LineCmntColumn - 1.
bool MatchLineComment(const CTextTypeRules& rules, const char* p, std::size_t bytesLeft, int lineOffset);

// '<' and a letter, or "</" and a letter.
bool IsHtmlTagStart(const char* p, std::size_t bytesLeft);
// p holds the quote and another one follows before end.
bool IsDoubleQuoted(const char* p, const char* end);
bool IsSingleQuoted(const char* p, const char* end);
// "http://", "https://", "ftp://", "mailto:" or "file://" at p; length: the run of URL characters.
// *reached (when given) goes on to the end of the bytes the run read, when further: `end` when the
// run ran into it.
bool IsUrlAt(const char* p, const char* end, int& length, const char** reached = nullptr);
// "[[", link characters and double-byte characters, "]]", with something between the brackets;
// length includes both pairs. *reached (when given) goes on to the end of the bytes the search read,
// when further: `end` when it ran into it (or a lead byte there).
bool IsLinkAt(const char* p, const char* end, int& length, const char** reached = nullptr);

// The bytes of the mark at p that the paint draws in a cell of its own: 1 for a byte below 0x20 (a tab,
// a control byte), 2 for a full-width space; 0 for any other character.
int LexMarkLength(const char* p, const char* end);

// What a logical line carries from one character to the next besides the state word: the quotes of
// the open string still to come (1 inside it, 0 outside; 2 at its opening quote) and the bytes of a
// match (keyword, URL, link, comment delimiter, escape) still to take.
struct LexCarry {
    std::uint32_t state = 0;  // kLex* bits
    std::uint8_t pendingQuote = 0;
    std::uint32_t tokenLength = 0;

    bool operator==(const LexCarry&) const = default;
};

// The construct a character belongs to.
enum class LexLook : std::uint8_t { Text, HtmlTag, BlockComment, LineComment, DoubleQuoted, SingleQuoted, Token };

// A match that begins at a character and takes it and the bytes after it as one token.
enum class LexMatch : std::uint8_t {
    None,
    CommentDelimiter,  // a block-comment opener or closer
    Escape,            // a backslash and the character after it, inside a string
    Keyword,           // a keyword rule: see LexStep::keyword
    Link,              // a URL or a [[link]]
};

struct LexStep {
    // The state changed at the character: it is to be looked at again.
    bool rescan = false;
    // With rescan: the token that began (its bytes are the pending token now).
    LexMatch match = LexMatch::None;
    KeywordMatch keyword;
    // Without rescan: what the character is. Token: a byte of the pending token.
    LexLook look = LexLook::Text;
};

// The colouring scan of one logical line, one character at a time, in order. The caller walks the
// characters (a double-byte character as one, a lead byte at the end as one byte) from the line start
// or from any character where it kept the carry, and hands each to Mark or to Character; the carry holds
// everything the scan passes on. At a line start the carry holds only the kLexLineStartBits of the
// line's state. Precedence: comments and strings hide what is in them except keyword rules inside
// strings; outside them a comment opener wins over a keyword rule, a keyword rule over a URL or link,
// and those over a tag or string start; keyword rules, URLs and links are tried at the start of a word
// and at each other character but never inside a word.
class CLexScan {
public:
    // `logicalEnd`: the end of the logical line without its line end; every look-ahead stops there.
    CLexScan(const CTextTypeRules& rules, LexCarry& carry, const char* logicalEnd);

    // A mark (LexMarkLength): it takes its bytes of the pending token and ends a word; it opens and
    // closes nothing.
    void Mark(int bytes);
    // The character of `bytes` bytes at p, at byte `lineOffset` of its logical line. When the step says
    // rescan, the same character is to be handed in again.
    LexStep Character(const char* p, int bytes, int lineOffset);
    // Whether a decision of the scan so far read up to the logical end and might have gone otherwise
    // had the line gone on: what the scan passes on is then good only for the line as it is.
    bool ReadToEnd() const { return m_readToEnd; }
    // The end (a byte of the logical line) of what the decisions of the scan so far read: an edit at
    // or after it leaves what the scan passes on as it is (unless ReadToEnd).
    int ReadUpTo() const { return m_readUpTo; }

private:
    std::size_t Left(const char* p) const { return static_cast<std::size_t>(m_logicalEnd - p); }
    void SetInWord(bool inWord);
    void ConsumeToken(int bytes);
    LexStep Start(std::size_t length, LexMatch match);
    LexStep BlockComment(const char* p);
    LexStep String(const char* p, int bytes, int lineOffset);
    LexStep Plain(const char* p, int bytes, int lineOffset);
    std::size_t InsideString(const char* p, std::size_t length, char quote) const;
    // A decision at p, at byte `lineOffset`, read `bytes` from p.
    void Read(int lineOffset, std::size_t bytes);

    const CTextTypeRules& m_rules;
    LexCarry& m_carry;
    const char* const m_logicalEnd;
    const bool m_escapes;
    const bool m_html;
    std::size_t m_reach;  // the most bytes from a character that a bounded look-ahead there reads
    bool m_readToEnd = false;
    int m_readUpTo = 0;
};

// The line-start bits of the state at the end of `line` (its line end not counted) when it starts in
// `lineStartState`, as the colouring scan of the whole line leaves them. A line that holds none of the
// delimiters that could change them from that state is passed over without a scan.
std::uint32_t LexLineEndState(const CTextTypeRules& rules, std::uint32_t lineStartState, std::string_view line);
