// Text edits of the line list: insertion, deletion, replacement, range reads and the marks that
// follow them.
#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "zkutil/large_buffer.h"
#include "zuka/text/line_list.h"
#include "zuka/text/mark_undo.h"
#include "zuka/text/sjis.h"

namespace {

// Length of the line break that starts at text[i] (a CR or LF): CR CR LF, CR LF, lone CR or LF. The
// look-ahead stays inside the text.
std::size_t BreakLength(std::string_view text, std::size_t i)
{
    if (text[i] == '\n')
        return 1;
    if (i + 2 < text.size() && text[i + 1] == '\r' && text[i + 2] == '\n')
        return 3;
    if (i + 1 < text.size() && text[i + 1] == '\n')
        return 2;
    return 1;
}

// The first CR or LF of the text at or after `from`, or npos. A pasted text of many megabytes is
// walked twice (for its shape, then for its lines), so it goes sixteen bytes a step rather than a
// set look-up for each byte.
std::size_t FindBreak(std::string_view text, std::size_t from)
{
    const char* const begin = text.data();
    const char* p = begin + from;
    const char* const end = begin + text.size();
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    for (; end - p >= 16; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const unsigned hits =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr))));
        if (hits != 0)
            return static_cast<std::size_t>(p - begin) + static_cast<std::size_t>(__builtin_ctz(hits));
    }
#endif
    for (; p < end; ++p) {
        if (*p == '\n' || *p == '\r')
            return static_cast<std::size_t>(p - begin);
    }
    return std::string_view::npos;
}

// Walks the runs of an inserted text between its line breaks, calling `run` with each run and whether
// a break follows it.
template <typename RunFn>
void ForEachRun(std::string_view text, RunFn run)
{
    std::size_t start = 0;
    for (;;) {
        const std::size_t q = FindBreak(text, start);
        if (q == std::string_view::npos) {
            run(text.substr(start), false);
            return;
        }
        run(text.substr(start, q - start), true);
        start = q + BreakLength(text, q);
    }
}

// The shape of an inserted text: how many breaks, and the longest line each part of it can make.
struct BreakScan {
    std::size_t breaks = 0;
    std::size_t firstRun = 0;
    std::size_t longestMiddleRun = 0;
    std::size_t lastRun = 0;
};

BreakScan ScanBreaks(std::string_view text)
{
    BreakScan scan;
    ForEachRun(text, [&scan](std::string_view run, bool broken) {
        if (scan.breaks == 0)
            scan.firstRun = run.size();
        else if (broken)
            scan.longestMiddleRun = std::max(scan.longestMiddleRun, run.size());
        if (broken)
            ++scan.breaks;
        else
            scan.lastRun = run.size();
    });
    return scan;
}

// Whether inserting a text of this shape between `prefix` and `suffix` bytes of one line keeps every
// resulting line within the limit.
bool FitsLimit(std::size_t prefix, std::size_t textSize, const BreakScan& scan, std::size_t suffix,
               std::size_t newlineBytes)
{
    constexpr std::size_t limit = CLineList::kMaxLineBytes;
    if (scan.breaks == 0)
        return prefix + textSize + suffix <= limit;
    return prefix + scan.firstRun + newlineBytes <= limit && scan.longestMiddleRun + newlineBytes <= limit &&
           scan.lastRun + suffix <= limit;
}

}  // namespace

TextPos CLineList::ClampToText(TextPos pos) const
{
    const int last = GetLineCount() - 1;
    if (pos.line < 0)
        pos = {0, 0};
    if (pos.line > last)
        pos = {last, static_cast<int>(ContentLength(last))};
    pos.offset = std::clamp(pos.offset, 0, static_cast<int>(ContentLength(pos.line)));
    return pos;
}

bool CLineList::NormalizeRange(TextPos& start, TextPos& end) const
{
    const int count = GetLineCount();
    if (count == 0 || start.line >= count || end.line < 0)
        return false;
    if (start.line < 0)
        start = {0, 0};
    if (end.line >= count)
        end = {count - 1, static_cast<int>(m_lines.back().Length())};
    // A place after a line's line end (or inside it) is the start of the next line: a line end is never
    // split, and a deletion that ends after one takes the whole line.
    auto normalize = [this, count](TextPos& pos) {
        pos.offset = std::max(pos.offset, 0);
        if (pos.line < count - 1 && static_cast<std::size_t>(pos.offset) > ContentLength(pos.line))
            pos = {pos.line + 1, 0};
        else
            pos.offset = std::min(pos.offset, static_cast<int>(m_lines[static_cast<std::size_t>(pos.line)].Length()));
    };
    normalize(start);
    normalize(end);
    return start < end;
}

