// Replaying the concrete undo records on the line list.
#include "zuka/document/undo_records.h"

#include <algorithm>

namespace {

void ReportAll(TextPos pos, TextPos* caret, TextPos* rangeStart, TextPos* rangeEnd)
{
    *caret = pos;
    *rangeStart = pos;
    *rangeEnd = pos;
}

}  // namespace

// Works for both an undone deletion and a redone insertion. m_end is not updated: the same text
// goes back at the same start, so the stored range is valid again for the next DeleteIntoText.
void CUndoTextRecord::InsertHeldText(CLineList* lines, bool caretAtStart, TextPos* caret, TextPos* rangeStart,
                                     TextPos* rangeEnd)
{
    // InsertText moves the position it is given to the end of the inserted text, so it gets a copy
    // and m_start survives. Inserting "a\nbc" at {2, 5} leaves end at {3, 2}.
    TextPos end = m_start;
    lines->InsertText(&end, m_text.str());
    // The text is in the document again; the record holds it only while it is out.
    m_text.clear();
    *caret = caretAtStart ? m_start : end;
    *rangeStart = m_start;
    *rangeEnd = end;
}

void CUndoTextRecord::DeleteIntoText(CLineList* lines, TextPos* caret, TextPos* rangeStart, TextPos* rangeEnd)
{
    // The removed bytes are collected in a string of their own and then assigned as a whole, so
    // other holders of the previous shared text are unaffected.
    std::string removed;
    lines->DeleteText(m_start, m_end, &removed);
    m_text = std::move(removed);
    ReportAll(m_start, caret, rangeStart, rangeEnd);
}

void CUndoInsert::Undo(CLineList* lines, TextPos* caret, TextPos* rangeStart, TextPos* rangeEnd)
{
    DeleteIntoText(lines, caret, rangeStart, rangeEnd);
}

void CUndoInsert::Redo(CLineList* lines, TextPos* caret, TextPos* rangeStart, TextPos* rangeEnd)
{
    InsertHeldText(lines, false, caret, rangeStart, rangeEnd);
}

void CUndoDelete::Undo(CLineList* lines, TextPos* caret, TextPos* rangeStart, TextPos* rangeEnd)
{
    // For "abc" deleted at {2, 5} the caret lands at {2, 8}, or at {2, 5} with the flag set.
    InsertHeldText(lines, HasFlags(kUndoCaretAtStart), caret, rangeStart, rangeEnd);
}

void CUndoDelete::Redo(CLineList* lines, TextPos* caret, TextPos* rangeStart, TextPos* rangeEnd)
{
    DeleteIntoText(lines, caret, rangeStart, rangeEnd);
}

void CUndoReplace::Undo(CLineList* lines, TextPos* caret, TextPos* rangeStart, TextPos* rangeEnd)
{
    TextPos end;
    // The old text goes in and the text it displaces lands in m_newText, ready for Redo. The
    // returned end is not needed, since m_oldEnd already says where the old text ends.
    lines->ReplaceText(m_start, m_newEnd, &end, m_oldText, &m_newText);
    m_oldText.clear();
    *caret = m_start;
    *rangeStart = m_start;
    *rangeEnd = m_oldEnd;
}

void CUndoReplace::Redo(CLineList* lines, TextPos* caret, TextPos* rangeStart, TextPos* rangeEnd)
{
    TextPos end;
    lines->ReplaceText(m_start, m_oldEnd, &end, m_newText, &m_oldText);
    m_newText.clear();
    *caret = m_start;
    *rangeStart = m_start;
    *rangeEnd = m_newEnd;
}

// One swap serves both directions; only `end` differs, and it must be the end of the text that is
// in the document after the swap.
void CUndoReplaceAll::Exchange(CLineList* lines, const TextPos& end, TextPos* caret, TextPos* rangeStart,
                               TextPos* rangeEnd)
{
    lines->ExchangeAllLines(*m_held);
    *caret = {0, 0};
    *rangeStart = {0, 0};
    *rangeEnd = end;
}

