// Indentation shifts and reordering of whole lines.
#include <algorithm>
#include <string>

#include "zuka/text/line_list.h"
#include "zuka/text/line_list_owner.h"
#include "zuka/text/text_type_rules.h"

namespace {

// A recorded amount of blanks must stay below the tab marker.
constexpr std::size_t kMaxBlankAmount = kShiftAmountTab - 1;

std::size_t LeadingBlanks(std::string_view text)
{
    std::size_t n = 0;
    while (n < text.size() && text[n] == ' ')
        ++n;
    return n;
}

std::uint8_t TabStopOf(const CTextTypeRules* rules)
{
    return rules != nullptr ? rules->TabStop() : kDefaultTabStop;
}

std::span<const int> TabPositionsOf(const CTextTypeRules* rules)
{
    return rules != nullptr ? rules->TabPositions() : std::span<const int>{};
}

// What one left step removes from a line: kShiftAmountTab for a leading tab, else a count of blanks.
// The first execution, its redo and the undo of a right shift all use this one rule, so that they
// remove the same.
std::uint8_t LeftStepAmount(std::string_view text, const CTextTypeRules* rules)
{
    if (!text.empty() && text[0] == '\t')
        return kShiftAmountTab;
    std::size_t n = LeadingBlanks(text);
    const std::uint8_t tabStop = TabStopOf(rules);
    if (tabStop != kTabStopPositions) {
        n = std::min<std::size_t>(n, tabStop);
    } else if (n > 0) {
        const std::span<const int> positions = TabPositionsOf(rules);
        if (positions.empty()) {
            n = 1;
        } else {
            // Back to the previous tab position; to the line start when none lies before the blanks.
            const auto after = std::lower_bound(positions.begin(), positions.end(), static_cast<int>(n));
            if (after != positions.begin() && *(after - 1) >= 0)
                n -= static_cast<std::size_t>(*(after - 1));
        }
    }
    return static_cast<std::uint8_t>(std::min(n, kMaxBlankAmount));
}

std::size_t BytesOfAmount(std::uint8_t amount)
{
    return amount == kShiftAmountTab ? 1 : amount;
}

// Blanks from `column` to the next tab position after it; one when there is none.
std::size_t BlanksToNextPosition(std::size_t column, const CTextTypeRules* rules)
{
    const std::span<const int> positions = TabPositionsOf(rules);
    const auto next = std::upper_bound(positions.begin(), positions.end(), static_cast<int>(column));
    return next == positions.end() ? 1 : static_cast<std::size_t>(*next) - column;
}

// Whether `table` names each of `count` lines first..first+count-1 exactly once.
bool IsPermutation(std::span<const std::uint32_t> table, std::uint32_t first, std::size_t count)
{
    if (table.size() != count)
        return false;
    std::vector<bool> seen(count, false);
    for (const std::uint32_t line : table) {
        if (line < first || line - first >= count || seen[line - first])
            return false;
        seen[line - first] = true;
    }
    return true;
}

}  // namespace

int CLineList::ShiftLeft(int first, int last, std::uint8_t stepWidth, ShiftRecord* record, bool* changed)
{
    if (record != nullptr) {
        record->lines.clear();
        record->amounts.clear();
    }
    const CTextTypeRules* rules = Rules();
    const std::uint8_t tabStop = TabStopOf(rules);
    first = std::max(first, 0);
    last = std::min(last, GetLineCount() - 1);
    bool removedAny = false;
    std::size_t removedFromLast = 0;
    for (int line = first; line <= last; ++line) {
        CLineRecord& rec = m_lines[static_cast<std::size_t>(line)];
        const std::string_view text = rec.Text();
        const std::uint8_t amount = LeftStepAmount(text, rules);
        const std::size_t bytes = BytesOfAmount(amount);
        if (bytes > 0) {
            StoreText(rec, text.substr(bytes), {}, {}, rec.NewlineLength());
            removedAny = true;
        }
        if (record != nullptr) {
            const bool fullStep = stepWidth == kShiftWidthTab ? amount > tabStop
                                                              : amount != kShiftAmountTab && amount >= stepWidth;
            // A line left with nothing but its line end is recorded too: a plain right shift passes
            // such lines by, so only the record can put their indentation back.
            const bool onlyNewline = rec.Length() == static_cast<std::size_t>(rec.NewlineLength());
            if (!fullStep || onlyNewline) {
                record->lines.push_back(static_cast<std::uint32_t>(line));
                record->amounts.push_back(amount);
            }
        }
        if (line == last)
            removedFromLast = bytes;
    }
    if (changed != nullptr)
        *changed = removedAny;
    Changed();
    CompactIfWasteful();
    CheckAfterEdit(first, last);
    return -static_cast<int>(removedFromLast);
}

