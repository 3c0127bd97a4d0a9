// The lexical state word of syntax colouring and its scan (lex_state.h): the byte classes of words,
// URLs and links, and the scan that advances the state over a line.
#include "zuka/text/lex_state.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "zuka/text/sjis.h"

namespace {

constexpr bool IsAsciiLetter(unsigned b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }
constexpr bool IsAsciiDigit(unsigned b) { return b >= '0' && b <= '9'; }
constexpr bool IsAsciiAlnum(unsigned b) { return IsAsciiLetter(b) || IsAsciiDigit(b); }

// Letters, digits and '_': inside a run of them keyword rules, URLs and links are not tried.
constexpr bool IsWordByte(unsigned char b) { return IsAsciiAlnum(b) || b == '_'; }

unsigned char FoldAscii(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

template <typename Rule>
constexpr std::array<bool, 256> ByteSet(Rule rule)
{
    std::array<bool, 256> set{};
    for (unsigned b = 0; b < 256; ++b)
        set[b] = rule(b);
    return set;
}

// Digits, letters and !#$%&'*+,-./:;=?@_|~ (82 characters).
constexpr std::array<bool, 256> kUrlChars = ByteSet([](unsigned b) {
    return IsAsciiAlnum(b) ||
           (b != 0 && std::string_view("!#$%&'*+,-./:;=?@_|~").find(static_cast<char>(b)) != std::string_view::npos);
});

// The blank and every printable ASCII character but "*;<=>?| (87 characters).
constexpr std::array<bool, 256> kLinkChars = ByteSet([](unsigned b) {
    return b >= 0x20 && b < 0x7f && std::string_view("\"*;<=>?|").find(static_cast<char>(b)) == std::string_view::npos;
});

constexpr std::string_view kUrlSchemes[] = {"http://", "https://", "ftp://", "mailto:", "file://"};

// Bytes of the character at p, never past end.
int CharLength(const char* p, const char* end)
{
    return (IsSjisLeadByte(static_cast<unsigned char>(*p)) && end - p >= 2) ? 2 : 1;
}

bool IgnoresCase(const CTextTypeRules& rules) { return (rules.Option() & kTypeOptionIgnoreCase) != 0; }

// A tag name matched without case, with no letter or digit right after it.
bool TagAt(const char* text, std::size_t bytesLeft, std::string_view tag)
{
    return DelimiterAt(text, bytesLeft, tag, true) &&
           !(bytesLeft > tag.size() && IsAsciiAlnum(static_cast<unsigned char>(text[tag.size()])));
}

bool IsQuotedBy(char quote, const char* p, const char* end)
{
    return p < end && *p == quote && std::memchr(p + 1, quote, static_cast<std::size_t>(end - p - 1)) != nullptr;
}

// Whether the delimiter's bytes occur anywhere in [text, end), on a character boundary or not: where
// they do not, no scan can find the delimiter there.
bool OccursIn(const char* text, const char* end, std::string_view delimiter, bool ignoreCase)
{
    if (delimiter.empty())
        return false;
    // Most lines hold no delimiter at all: its first byte is looked for with memchr, in both cases
    // when case does not count.
    const auto first = static_cast<unsigned char>(delimiter[0]);
    const unsigned char other = ignoreCase && IsAsciiLetter(first) ? static_cast<unsigned char>(first ^ 0x20) : first;
    const auto find = [end](const char* from, unsigned char byte) {
        return static_cast<const char*>(std::memchr(from, byte, static_cast<std::size_t>(end - from)));
    };
    for (const char* p = text; p < end; ++p) {
        const char* a = find(p, first);
        const char* b = other == first ? nullptr : find(p, other);
        p = (a && b) ? std::min(a, b) : (a ? a : b);
        if (p == nullptr)
            return false;
        if (DelimiterAt(p, static_cast<std::size_t>(end - p), delimiter, ignoreCase))
            return true;
    }
    return false;
}

// Whether a line that starts in `state` (line-start bits only) holds a delimiter that could change
// those bits. The first change of a line must be made by one of these, whatever comes before it:
// strings, line comments, tags and matches only ever hide delimiters.
bool MayChangeLineState(const CTextTypeRules& rules, std::uint32_t state, const char* text, const char* end)
{
    const bool ignoreCase = IgnoresCase(rules);
    const bool inBlock = (state & kLexEmbeddedBlock) != 0;
    if ((state & kLexBlockComment) != 0)
        return OccursIn(text, end, inBlock ? rules.CloseCmntStrInBlock() : rules.CloseCmntStr(), ignoreCase);
    if (inBlock) {
        return OccursIn(text, end, rules.OpenCmntStrInBlock(), ignoreCase) || OccursIn(text, end, "?>", false) ||
               OccursIn(text, end, "%>", false) || OccursIn(text, end, "</script", true);
    }
    if (OccursIn(text, end, rules.OpenCmntStr(), ignoreCase))
        return true;
    return (rules.Option() & kTypeOptionHtml) != 0 && (OccursIn(text, end, "<?", false) ||
                                                       OccursIn(text, end, "<%", false) ||
                                                       OccursIn(text, end, "<script", true));
}

LexStep LookOf(LexLook look)
{
    LexStep step;
    step.look = look;
    return step;
}

LexStep Rescan()
{
    LexStep step;
    step.rescan = true;
    return step;
}

}  // namespace

bool DelimiterAt(const char* text, std::size_t bytesLeft, std::string_view delimiter, bool ignoreCase)
{
    if (delimiter.empty() || bytesLeft < delimiter.size())
        return false;
    if (!ignoreCase)
        return text[0] == delimiter[0] && std::memcmp(text, delimiter.data(), delimiter.size()) == 0;
    for (std::size_t i = 0; i < delimiter.size();) {
        const auto d = static_cast<unsigned char>(delimiter[i]);
        const auto t = static_cast<unsigned char>(text[i]);
        if (IsSjisLeadByte(d) && i + 1 < delimiter.size()) {
            if (t != d || text[i + 1] != delimiter[i + 1])
                return false;
            i += 2;
            continue;
        }
        if (FoldAscii(t) != FoldAscii(d))
            return false;
        ++i;
    }
    return true;
}

const char* FindDelimiter(const char* from, const char* end, std::string_view delimiter, bool ignoreCase)
{
    if (delimiter.empty())
        return nullptr;
    for (const char* p = from; p < end;) {
        if (DelimiterAt(p, static_cast<std::size_t>(end - p), delimiter, ignoreCase))
            return p;
        p += CharLength(p, end);
    }
    return nullptr;
}

bool CheckEmbeddedStart(const char* text, std::size_t bytesLeft, std::uint32_t& state)
{
    if ((state & kLexEmbeddedBlock) != 0 || bytesLeft < 2 || text[0] != '<')
        return false;
    if (text[1] == '?') {
        state |= kLexQuestionBlock;
        return true;
    }
    if (text[1] == '%') {
        state |= kLexPercentBlock;
        return true;
    }
    if (TagAt(text, bytesLeft, "<script")) {
        state |= kLexScriptBlock;
        return true;
    }
    return false;
}

bool CheckEmbeddedEnd(const char* text, std::size_t bytesLeft, std::uint32_t& state)
{
    if (bytesLeft < 2)
        return false;
    const bool closes = ((text[0] == '?' || text[0] == '%') && text[1] == '>') || TagAt(text, bytesLeft, "</script");
    if (closes)
        state &= ~kLexEmbeddedBlock;
    return closes;
}

bool MatchBlockOpen(const CTextTypeRules& rules, const char* p, std::size_t bytesLeft)
{
    return DelimiterAt(p, bytesLeft, rules.OpenCmntStr(), IgnoresCase(rules));
}

bool MatchBlockOpenInBlock(const CTextTypeRules& rules, const char* p, std::size_t bytesLeft)
{
    return DelimiterAt(p, bytesLeft, rules.OpenCmntStrInBlock(), IgnoresCase(rules));
}

bool MatchBlockClose(const CTextTypeRules& rules, const char* p, std::size_t bytesLeft, bool inEmbeddedBlock)
{
    return DelimiterAt(p, bytesLeft, inEmbeddedBlock ? rules.CloseCmntStrInBlock() : rules.CloseCmntStr(),
                       IgnoresCase(rules));
}

bool MatchLineCommentInBlock(const CTextTypeRules& rules, const char* p, std::size_t bytesLeft)
{
    return DelimiterAt(p, bytesLeft, rules.LineCmntStrInBlock(), IgnoresCase(rules));
}

bool MatchLineComment(const CTextTypeRules& rules, const char* p, std::size_t bytesLeft, int lineOffset)
{
    const std::int64_t column = rules.LineCmntColumn();
    if (column != 0 && lineOffset != column - 1)
        return false;
    const bool ignoreCase = IgnoresCase(rules);
    return DelimiterAt(p, bytesLeft, rules.LineCmntStr(), ignoreCase) ||
           DelimiterAt(p, bytesLeft, rules.LineCmntStr2(), ignoreCase);
}

bool IsHtmlTagStart(const char* p, std::size_t bytesLeft)
{
    if (bytesLeft < 2 || p[0] != '<')
        return false;
    if (IsAsciiLetter(static_cast<unsigned char>(p[1])))
        return true;
    return bytesLeft >= 3 && p[1] == '/' && IsAsciiLetter(static_cast<unsigned char>(p[2]));
}

bool IsDoubleQuoted(const char* p, const char* end) { return IsQuotedBy('"', p, end); }

bool IsSingleQuoted(const char* p, const char* end) { return IsQuotedBy('\'', p, end); }

bool IsUrlAt(const char* p, const char* end, int& length, const char** reached)
{
    const auto left = static_cast<std::size_t>(std::max<std::ptrdiff_t>(end - p, 0));
    const bool scheme = std::any_of(std::begin(kUrlSchemes), std::end(kUrlSchemes),
                                    [&](std::string_view s) { return DelimiterAt(p, left, s, false); });
    if (!scheme)
        return false;
    const char* q = p;
    while (q < end && kUrlChars[static_cast<unsigned char>(*q)])
        ++q;
    if (reached)
        *reached = std::max(*reached, q == end ? end : q + 1);
    length = static_cast<int>(q - p);
    return true;
}

bool IsLinkAt(const char* p, const char* end, int& length, const char** reached)
{
    if (end - p < 2 || p[0] != '[' || p[1] != '[')
        return false;
    const auto read = [&](const char* to) {
        if (reached)
            *reached = std::max(*reached, to);
    };
    for (const char* q = p + 2; q < end;) {
        if (q[0] == ']' && end - q >= 2 && q[1] == ']') {
            read(q + 2);
            const auto found = static_cast<int>(q + 2 - p);
            if (found <= 4)
                return false;
            length = found;
            return true;
        }
        const auto c = static_cast<unsigned char>(*q);
        if (IsSjisLeadByte(c) && end - q >= 2)
            q += 2;
        else if (kLinkChars[c])
            ++q;
        else if (IsSjisLeadByte(c))
            break;  // a lead byte at the end: the character it begins is still to come
        else {
            read(q + 1);
            return false;
        }
    }
    read(end);
    return false;
}

int LexMarkLength(const char* p, const char* end)
{
    if (p >= end)
        return 0;
    if (static_cast<unsigned char>(*p) < 0x20)
        return 1;
    return (end - p >= 2 && p[0] == '\x81' && p[1] == '\x40') ? 2 : 0;
}

// ---- The scan -----------------------------------------------------------------------------------

namespace {

// The most bytes from a character that the scan's bounded tests read there: the comment delimiters,
// "</script" and the letter after it, a URL scheme, a tag's start, an escape and the keyword rules.
// SIZE_MAX when a keyword rule's reach has no bound.
std::size_t BoundedReach(const CTextTypeRules& rules)
{
    const int keywords = rules.KeywordReach();
    if (keywords < 0)
        return SIZE_MAX;
    std::size_t reach = std::max<std::size_t>(static_cast<std::size_t>(keywords), std::string_view("</script").size() + 1);
    for (const std::string_view delimiter :
         {rules.OpenCmntStr(), rules.CloseCmntStr(), rules.LineCmntStr(), rules.LineCmntStr2(), rules.OpenCmntStrInBlock(),
          rules.CloseCmntStrInBlock(), rules.LineCmntStrInBlock()})
        reach = std::max(reach, delimiter.size());
    return reach;
}

}  // namespace

CLexScan::CLexScan(const CTextTypeRules& rules, LexCarry& carry, const char* logicalEnd)
    : m_rules(rules),
      m_carry(carry),
      m_logicalEnd(logicalEnd),
      m_escapes((rules.Option() & kTypeOptionBackslashEscape) != 0),
      m_html((rules.Option() & kTypeOptionHtml) != 0),
      m_reach(BoundedReach(rules))
{
}

void CLexScan::SetInWord(bool inWord)
{
    m_carry.state = inWord ? (m_carry.state | kLexInWord) : (m_carry.state & ~kLexInWord);
}

void CLexScan::ConsumeToken(int bytes)
{
    m_carry.tokenLength -= std::min<std::uint32_t>(m_carry.tokenLength, static_cast<std::uint32_t>(bytes));
}

LexStep CLexScan::Start(std::size_t length, LexMatch match)
{
    m_carry.tokenLength = static_cast<std::uint32_t>(length);
    LexStep step = Rescan();
    step.match = match;
    return step;
}

void CLexScan::Mark(int bytes)
{
    ConsumeToken(bytes);
    SetInWord(false);
}

LexStep CLexScan::Character(const char* p, int bytes, int lineOffset)
{
    if (m_carry.tokenLength > 0) {
        ConsumeToken(bytes);
        SetInWord(bytes == 1 && IsWordByte(static_cast<unsigned char>(*p)));
        return LookOf(LexLook::Token);
    }
    // What the tests below read lies within m_reach bytes, but for the unbounded searches of Plain.
    if (Left(p) < m_reach)
        m_readToEnd = true;
    Read(lineOffset, std::min(m_reach, Left(p)));
    if (m_carry.state & kLexBlockComment)
        return BlockComment(p);
    if (m_carry.state & kLexLineComment)
        return LookOf(LexLook::LineComment);
    if (m_carry.pendingQuote > 0)
        return String(p, bytes, lineOffset);
    return Plain(p, bytes, lineOffset);
}

LexStep CLexScan::BlockComment(const char* p)
{
    const bool inBlock = (m_carry.state & kLexEmbeddedBlock) != 0;
    if (MatchBlockClose(m_rules, p, Left(p), inBlock)) {
        // The closer is one token, so that its bytes are never read as anything else.
        m_carry.state &= ~kLexBlockComment;
        return Start((inBlock ? m_rules.CloseCmntStrInBlock() : m_rules.CloseCmntStr()).size(),
                     LexMatch::CommentDelimiter);
    }
    return LookOf(LexLook::BlockComment);
}

LexStep CLexScan::String(const char* p, int bytes, int lineOffset)
{
    const bool single = (m_carry.state & kLexSingleQuoted) != 0;
    const char quote = single ? '\'' : '"';
    const LexLook look = single ? LexLook::SingleQuoted : LexLook::DoubleQuoted;
    if (*p == quote) {
        if (--m_carry.pendingQuote == 0)
            m_carry.state &= ~(kLexDoubleQuoted | kLexSingleQuoted);
        SetInWord(false);
        return LookOf(look);
    }
    if (m_escapes && *p == '\\') {
        // The backslash and the whole character after it, so that neither a quote nor the second byte
        // of a double-byte character is taken for the end of the string.
        const int escaped = p + 1 < m_logicalEnd ? CharLength(p + 1, m_logicalEnd) : 0;
        return Start(static_cast<std::size_t>(1 + escaped), LexMatch::Escape);
    }
    const bool word = bytes == 1 && IsWordByte(static_cast<unsigned char>(*p));
    if (!word || !(m_carry.state & kLexInWord)) {
        KeywordMatch keyword;
        if (m_rules.MatchKeyword(p, static_cast<int>(Left(p)), m_carry.state, lineOffset, keyword) &&
            keyword.length > 0) {
            const std::size_t inside = InsideString(p, static_cast<std::size_t>(keyword.length), quote);
            if (inside > 0) {
                LexStep step = Start(inside, LexMatch::Keyword);
                step.keyword = keyword;
                return step;
            }
        }
    }
    SetInWord(word);
    return LookOf(look);
}

void CLexScan::Read(int lineOffset, std::size_t bytes)
{
    m_readUpTo = std::max(m_readUpTo, lineOffset + static_cast<int>(std::min<std::size_t>(bytes, INT_MAX - lineOffset)));
}

// A match inside a string stops before the string's closing quote, which must still end it.
std::size_t CLexScan::InsideString(const char* p, std::size_t length, char quote) const
{
    for (std::size_t i = 0; i < length;) {
        if (p[i] == quote)
            return i;
        i += (m_escapes && p[i] == '\\') ? 2 : static_cast<std::size_t>(CharLength(p + i, m_logicalEnd));
    }
    return length;
}

LexStep CLexScan::Plain(const char* p, int bytes, int lineOffset)
{
    const std::size_t left = Left(p);
    std::uint32_t& state = m_carry.state;
    if (!(state & kLexEmbeddedBlock)) {
        if (MatchBlockOpen(m_rules, p, left)) {
            // The opener is one token: its bytes are never read as a closer.
            state |= kLexBlockComment;
            return Start(m_rules.OpenCmntStr().size(), LexMatch::CommentDelimiter);
        }
        if (MatchLineComment(m_rules, p, left, lineOffset)) {
            state |= kLexLineComment;
            return Rescan();
        }
    } else {
        if (MatchBlockOpenInBlock(m_rules, p, left)) {
            state |= kLexBlockComment;
            return Start(m_rules.OpenCmntStrInBlock().size(), LexMatch::CommentDelimiter);
        }
        if (MatchLineCommentInBlock(m_rules, p, left)) {
            state |= kLexLineComment;
            return Rescan();
        }
        CheckEmbeddedEnd(p, left, state);
    }
    const auto c = static_cast<unsigned char>(*p);
    const bool word = bytes == 1 && IsWordByte(c);
    if (!word || !(state & kLexInWord)) {
        KeywordMatch keyword;
        if (m_rules.MatchKeyword(p, static_cast<int>(left), state, lineOffset, keyword) && keyword.length > 0) {
            LexStep step = Start(static_cast<std::size_t>(keyword.length), LexMatch::Keyword);
            step.keyword = keyword;
            return step;
        }
        int length = 0;
        const char* reached = p;
        const bool link = !word ? IsLinkAt(p, m_logicalEnd, length, &reached) : IsUrlAt(p, m_logicalEnd, length, &reached);
        Read(lineOffset, static_cast<std::size_t>(reached - p));
        if (reached == m_logicalEnd)
            m_readToEnd = true;
        if (link)
            return Start(static_cast<std::size_t>(length), LexMatch::Link);
    }
    SetInWord(word);
    if (m_html && !(state & kLexHtmlTag)) {
        // Inside an embedded block a '<' is script (a comparison, a shift), not a tag; the tag that
        // opens a script block is still one.
        const bool inBlock = (state & kLexEmbeddedBlock) != 0;
        CheckEmbeddedStart(p, left, state);
        if (!inBlock && IsHtmlTagStart(p, left)) {
            state |= kLexHtmlTag;
            return Rescan();
        }
    }
    if (c == '"' || c == '\'') {
        // A string opens where a quote like it follows on the line (IsDoubleQuoted, IsSingleQuoted).
        const auto* close = static_cast<const char*>(std::memchr(p + 1, c, Left(p) - 1));
        Read(lineOffset, close ? static_cast<std::size_t>(close + 1 - p) : Left(p));
        if (close) {
            state |= (c == '"') ? kLexDoubleQuoted : kLexSingleQuoted;
            m_carry.pendingQuote = 2;  // the opening quote takes it to 1
            return Rescan();
        }
        m_readToEnd = true;  // no quote closes it before the end: the string may open yet
    }
    const bool inTag = (state & kLexHtmlTag) != 0;
    if (inTag && c == '>')
        state &= ~kLexHtmlTag;
    return LookOf(inTag ? LexLook::HtmlTag : LexLook::Text);
}

std::uint32_t LexLineEndState(const CTextTypeRules& rules, std::uint32_t lineStartState, std::string_view line)
{
    const std::uint32_t start = lineStartState & kLexLineStartBits;
    const char* const text = line.data();
    const char* end = text + line.size();
    while (end > text && (end[-1] == '\r' || end[-1] == '\n'))
        --end;
    if (!MayChangeLineState(rules, start, text, end))
        return start;
    LexCarry carry{start};
    CLexScan scan(rules, carry, end);
    for (const char* p = text; p < end;) {
        if (const int mark = LexMarkLength(p, end); mark > 0) {
            scan.Mark(mark);
            p += mark;
            continue;
        }
        const int bytes = CharLength(p, end);
        const LexStep step = scan.Character(p, bytes, static_cast<int>(p - text));
        if (step.rescan)
            continue;
        // Nothing ends a line comment but the line's end.
        if (carry.state & kLexLineComment)
            break;
        p += bytes;
    }
    return carry.state & kLexLineStartBits;
}
