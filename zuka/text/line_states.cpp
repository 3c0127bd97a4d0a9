// The lexical state at each line start: which lines begin inside a block comment or an embedded block.
// Each line's end state is what the colouring scan of the whole line leaves (lex_state.h), so that the
// paint, which starts every line from the state stored here, colours a line the same whether it starts
// at it or comes down to it from a line above.
#include <algorithm>

#include "zuka/text/line_list.h"
#include "zuka/text/line_list_owner.h"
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
    bool MatchKeyword(const char*, int, std::uint32_t, int, KeywordMatch&) const override { return false; }
    int KeywordReach() const override { return 0; }
};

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
        while (line > 0 && m_lines[static_cast<std::size_t>(line)].GetState() == kLexNotComputed)
            --line;
        state = m_lines[static_cast<std::size_t>(line)].GetState();
        if (state == kLexNotComputed)
            state = 0;
    }
    m_lines[static_cast<std::size_t>(line)].SetState(static_cast<std::uint16_t>(state));
    for (;;) {
        state = LexLineEndState(*rules, state, m_lines[static_cast<std::size_t>(line)].Text());
        if (line + 1 >= count)
            return line;
        CLineRecord& next = m_lines[static_cast<std::size_t>(line) + 1];
        ++line;
        if (next.GetState() == state)
            return line;
        next.SetState(static_cast<std::uint16_t>(state));
    }
}