int CLineList::ShiftRight(int first, int last, std::uint8_t width, const ShiftRecord* record)
{
    const CTextTypeRules* rules = Rules();
    const std::string indent = width == kShiftWidthTab                ? std::string("\t")
                               : width == kShiftWidthTabPositions ? std::string()
                                                                      : std::string(width, ' ');
    const std::size_t recorded = record != nullptr ? std::min(record->lines.size(), record->amounts.size()) : 0;
    std::size_t next = 0;
    first = std::max(first, 0);
    last = std::min(last, GetLineCount() - 1);
    std::string blanks;
    std::size_t lastAdded = 0;
    for (int line = first; line <= last; ++line) {
        CLineRecord& rec = m_lines[static_cast<std::size_t>(line)];
        const std::string_view text = rec.Text();
        while (next < recorded && record->lines[next] < static_cast<std::uint32_t>(line))
            ++next;
        std::string_view prefix;
        if (next < recorded && record->lines[next] == static_cast<std::uint32_t>(line)) {
            const std::uint8_t amount = record->amounts[next++];
            if (amount == kShiftAmountTab) {
                prefix = "\t";
            } else if (amount < kShiftAmountTab) {
                blanks.assign(amount, ' ');
                prefix = blanks;
            }
        } else if (rec.Length() > static_cast<std::size_t>(rec.NewlineLength())) {
            if (width == kShiftWidthTabPositions) {
                blanks.assign(BlanksToNextPosition(LeadingBlanks(text), rules), ' ');
                prefix = blanks;
            } else {
                prefix = indent;
            }
        }
        if (prefix.empty() || text.size() + prefix.size() > kMaxLineBytes)
            continue;
        StoreText(rec, prefix, text, {}, rec.NewlineLength());
        lastAdded = prefix.size();
    }
    Changed();
    CompactIfWasteful();
    CheckAfterEdit(first, last);
    if (lastAdded == 0)
        return 0;
    return static_cast<int>(width == kShiftWidthTabPositions ? lastAdded : indent.size());
}

bool CLineList::PermuteLines(int first, int last, std::span<const std::uint32_t> table, bool inverse)
{
    if (first < 0 || last < first || last >= GetLineCount())
        return false;
    const std::size_t count = static_cast<std::size_t>(last - first + 1);
    const std::uint32_t base = static_cast<std::uint32_t>(first);
    if (!IsPermutation(table, base, count))
        return false;
    // Only the texts move (a line end belongs to its text); states and mark bits keep their places.
    std::vector<std::uint64_t> texts(count);
    for (std::size_t i = 0; i < count; ++i)
        texts[i] = m_lines[base + i].TextBits();
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t target = inverse ? table[i] : base + i;
        const std::size_t source = inverse ? i : table[i] - base;
        m_lines[target].SetTextBits(texts[source]);
    }
    Changed();
    CheckAfterEdit(first, last);
    return true;
}

bool CLineList::PermuteBlocks(int first, int last, std::span<const LineBlock> blocks, bool inverse)
{
    if (first < 0 || last < first || last >= GetLineCount())
        return false;
    const std::size_t count = static_cast<std::size_t>(last - first + 1);
    std::vector<std::uint32_t> order;
    order.reserve(count);
    for (const LineBlock& block : blocks) {
        if (block.start < static_cast<std::uint32_t>(first) || block.count > count ||
            block.start - static_cast<std::uint32_t>(first) > count - block.count)
            return false;
        for (std::uint32_t i = 0; i < block.count; ++i)
            order.push_back(block.start + i);
    }
    // The blocks' lines in table order are the permutation that PermuteLines applies.
    return PermuteLines(first, last, order, inverse);
}

void CLineList::ReverseLines(int first, int last)
{
    first = std::max(first, 0);
    last = std::min(last, GetLineCount() - 1);
    for (int a = first, b = last; a < b; ++a, --b) {
        CLineRecord& x = m_lines[static_cast<std::size_t>(a)];
        CLineRecord& y = m_lines[static_cast<std::size_t>(b)];
        const std::uint64_t text = x.TextBits();
        x.SetTextBits(y.TextBits());
        y.SetTextBits(text);
    }
    Changed();
    CheckAfterEdit(first, last);
}
