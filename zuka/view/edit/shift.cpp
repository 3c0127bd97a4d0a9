// Shifting whole lines by one indent step: the shift commands, Tab and Shift+Tab over a selection,
// and vi's "<" and ">" and the ex shifts, each as one undo record.
#include <algorithm>
#include <memory>
#include <vector>

#include "zuka/document/undo_records.h"
#include "zuka/settings/option_bits.h"
#include "zuka/settings/type_prop.h"
#include "zuka/view/view.h"
#include "zuka/view/view_services.h"

namespace {

constexpr const char* kBoxShiftRefused =
    "\x82\x61\x82\x6e\x82\x77\x91\x49\x91\xf0\x83\x82\x81\x5b\x83\x68\x82\xc5\x82\xcc\x83\x56\x83\x74\x83\x67\x82\xcd"
    "\x8e\xc0\x91\x95\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb9\x82\xf1\x81\x42";  // ＢＯＸ選択モードでのシフトは実装されていません。

// The step of the line list's shifts: a tab, or with soft tabs tabStop blanks (255: to the tab positions).
std::uint8_t ShiftWidthOf(const CTypeProp* type) {
    // A view without a type falls to the tab step, as does one whose soft-tab bit is clear;
    // TabStop() is read only once the pointer is known to be good.
    if (!type || !(type->option & kTypeOptSoftTabs)) return kShiftWidthTab;
    return type->TabStop();
}

int LengthNoEol(std::string_view text) { return LengthWithoutNewline(text.data(), static_cast<int>(text.size())); }

}  // namespace

// Runs in a fixed order: change the text, record the undo, bring the layout up to date, then place
// selection and cursor by the new rows. firstDisplayLine must be worked out before the call. The
// result is the number of lines in the clamped range, even those that did not change, and 0 when
// no line changed.
int CZukaView::ShiftLines(bool left, int firstLine, int lastLine, int firstDisplayLine, bool keepSelection) {
    CZukaDoc* doc = GetDocument();
    if (!doc) return 0;
    CLineList& lines = doc->m_lines;
    lastLine = std::min(lastLine, lines.GetLineCount() - 1);
    firstLine = std::max(firstLine, 0);
    if (lastLine < firstLine) return 0;
    const std::uint8_t width = ShiftWidthOf(m_pTypeProp);
    // Taken before the text changes, because UpdateLayout below is handed the generation the rows
    // were built for, while m_layoutGeneration later takes the new one.
    const std::uint32_t generation = doc->m_generation;

    // The bytes each line gained (or, negative, lost): the cursor follows them on a one-line shift.
    int cursorDelta = 0;
    if (left) {
        ShiftRecord record;
        bool changed = false;
        const std::size_t before = lines.GetLineText(firstLine).size();
        lines.ShiftLeft(firstLine, lastLine, width, &record, &changed);
        // Nothing could be removed, so the call ends before it leaves an empty undo record, moves
        // the cursor or marks the document modified.
        if (!changed) return 0;
        cursorDelta = static_cast<int>(lines.GetLineText(firstLine).size()) - static_cast<int>(before);
        doc->m_undo.AddUndo(std::make_unique<CUndoShift>(true, firstLine, lastLine, width, std::move(record)));
    } else {
        // The old lengths have to be gathered before ShiftRight, since AddedBytes can only compare
        // them with the lines as they stand afterwards.
        std::vector<std::uint32_t> lengths;
        lengths.reserve(static_cast<std::size_t>(lastLine - firstLine + 1));
        for (int line = firstLine; line <= lastLine; ++line)
            lengths.push_back(static_cast<std::uint32_t>(lines.GetLineText(line).size()));
        if (lines.ShiftRight(firstLine, lastLine, width, nullptr) == 0) return 0;
        std::vector<std::uint32_t> added = CUndoShift::AddedBytes(lines, firstLine, lengths);
        cursorDelta = static_cast<int>(added.front());
        // The exact amounts, so that an undo gives back the very bytes (blanks between tab positions).
        doc->m_undo.AddUndo(std::make_unique<CUndoShift>(firstLine, lastLine, width, std::move(added)));
    }

    InvalidateCursor();
    int rowDelta = 0;
    const bool layoutMode = IsLayoutMode() && GetLayout();
    if (layoutMode) {
        int rowsReplaced = 0, rowsWritten = 0;
        const TextPos end{lastLine, LengthNoEol(lines.GetLineText(lastLine))};
        // Read while the table still holds the old rows, which m_cursor refers to; after
        // UpdateLayout the same row number can belong to other text.
        const TextPos cursorLogical = LayoutToLogicalPos(m_cursor);
        UpdateLayout(std::max(firstDisplayLine, 0), end, cursorLogical, 0, rowsReplaced, rowsWritten, generation);
        rowDelta = rowsWritten - rowsReplaced;
        if (rowDelta != 0) {
            AddDisplayRows(rowDelta);
            ClampTopLine();
        }
    }
    m_layoutGeneration = doc->m_generation;

    auto display = [&](int line, int offset) { return LogicalToDisplay(TextPos{line, offset}); };
    if (keepSelection) {
        const DisplayPos start = display(firstLine, 0);
        const DisplayPos end = lastLine + 1 < lines.GetLineCount()
                                ? display(lastLine + 1, 0)
                                : display(lastLine, LengthNoEol(lines.GetLineText(lastLine)));
        m_bBoxSelection = 0;
        m_selStartLine = start.line;
        m_selStartOffset = start.offset;
        m_selStartColumn = OffsetToColumn(start.line, start.offset);
        m_selEndLine = end.line;
        m_selEndOffset = end.offset;
        m_selEndColumn = OffsetToColumn(end.line, end.offset);
        m_cursor = end;
        m_cursorColumn = m_selEndColumn;
        m_state = (m_state | kViewSelection) & ~kViewCursorAtStart;
    } else {
        ClearSelection();
        m_bBoxSelection = 0;
        const TextPos logical = DisplayToLogical(m_cursor);
        // On a one-line shift the cursor stays with its character: offset 5 with one tab added
        // becomes 6, and offset 2 with four blanks removed is held at 0. A shift over several
        // lines puts it at the first line's start.
        if (firstLine == lastLine && logical.line == firstLine)
            m_cursor = display(firstLine, std::max(logical.offset + cursorDelta, 0));
        else
            m_cursor = display(firstLine, 0);
        m_cursorColumn = OffsetToColumn(m_cursor.line, m_cursor.offset);
    }
    UpdateDesiredColumn();
    UpdateCaret(false);
    SetModified(true);
    // With the row count unchanged only the shifted lines need painting; otherwise the rows below
    // have moved too and the whole window is redrawn.
    if (rowDelta == 0) {
        const DisplayPos top = display(firstLine, 0);
        const DisplayPos bottom = display(lastLine, LengthNoEol(lines.GetLineText(lastLine)));
        InvalidateLineRange(top.line, bottom.line);
    } else {
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    }
    return lastLine - firstLine + 1;
}