void CUndoReplaceAll::Undo(CLineList* lines, TextPos* caret, TextPos* rangeStart, TextPos* rangeEnd)
{
    Exchange(lines, m_oldEnd, caret, rangeStart, rangeEnd);
}

void CUndoReplaceAll::Redo(CLineList* lines, TextPos* caret, TextPos* rangeStart, TextPos* rangeEnd)
{
    Exchange(lines, m_newEnd, caret, rangeStart, rangeEnd);
}

void CUndoShift::ShiftLeftPlain(CLineList* lines) const
{
    // The null arguments ask for no recording, so m_record stays as the original shift left it.
    lines->ShiftLeft(m_first, m_last, m_width, nullptr, nullptr);
}

void CUndoShift::Report(TextPos* caret, TextPos* rangeStart, TextPos* rangeEnd) const
{
    *caret = {m_first, 0};
    *rangeStart = {m_first, 0};
    *rangeEnd = {m_last, 0};
}

// Call it after the shift and before any lines are added or removed, as entry i is compared with
// line first + i. Lengths {4, 6, 0} that are now {8, 8, 0} give {4, 2, 0}.
std::vector<std::uint32_t> CUndoShift::AddedBytes(const CLineList& lines, int first,
                                                   const std::vector<std::uint32_t>& lengthsBefore)
{
    std::vector<std::uint32_t> added(lengthsBefore.size(), 0);
    for (std::size_t i = 0; i < lengthsBefore.size(); ++i) {
        const std::size_t now = lines.GetLineText(first + static_cast<int>(i)).size();
        // The lengths are unsigned, so a line that became shorter would wrap to a huge count; it
        // keeps 0 instead.
        if (now > lengthsBefore[i])
            added[i] = static_cast<std::uint32_t>(now - lengthsBefore[i]);
    }
    return added;
}

// With n = 4 and blanks as fill, redo turns "ab" into "    ab" and undo cuts the first four bytes
// off again.
void CUndoShift::ApplyAdded(CLineList* lines, bool add) const
{
    const char fill = m_width == kShiftWidthTab ? '\t' : ' ';
    std::string text;
    for (std::size_t i = 0; i < m_added.size(); ++i) {
        const std::uint32_t n = m_added[i];
        const int line = m_first + static_cast<int>(i);
        if (n == 0 || line >= lines->GetLineCount())
            continue;
        const std::string_view now = lines->GetLineText(line);
        if (add) {
            text.assign(n, fill);
            text.append(now);
        } else {
            // substr throws when its start lies beyond the text, so the cut is limited to the
            // line's length and a shorter line becomes empty.
            text.assign(now.substr(std::min<std::size_t>(n, now.size())));
        }
        lines->SetLineText(line, text);
    }
}

void CUndoShift::Undo(CLineList* lines, TextPos* caret, TextPos* rangeStart, TextPos* rangeEnd)
{
    // Exact records are right shifts by construction, so this test comes before the direction
    // flag. A left shift is undone with m_record, which supplies what the shift width alone cannot
    // tell.
    if (m_exact)
        ApplyAdded(lines, false);
    else if (HasFlags(kUndoShiftLeft))
        lines->ShiftRight(m_first, m_last, m_width, &m_record);
    else
        ShiftLeftPlain(lines);
    Report(caret, rangeStart, rangeEnd);
}

void CUndoShift::Redo(CLineList* lines, TextPos* caret, TextPos* rangeStart, TextPos* rangeEnd)
{
    // The stored record is replayed, never recorded again.
    if (m_exact)
        ApplyAdded(lines, true);
    else if (HasFlags(kUndoShiftLeft))
        ShiftLeftPlain(lines);
    else
        lines->ShiftRight(m_first, m_last, m_width, &m_record);
    Report(caret, rangeStart, rangeEnd);
}

namespace {

void ReportLines(int first, int last, TextPos* caret, TextPos* rangeStart, TextPos* rangeEnd)
{
    *caret = {first, 0};
    *rangeStart = {first, 0};
    *rangeEnd = {last + 1, 0};
}

}  // namespace