bool CLineList::InsertText(TextPos* pos, std::string_view text)
{
    if (text.empty())
        return true;
    const TextPos start = ClampToText(*pos);
    const std::size_t line = static_cast<std::size_t>(start.line);
    const std::size_t offset = static_cast<std::size_t>(start.offset);
    const std::string_view newline = NewlineBytesOf(NewlineCode());
    // Stays readable through the edit: new bytes go to fresh space and nothing is reclaimed before the end.
    const std::string_view current = m_lines[line].Text();
    const BreakScan scan = ScanBreaks(text);
    if (!FitsLimit(offset, text.size(), scan, current.size() - offset, newline.size()))
        return false;

    TextPos end;
    if (scan.breaks == 0) {
        CLineRecord& record = m_lines[line];
        if (offset + static_cast<std::size_t>(record.NewlineLength()) != current.size() || !AppendInPlace(record, text)) {
            if (offset + static_cast<std::size_t>(record.NewlineLength()) == current.size())
                MakeRoomToGrow(current.size() + text.size());
            StoreText(record, current.substr(0, offset), text, current.substr(offset), record.NewlineLength());
        }
        record.SetState(kLexNotComputed);
        end = {start.line, start.offset + static_cast<int>(text.size())};
    } else {
        // A large text's lines go into one block made for them all, rather than into
        // blocks that grow a step at a time and fault in page by page.
        constexpr std::size_t kLargeInsert = std::size_t{1} << 20;
        if (text.size() >= kLargeInsert)
            ReserveText(TextRoom(text.size() + scan.breaks * newline.size() + current.size(), scan.breaks + 1));
        // One insertion of all new records, then each filled: the current record ends up after them and
        // keeps its own line end and mark bits.
        m_lines.insert(line, scan.breaks, MakeRecord({}, 0));
        std::size_t index = line;
        std::string_view lastRun;
        ForEachRun(text, [&](std::string_view run, bool broken) {
            if (!broken) {
                lastRun = run;
                return;
            }
            const std::string_view head = index == line ? current.substr(0, offset) : std::string_view{};
            StoreText(m_lines[index], head, run, newline, static_cast<int>(newline.size()));
            ++index;
        });
        CLineRecord& record = m_lines[index];
        if (offset != 0 || !lastRun.empty())
            StoreText(record, lastRun, current.substr(offset), {}, record.NewlineLength());
        record.SetState(kLexNotComputed);
        end = {static_cast<int>(index), static_cast<int>(lastRun.size())};
    }
    *pos = end;
    AdjustMarks(start, end, 0);
    Changed();
    CompactIfWasteful();
    CheckAfterEdit(start.line, end.line);
    return true;
}

bool CLineList::SplitsAsJoined() const
{
    // Each line must split off the joined text exactly here: no break inside its text, one whole break
    // at its end (none on the last), and a lone CR that the next bytes would not make a CR LF or a
    // CR CR LF.
    const std::size_t n = m_lines.size();
    for (std::size_t i = 0; i < n; ++i) {
        const CLineRecord& record = m_lines[i];
        const std::string_view text = record.Text();
        const std::string_view content = record.TextWithoutNewline();
        if (FindBreak(content, 0) != std::string_view::npos)
            return false;
        const std::string_view breakBytes = text.substr(content.size());
        if (i + 1 == n)
            return breakBytes.empty();
        if (breakBytes.empty() || BreakLength(breakBytes, 0) != breakBytes.size())
            return false;
        if (breakBytes != "\r")
            continue;
        const std::string_view next = m_lines[i + 1].Text();
        if (!next.empty() && next[0] == '\n')
            return false;
        if (!next.empty() && next[0] == '\r') {
            // The byte after that CR: the next line's second, or the first of the line after it when the
            // next line is that CR alone.
            char after = 0;
            if (next.size() > 1)
                after = next[1];
            else if (i + 2 < n && !m_lines[i + 2].Text().empty())
                after = m_lines[i + 2].Text()[0];
            if (after == '\n')
                return false;
        }
    }
    return true;
}

bool CLineList::CanTakeAllLinesOf(const CLineList& source) const
{
    if (source.m_lines.size() > 1) {
        const CLineRecord& first = source.m_lines[0];
        if (first.Text().substr(first.Length() - static_cast<std::size_t>(first.NewlineLength())) !=
            NewlineBytesOf(NewlineCode()))
            return false;
    }
    return source.SplitsAsJoined();
}