// Turns the stream selection, or the cursor's line without one, into a range of logical lines for
// ShiftLines. It does not ask CanEdit, so the command handlers do that first.
int CZukaView::ShiftSelectedLines(bool left, bool toFirstNonBlank) {
    if (HasSelection() && m_bBoxSelection) {
        ViewServices().ShowMessage(kBoxShiftRefused, MB_OK);
        return 0;
    }
    m_bFullRepaintPending = 0;
    const bool selection = HasSelection();
    int first = 0, last = 0;
    if (selection) {
        const TextPos start = DisplayToLogical(DisplayPos{m_selStartLine, m_selStartOffset});
        const TextPos end = DisplayToLogical(DisplayPos{m_selEndLine, m_selEndOffset});
        first = start.line;
        last = end.line;
        // A selection that ends at a line's start does not take that line.
        if (end.offset == 0 && last > first) --last;
        InvalidateSelection();
    } else {
        first = last = DisplayToLogical(m_cursor).line;
    }
    // The first row to lay out again is looked up before the shift, while the layout still matches
    // the text.
    const int firstRow = IsLayoutMode() && GetLayout() ? LogicalToLayoutLine(first) : first;
    const int shifted = ShiftLines(left, first, last, firstRow, selection);
    // Left out with a selection, where the cursor has to stay at the selection's end.
    if (!selection && toFirstNonBlank) MoveToFirstNonBlank(false);
    return shifted;
}

void CZukaView::OnShiftRight() {
    if (CanEdit()) ShiftSelectedLines(false, false);
}

void CZukaView::OnShiftLeft() {
    if (CanEdit()) ShiftSelectedLines(true, false);
}