void CUndoReverse::Undo(CLineList* lines, TextPos* caret, TextPos* rangeStart, TextPos* rangeEnd)
{
    lines->ReverseLines(m_first, m_last);
    ReportLines(m_first, m_last, caret, rangeStart, rangeEnd);
}

void CUndoReverse::Redo(CLineList* lines, TextPos* caret, TextPos* rangeStart, TextPos* rangeEnd)
{
    Undo(lines, caret, rangeStart, rangeEnd);
}

void CUndoSort::Undo(CLineList* lines, TextPos* caret, TextPos* rangeStart, TextPos* rangeEnd)
{
    lines->PermuteLines(m_first, m_last, m_table, true);
    ReportLines(m_first, m_last, caret, rangeStart, rangeEnd);
}

void CUndoSort::Redo(CLineList* lines, TextPos* caret, TextPos* rangeStart, TextPos* rangeEnd)
{
    lines->PermuteLines(m_first, m_last, m_table, false);
    ReportLines(m_first, m_last, caret, rangeStart, rangeEnd);
}

void CUndoBlockSort::Undo(CLineList* lines, TextPos* caret, TextPos* rangeStart, TextPos* rangeEnd)
{
    lines->PermuteBlocks(m_first, m_last, m_blocks, true);
    ReportLines(m_first, m_last, caret, rangeStart, rangeEnd);
}

void CUndoBlockSort::Redo(CLineList* lines, TextPos* caret, TextPos* rangeStart, TextPos* rangeEnd)
{
    lines->PermuteBlocks(m_first, m_last, m_blocks, false);
    ReportLines(m_first, m_last, caret, rangeStart, rangeEnd);
}

void CUndoConvert::Undo(CLineList* lines, TextPos* caret, TextPos* rangeStart, TextPos* rangeEnd)
{
    // The flag decides, not whether m_oldLines is empty: a conversion that changed no line must
    // not be converted back either. The kept bytes stay in the record, because a redo followed by
    // another undo needs them again.
    if (m_keepsOldLines) {
        for (const auto& [line, bytes] : m_oldLines)
            lines->SetLineText(line, bytes);
        if (m_target != nullptr)
            m_target->OnConvertedLinesRestored();
    } else if (m_target != nullptr) {
        // The codes form pairs that differ in the lowest bit, so 18 is undone by 19 and 19 by 18.
        m_target->ConvertCharCode(m_code ^ 1u);
    }
    ReportAll(kNoCaret, caret, rangeStart, rangeEnd);
}

void CUndoConvert::Redo(CLineList* /*lines*/, TextPos* caret, TextPos* rangeStart, TextPos* rangeEnd)
{
    if (m_target != nullptr)
        m_target->ConvertCharCode(m_code);
    ReportAll(kNoCaret, caret, rangeStart, rangeEnd);
}

// The mark's present position picks the direction. For position {7, 2}, undo finds the mark
// elsewhere or unset and sets it there; the next call finds it equal and unsets it. An index
// outside the mark table changes nothing.
void CUndoMark::Toggle(CLineList* lines, TextPos* caret) const
{
    if (m_index >= 0 && m_index < CLineList::kMarkCount) {
        TextPos mark = lines->GetMark(m_index);
        if (mark == m_position) {
            // A line of -1 is what makes a mark unset.
            mark.line = -1;
            lines->SetMark(m_index, mark);
        } else {
            lines->SetMark(m_index, m_position);
        }
    }
    *caret = kNoCaret;
}

void CUndoMark::Undo(CLineList* lines, TextPos* caret, TextPos* rangeStart, TextPos* rangeEnd)
{
    Toggle(lines, caret);
    *rangeStart = *rangeEnd = kNoCaret;
}

void CUndoMark::Redo(CLineList* lines, TextPos* caret, TextPos* rangeStart, TextPos* rangeEnd)
{
    Undo(lines, caret, rangeStart, rangeEnd);
}