bool CLineList::InsertLines(TextPos* pos, CLineList& source)
{
    const std::size_t n = source.m_lines.size();
    if (n < 2)
        return n == 0 || InsertText(pos, source.m_lines[0].Text());
    if (!source.SplitsAsJoined())
        return false;
    const TextPos start = ClampToText(*pos);
    const std::size_t line = static_cast<std::size_t>(start.line);
    const std::size_t offset = static_cast<std::size_t>(start.offset);
    const std::string_view newline = NewlineBytesOf(NewlineCode());
    const std::string_view current = m_lines[line].Text();
    const std::string_view firstRun = source.m_lines[0].TextWithoutNewline();
    const std::string_view lastRun = source.m_lines[n - 1].Text();
    if (offset + firstRun.size() + newline.size() > kMaxLineBytes ||
        lastRun.size() + (current.size() - offset) > kMaxLineBytes)
        return false;
    // The lines between came from the source's append path, so each is within the limit already.

    // The source's blocks become this list's, so its records stay valid here.
    for (Block& block : source.m_blocks)
        m_blocks.push_back(std::move(block));
    source.m_blocks.clear();
    m_liveBytes += source.m_liveBytes;
    m_garbageBytes += source.m_garbageBytes;
    m_prefixBytes += source.m_prefixBytes;
    source.m_liveBytes = source.m_garbageBytes = source.m_prefixBytes = 0;

    m_lines.insert(line, n - 1, MakeRecord({}, 0));
    StoreText(m_lines[line], current.substr(0, offset), firstRun, newline, static_cast<int>(newline.size()));
    Release(source.m_lines[0]);
    for (std::size_t i = 1; i + 1 < n; ++i) {
        CLineRecord& record = m_lines[line + i];
        record = source.m_lines[i];
        record.SetState(kLexNotComputed);
        record.SetMarkBits(0);
    }
    // The current record ends up after the new ones and keeps its own line end and mark bits.
    CLineRecord& survivor = m_lines[line + n - 1];
    if (offset != 0 || !lastRun.empty())
        StoreText(survivor, lastRun, current.substr(offset), {}, survivor.NewlineLength());
    survivor.SetState(kLexNotComputed);
    Release(source.m_lines[n - 1]);
    GapArray<CLineRecord>().swap(source.m_lines);
    source.Reset();

    const TextPos end{static_cast<int>(line + n - 1), static_cast<int>(lastRun.size())};
    *pos = end;
    AdjustMarks(start, end, 0);
    Changed();
    CompactIfWasteful();
    CheckAfterEdit(start.line, end.line);
    return true;
}

void CLineList::ExchangeAllLines(CLineList& other)
{
    for (CLineList* list : {this, &other})
        if (list->m_lines.empty())
            list->m_lines.push_back(MakeRecord({}, 0));
    const TextPos start{0, 0};
    AdjustMarks(start, TextEnd(), 1);
    // The last record is the one a deletion of the whole text would keep: its mark bits stay.
    const std::uint16_t lastMarks = m_lines.back().GetMarkBits();
    SwapLines(other);
    for (CLineRecord& record : m_lines)
        record.SetState(kLexNotComputed);
    m_lines.back().SetMarkBits(lastMarks);
    AdjustMarks(start, TextEnd(), 0);
    Changed();
    other.Changed();
    CheckInvariants();
    other.CheckInvariants();
}

bool CLineList::DeleteText(TextPos start, TextPos end, std::string* removed)
{
    if (removed != nullptr)
        removed->clear();
    if (!NormalizeRange(start, end))
        return true;
    const std::size_t sLine = static_cast<std::size_t>(start.line);
    const std::size_t eLine = static_cast<std::size_t>(end.line);
    const std::size_t sOffset = static_cast<std::size_t>(start.offset);
    const std::size_t eOffset = static_cast<std::size_t>(end.offset);

    if (sLine == eLine) {
        CLineRecord& record = m_lines[sLine];
        const std::string_view text = record.Text();
        if (removed != nullptr)
            removed->assign(text.substr(sOffset, eOffset - sOffset));
        if (!DeleteInPlace(record, sOffset, eOffset))
            StoreText(record, text.substr(0, sOffset), text.substr(eOffset), {}, record.NewlineLength());
        record.SetState(kLexNotComputed);
    } else {
        const std::string_view head = m_lines[sLine].Text();
        const std::string_view tail = m_lines[eLine].Text();
        if (sOffset + (tail.size() - eOffset) > kMaxLineBytes)
            return false;
        if (removed != nullptr) {
            // Lines are joined by bare LF whatever their own line ends were.
            std::size_t size = eOffset;
            for (std::size_t i = sLine; i < eLine; ++i) {
                const std::size_t from = i == sLine ? sOffset : 0;
                size += ContentLength(static_cast<int>(i)) - std::min(from, ContentLength(static_cast<int>(i))) + 1;
            }
            zk::reserveLargeText(*removed, size);
            for (std::size_t i = sLine; i < eLine; ++i) {
                const std::string_view content = m_lines[i].TextWithoutNewline();
                const std::size_t from = std::min(i == sLine ? sOffset : 0, content.size());
                removed->append(content.substr(from));
                removed->push_back('\n');
            }
            removed->append(tail.substr(0, eOffset));
        }
        // The record of the end line survives, with its line end and mark bits.
        CLineRecord& survivor = m_lines[eLine];
        if (sOffset != 0 || eOffset != 0)
            StoreText(survivor, head.substr(0, sOffset), tail.substr(eOffset), {}, survivor.NewlineLength());
        survivor.SetState(kLexNotComputed);
        for (std::size_t i = sLine; i < eLine; ++i)
            Release(m_lines[i]);
        m_lines.erase(sLine, eLine);
    }
    AdjustMarks(start, end, 1);
    Changed();
    CompactIfWasteful();
    CheckAfterEdit(start.line, start.line);
    return true;
}

