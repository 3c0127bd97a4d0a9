// The lexical state at each line start: which lines begin inside a block comment or an embedded block.
#include <algorithm>
#include <cstring>

#include "zuka/text/line_list.h"
#include "zuka/text/line_list_owner.h"
#include "zuka/text/sjis.h"
#include "zuka/text/text_type_rules.h"

namespace {

// Delimiters of a type without rules: none.
class CNoRules final : public CTextTypeRules {
public:
    std::uint32_t Option() const override { return 0; }
    std::uint8_t TabStop() const override { return kDefaultTabStop; }
    std::span<const int> TabPositions() const override { return {}; }
    std::string_view OpenCmntStr() const override { return {}; }
    std::string_view CloseCmntStr() const override { return {}; }
    std::string_view LineCmntStr() const override { return {}; }
    std::string_view LineCmntStr2() const override { return {}; }
    std::uint32_t LineCmntColumn() const override { return 0; }
    std::string_view OpenCmntStrInBlock() const override { return {}; }
    std::string_view CloseCmntStrInBlock() const override { return {}; }
    std::string_view LineCmntStrInBlock() const override { return {}; }
};

// In-block openers and closers are stepped over as two bytes, whatever their length.
constexpr std::size_t kInBlockDelimiterStep = 2;

// Where the string that opens with the quote at text[0] ends: after its closing quote, or at the end.
std::size_t SkipString(const char* text, std::size_t size, bool backslashEscapes)
{
    const char quote = text[0];
    int pending = 2;  // the opening quote takes it to 1, the closing one to 0
    std::size_t i = 0;
    while (i < size && pending > 0) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == static_cast<unsigned char>(quote)) {
            --pending;
            ++i;
        } else if ((backslashEscapes && c == '\\') || IsSjisLeadByte(c)) {
            i += 2;
        } else {
            ++i;
        }
    }
    return std::min(i, size);
}

// The state at the end of a line (line end included) that starts in state `state`. Quotes never carry
// into the next line; only the block-comment and embedded-block bits do.
std::uint32_t ScanLine(std::string_view line, std::uint32_t state, const CTextTypeRules& rules)
{
    const std::uint32_t option = rules.Option();
    const bool ignoreCase = (option & kTypeOptionIgnoreCase) != 0;
    const bool escapes = (option & kTypeOptionBackslashEscape) != 0;
    const bool html = (option & kTypeOptionHtml) != 0;
    // The scan passes column 0 to the column rule, which holds there only for "anywhere" and column 1.
    const bool lineCommentsCount = rules.LineCmntColumn() <= 1;
    const char* const data = line.data();
    const std::size_t size = line.size();
    std::size_t p = 0;
    while (p < size) {
        const char* here = data + p;
        const std::size_t left = size - p;
        if ((state & kLexBlockComment) != 0) {
            const bool inBlock = (state & kLexEmbeddedBlock) != 0;
            const std::string_view closer = inBlock ? rules.CloseCmntStrInBlock() : rules.CloseCmntStr();
            const char* found = FindDelimiter(here, data + size, closer, false);
            if (found == nullptr)
                break;
            state &= ~kLexBlockComment;
            p = static_cast<std::size_t>(found - data) + (inBlock ? kInBlockDelimiterStep : closer.size());
            continue;
        }
        if ((state & kLexEmbeddedBlock) != 0) {
            if (DelimiterAt(here, left, rules.OpenCmntStrInBlock(), ignoreCase)) {
                state |= kLexBlockComment;
                p += kInBlockDelimiterStep;
                continue;
            }
            if (DelimiterAt(here, left, rules.LineCmntStrInBlock(), ignoreCase))
                break;
            CheckEmbeddedEnd(here, left, state);
        } else {
            if (DelimiterAt(here, left, rules.OpenCmntStr(), ignoreCase)) {
                // The search for the closer starts at the opener itself, so "/*/" opens and closes.
                state |= kLexBlockComment;
                continue;
            }
            if (lineCommentsCount && (DelimiterAt(here, left, rules.LineCmntStr(), ignoreCase) ||
                                      DelimiterAt(here, left, rules.LineCmntStr2(), ignoreCase)))
                break;
        }
        const char c = *here;
        if ((c == '"' || c == '\'') && std::memchr(here + 1, c, left - 1) != nullptr) {
            p += SkipString(here, left, escapes);
            continue;
        }
        if (html && (state & kLexHtmlTag) == 0)
            CheckEmbeddedStart(here, left, state);
        p += IsSjisLeadByte(static_cast<unsigned char>(c)) && left >= 2 ? 2 : 1;
    }
    return state;
}

}  // namespace

int CLineList::UpdateLineStates(int fromLine)
{
    static const CNoRules kNoRules;
    const CTextTypeRules* rules = Rules();
    if (rules == nullptr)
        rules = &kNoRules;
    const int count = GetLineCount();
    if (count == 0)
        return 0;
    fromLine = std::clamp(fromLine, 0, count);
    // Start at the nearest line above that has a known state; line 0 starts in state 0.
    int line = 0;
    std::uint32_t state = 0;
    if (fromLine > 0) {
        line = fromLine - 1;
        while (line > 0 && m_lines[static_cast<std::size_t>(line)].m_state == kLexNotComputed)
            --line;
        state = m_lines[static_cast<std::size_t>(line)].m_state;
        if (state == kLexNotComputed)
            state = 0;
    }
    m_lines[static_cast<std::size_t>(line)].m_state = static_cast<std::uint16_t>(state);
    for (;;) {
        state = ScanLine(m_lines[static_cast<std::size_t>(line)].Text(), state, *rules);
        if (line + 1 >= count)
            return line;
        CLineRecord& next = m_lines[static_cast<std::size_t>(line) + 1];
        ++line;
        if (next.m_state == state)
            return line;
        next.m_state = static_cast<std::uint16_t>(state);
    }
}
