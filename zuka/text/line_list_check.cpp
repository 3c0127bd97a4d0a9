// The line list's invariant checks: what its storage, its line ends and its marks must hold after any
// edit, checked in debug and sanitizer builds so that a fault stops the run where it was made.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <string_view>
#include <vector>

#include "zkutil/zuka_assert.h"
#include "zuka/text/line_list.h"

namespace {

// Up to this many lines an edit checks the whole list: the check costs less than a test's own work.
constexpr int kWholeCheckLines = 1000;

bool IsOneLineEnd(std::string_view bytes)
{
    return bytes == "\r\n" || bytes == "\n" || bytes == "\r\r\n" || bytes == "\r";
}

}  // namespace

struct CLineList::BlockSpan {
    std::uintptr_t begin;
    std::uintptr_t end;  // just past the used part
};

std::vector<CLineList::BlockSpan> CLineList::SortedBlockSpans() const
{
    std::vector<BlockSpan> spans;
    spans.reserve(m_blocks.size());
    for (const Block& block : m_blocks) {
        const auto begin = reinterpret_cast<std::uintptr_t>(block.bytes.get());
        spans.push_back({begin, begin + block.used});
    }
    std::sort(spans.begin(), spans.end(), [](const BlockSpan& a, const BlockSpan& b) { return a.begin < b.begin; });
    return spans;
}

void CLineList::CheckRecord(int line, const std::vector<BlockSpan>& blocks) const
{
    const CLineRecord& record = m_lines[static_cast<std::size_t>(line)];
    const std::size_t length = record.Length();
    const int newline = record.NewlineLength();
    ZUKA_ASSERT(length <= kMaxLineBytes, "line %d is %zu bytes long", line, length);
    ZUKA_ASSERT(record.Data()[length] == '\0', "line %d of %zu bytes has no zero byte after it", line, length);
    ZUKA_ASSERT(static_cast<std::size_t>(newline) <= length, "line %d of %zu bytes has a line end of %d", line,
                length, newline);
    ZUKA_ASSERT(newline == 0 || IsOneLineEnd(record.Text().substr(length - static_cast<std::size_t>(newline))),
                "line %d ends with %d bytes that are not one line end", line, newline);
    if (length == 0)
        return;
    // A line's bytes, from its length prefix to its zero byte, lie in the used part of one block.
    const auto from = reinterpret_cast<std::uintptr_t>(record.Data()) - CLineRecord::PrefixBytes(length);
    const auto to = reinterpret_cast<std::uintptr_t>(record.Data()) + length + 1;
    const auto after = std::upper_bound(blocks.begin(), blocks.end(), from,
                                        [](std::uintptr_t at, const BlockSpan& span) { return at < span.begin; });
    ZUKA_ASSERT(after != blocks.begin() && to <= std::prev(after)->end,
                "line %d of %zu bytes lies outside the used part of every block", line, length);
}

void CLineList::CheckTotals() const
{
    ZUKA_ASSERT(!m_lines.empty() && m_lines.size() <= static_cast<std::size_t>(INT_MAX), "the list holds %zu lines",
                m_lines.size());
    // Every byte handed out of a block is live or garbage until a compaction drops the garbage.
    std::size_t used = 0;
    for (const Block& block : m_blocks) {
        ZUKA_ASSERT(block.used <= block.size && block.populated <= block.size,
                    "a block of %zu bytes has %zu used and %zu populated", block.size, block.used, block.populated);
        used += block.used;
    }
    ZUKA_ASSERT(used == m_liveBytes + m_garbageBytes, "the blocks hold %zu used bytes, %zu live + %zu garbage counted",
                used, m_liveBytes, m_garbageBytes);
    ZUKA_ASSERT(m_prefixBytes <= m_liveBytes, "%zu prefix bytes counted within %zu live bytes", m_prefixBytes,
                m_liveBytes);
}

void CLineList::CheckMarks() const
{
    // The marks a-z follow every edit that adds or removes lines, and one that a deletion swallows is
    // unset, so each set one stays on a line of the text. Their offsets are not bounded by the line's
    // length: a shift, a reorder or a line's new text leaves them where they were, and whoever reads a
    // mark brings it onto its line. The previous-context mark 0 stays where it was when its text goes,
    // so it is not checked at all.
    for (int i = 1; i < kMarkCount; ++i) {
        const TextPos mark = m_marks[i];
        if (mark.line < 0)
            continue;
        ZUKA_ASSERT(mark.line < GetLineCount() && mark.offset >= 0, "mark %d is at line %d offset %d of %d lines", i,
                    mark.line, mark.offset, GetLineCount());
    }
}

void CLineList::CheckInvariants() const
{
    if constexpr (!zk::kAssertsOn)
        return;
    CheckTotals();
    const std::vector<BlockSpan> blocks = SortedBlockSpans();
    std::size_t live = 0;
    std::size_t prefixes = 0;
    for (int line = 0; line < GetLineCount(); ++line) {
        CheckRecord(line, blocks);
        const std::size_t length = m_lines[static_cast<std::size_t>(line)].Length();
        if (length > 0) {
            prefixes += CLineRecord::PrefixBytes(length);
            live += CLineRecord::PrefixBytes(length) + length + 1;
        }
    }
    ZUKA_ASSERT(live == m_liveBytes && prefixes == m_prefixBytes,
                "the lines hold %zu bytes with %zu of prefixes, %zu and %zu counted", live, prefixes, m_liveBytes,
                m_prefixBytes);
    CheckMarks();
}

void CLineList::CheckLineEnds() const
{
    if constexpr (!zk::kAssertsOn)
        return;
    const int last = GetLineCount() - 1;
    for (int line = 0; line <= last; ++line) {
        const int newline = m_lines[static_cast<std::size_t>(line)].NewlineLength();
        ZUKA_ASSERT((newline == 0) == (line == last), "line %d of %d has a line end of %d bytes", line, last + 1,
                    newline);
    }
}

void CLineList::CheckEditedLines(int first, int last) const
{
    const int count = GetLineCount();
    if (count <= kWholeCheckLines) {
        CheckInvariants();
        return;
    }
    CheckTotals();
    const std::vector<BlockSpan> blocks = SortedBlockSpans();
    // The neighbours too: an edit that joins or splits lines leaves its faults at the edges.
    const int from = std::clamp(first - 1, 0, count - 1);
    const int to = std::clamp(last + 1, from, count - 1);
    for (int line = from; line <= to; ++line)
        CheckRecord(line, blocks);
    CheckRecord(count - 1, blocks);
    CheckMarks();
}