bool CLineList::ReplaceText(TextPos start, TextPos end, TextPos* newEnd, std::string_view text, std::string* removed)
{
    if (removed != nullptr)
        removed->clear();
    TextPos from = start;
    TextPos to = end;
    const bool deleting = NormalizeRange(from, to);
    const TextPos at = deleting ? from : ClampToText(start);
    if (!text.empty()) {
        // Checked before anything changes, so that a refused replacement leaves the deletion undone too.
        const std::size_t suffix = deleting ? m_lines[static_cast<std::size_t>(to.line)].Length() - static_cast<std::size_t>(to.offset)
                                            : m_lines[static_cast<std::size_t>(at.line)].Length() - static_cast<std::size_t>(at.offset);
        const std::string_view newline = NewlineBytesOf(NewlineCode());
        if (!FitsLimit(static_cast<std::size_t>(at.offset), text.size(), ScanBreaks(text), suffix, newline.size()))
            return false;
    }
    if (deleting && !DeleteText(from, to, removed))
        return false;
    TextPos pos = at;
    if (!text.empty())
        InsertText(&pos, text);
    if (newEnd != nullptr)
        *newEnd = pos;
    return true;
}

int CLineList::GetText(TextPos start, TextPos end, std::string* out, bool keepLineEnds) const
{
    out->clear();
    const int count = GetLineCount();
    if (count == 0)
        return 0;
    if (end.line >= count)
        end = {count - 1, static_cast<int>(m_lines.back().Length())};
    if (start.line < 0)
        start = {0, 0};
    if (start.line >= count || end.line < 0)
        return 0;
    start.offset = std::clamp(start.offset, 0, static_cast<int>(m_lines[static_cast<std::size_t>(start.line)].Length()));
    end.offset = std::clamp(end.offset, 0, static_cast<int>(m_lines[static_cast<std::size_t>(end.line)].Length()));
    if (!(start < end))
        return 0;
    const std::size_t sLine = static_cast<std::size_t>(start.line);
    const std::size_t eLine = static_cast<std::size_t>(end.line);
    const std::size_t sOffset = static_cast<std::size_t>(start.offset);
    const std::size_t eOffset = static_cast<std::size_t>(end.offset);
    if (sLine == eLine) {
        out->assign(m_lines[sLine].Text().substr(sOffset, eOffset - sOffset));
        return 0;
    }
    auto piece = [&](std::size_t i) {
        const std::string_view text = keepLineEnds ? m_lines[i].Text() : m_lines[i].TextWithoutNewline();
        return text.substr(std::min(i == sLine ? sOffset : 0, text.size()));
    };
    std::size_t size = eOffset;
    for (std::size_t i = sLine; i < eLine; ++i)
        size += piece(i).size() + (keepLineEnds ? 0 : 1);
    out->reserve(size);
    for (std::size_t i = sLine; i < eLine; ++i) {
        out->append(piece(i));
        if (!keepLineEnds)
            out->push_back('\n');
    }
    out->append(m_lines[eLine].Text().substr(0, eOffset));
    return end.line - start.line;
}

void CLineList::AdjustMarks(const TextPos& start, const TextPos& end, int mode)
{
    const int lines = end.line - start.line;
    for (int i = 0; i < kMarkCount; ++i) {
        TextPos& mark = m_marks[i];
        if (mark.line < 0)
            continue;
        if (mode == 0) {
            if (mark.line > start.line) {
                mark.line += lines;
            } else if (mark.line == start.line && mark.offset >= start.offset) {
                mark.line = end.line;
                mark.offset += end.offset - start.offset;
            }
            continue;
        }
        if (mark.line > end.line) {
            mark.line -= lines;
        } else if (mark.line == end.line && mark.offset >= end.offset) {
            mark.line = start.line;
            mark.offset += start.offset - end.offset;
        } else if (i >= 1 && !(mark < start)) {
            // Swallowed by the deletion; the previous-context mark 0 stays where it was.
            if (m_undo != nullptr)
                m_undo->RecordClearedMark(mark, i);
            mark.line = -1;
        }
    }
}
