// Deletion: a range, the character before or at the cursor, to the line end, to the next word and
// the stream or box selection, each with its undo record and, in ruled-line protection mode, keeping
// a box-drawing character to the right in its column; and the readers of range, selection and box
// text.
#include <algorithm>
#include <memory>
#include <vector>

#include "platform/ui/paint/dc.h"
#include "zuka/document/undo_records.h"
#include "zuka/settings/app_options.h"
#include "zuka/settings/type_prop.h"
#include "zkutil/large_buffer.h"
#include "zuka/text/sjis.h"
#include "zuka/view/cursor/cursor_row.h"
#include "zuka/view/edit/edit_text.h"
#include "zuka/view/layout/layout.h"
#include "zuka/view/pane/view_internal.h"
#include "zuka/view/view.h"
#include "zuka/view/view_services.h"

namespace {

using view_internal::EditOptions;

// The text is dropped when no yank register is current. The append flag is passed on, and callers
// take it from kAppStateYankAppend.
void ToRegister(const std::string& text, bool append) {
    std::string* reg = ViewServices().GetCurrentYankRegister();
    if (!reg) return;
    zk::assignLargeText(reg, text, append);
}

// `size` is the byte length of the character at `p`, so the two-byte test reads the second byte
// only when there is one. The casts matter where char is signed: a raw 0x81 byte would then be
// negative and never equal 0x81. A tab does not count as blank.
bool IsBlankChar(const char* p, int size) {
    return (size == 1 && *p == ' ') ||
           (size == 2 && static_cast<unsigned char>(p[0]) == 0x81 && static_cast<unsigned char>(p[1]) == 0x40);
}

// The blank that takes the place of a removed character of `bytes` bytes.
std::string BlankOfWidth(int bytes, bool halfBlanks) {
    // Both forms for a two-byte character are two bytes long and fill two columns, so the choice
    // changes only which blank is stored, not the width of the row.
    if (bytes < 2) return " ";
    return halfBlanks ? "  " : "\x81\x40";  // "　"
}

// A display row read from a given line list and layout (another pane's, possibly).
struct RowText {
    // Points into the line list's own storage, so it must not be used after the lines change. The
    // default is the shared empty line, which lets callers add offsets to `text` for a missing row
    // without a null test.
    const char* text = g_emptyLine.data();
    int length = 0;
    int indent = 0;
};

// In layout mode `row` is a display row; without a layout, or with an empty one, it is taken as a
// logical line number. A missing line list or a display row outside the layout gives an empty row
// rather than an error.
RowText ReadRowText(const CLineList* lines, const CLayoutList* layout, bool layoutMode, int row) {
    RowText out;
    if (!lines) return out;
    if (layoutMode && layout && layout->GetCount() > 0) {
        if (row < 0 || row >= layout->GetCount()) return out;
        const LayoutLine entry = layout->GetEntry(row);
        const std::string_view text = lines->GetLineText(static_cast<int>(entry.logicalLine));
        // Start and length are both cut to the text at hand, so an entry reaching past its line
        // cannot read beyond it. With 10 bytes of text, a start of 8 and a length of 5, the row
        // gets 2 bytes.
        const std::size_t start = std::min<std::size_t>(entry.startOffset, text.size());
        out.text = text.data() + start;
        out.length = static_cast<int>(std::min<std::size_t>(entry.length, text.size() - start));
        out.indent = entry.indent;
        return out;
    }
    const std::string_view text = lines->GetLineText(row);
    out.text = text.data();
    out.length = static_cast<int>(text.size());
    return out;
}

}  // namespace

// ---- Ranges ------------------------------------------------------------------------------------------

void CZukaView::DeleteRange(const DisplayPos& start, const DisplayPos& end, std::uint32_t backward, int toRegister) {
    EnsureCursorVisible(false);
    InvalidateCursor();
    DisplayPos rule;
    bool other = false;
    // The plain deletion serves unless protection is on, the range stays on one display row and
    // the search from its end reports a rule character with `other` set. The tests run in that
    // order, so the search is made only when the first two allow it.
    if (!(ZukaApp().state & kAppStateRuledProtect) || start.line != end.line ||
        !FindNextRuleChar(end, rule, other, &start) || !other) {
        DeleteRangeNoRules(start, end, backward, toRegister);
        return;
    }
    std::string deleted;
    // The text must be read before ReplaceText changes the row. It is also stored in
    // m_lastDeleted, because DeleteToLineEnd reports from there whichever path did the deletion.
    GetRangeText(start, end, deleted, 0);
    m_lastDeleted = deleted;
    // The width is counted in columns, not bytes, as that is how far the rule character would move
    // left. Deleting "bc" from "abcd" in front of a rule in column 4 gives width 2: "d" and two
    // blanks replace "bcd", leaving "ad  " and the rule still in column 4.
    const int width = OffsetToColumn(end.line, end.offset) - OffsetToColumn(start.line, start.offset);
    const char* row = GetDisplayLineText(end.line);
    std::string s(row + end.offset, row + rule.offset);
    if (m_pTypeProp && (m_pTypeProp->option & kTypeOptHalfBlanks)) {
        // The clamp keeps a negative width from turning into a huge unsigned count.
        s.append(static_cast<std::size_t>(std::max(width, 0)), ' ');
    } else {
        // A width of 5 becomes two full-width blanks and one space, which together fill the 5
        // columns.
        for (int i = 0; i < width / 2; ++i) s += "\x81\x40";  // "　"
        if (width % 2) s += ' ';
    }
    // The replaced range runs from the start of the deletion to just before the rule character, so
    // the rule itself is not rewritten.
    ReplaceText(s.data(), static_cast<int>(s.size()), start, rule, 1, 1, 0);
    ToRegister(deleted, (ZukaApp().state & kAppStateYankAppend) != 0);
}

// Does the deletion on logical positions and then brings the view up to date: cursor, row counts,
// scroll bars and repaint. The two display positions may come in either order. When DeleteText
// removes nothing the method returns before any undo record, register or modified flag is touched.
void CZukaView::DeleteRangeNoRules(const DisplayPos& start, const DisplayPos& end, std::uint32_t backward,
                                   int toRegister) {
    CZukaDoc* doc = GetDocument();
    if (!doc) return;
    InvalidateCursor();
    const bool layoutMode = IsLayoutMode() && GetLayout();
    const std::uint16_t flags = backward ? 0 : kUndoCaretAtStart;
    ClearSelection();
    TextPos from = DisplayToLogical(start), to = DisplayToLogical(end);
    if (to < from) std::swap(from, to);
    CLineList& lines = doc->m_lines;
    CUndoManager& undo = doc->m_undo;
    // Remembered so that the check after AddUndo closes only a group opened during this call. A
    // group the caller already holds stays open for the caller to end.
    const bool groupWasOpen = undo.GetOpenGroup() != nullptr;
    const int linesBefore = lines.GetLineCount();
    // The generation is taken before the edit, since KeepLineWalks and UpdateLayout are both given
    // the value the document had before it changed.
    const std::uint32_t generation = doc->m_generation;
    std::string removed;
    const char* oldText = from.line >= 0 && from.line < linesBefore ? lines.GetLineNode(from.line)->Data() : nullptr;
    // The column walk kept on the line is brought back to where the deletion starts, so that it goes
    // on serving the line after it (a Backspace at the end of a long line costs no walk of the line).
    if (oldText && !layoutMode) OffsetToColumn(from.line, from.offset);
    if (!lines.DeleteText(from, to, &removed)) return;
    if (oldText) KeepLineWalks(from.line, from.offset, oldText, generation);
    const bool viCommand = (ZukaApp().state & kAppStateViCommand) != 0;
    // In layout mode every vi command deletion yanks, as the vi emulation expects of wrapped text.
    if (layoutMode ? viCommand : toRegister != 0) ToRegister(removed, (ZukaApp().state & kAppStateYankAppend) != 0);
    // The register copy and this end position both need `removed`, so they come before the move
    // into m_lastDeleted, which leaves the string without a usable value.
    const TextPos removedEnd = EndOfText(from, removed);
    // The record and the last-deleted text hold the one removed text.
    m_lastDeleted = std::move(removed);
    undo.AddUndo(std::make_unique<CUndoDelete>(flags, from, removedEnd, m_lastDeleted));
    // Marks the deletion cleared opened a group for their records; they undo with the deletion.
    if (!groupWasOpen && undo.GetOpenGroup()) undo.EndUndoGroup();
    // Negative when line ends were removed: a deletion that joins three lines into one gives -2.
    const int lineDelta = lines.GetLineCount() - linesBefore;

    // Without layout a display row is a logical line, so the cursor goes straight to the start of
    // the deletion. Line counts and scroll bars need work only when a line end was removed.
    if (!layoutMode) {
        if (lineDelta != 0) {
            m_logicalLineCount = m_displayLineCount = lines.GetLineCount();
            UpdateScrollBars();
        }
        m_cursor = UnwrappedDisplayPos(from);
        m_cursorColumn = OffsetToColumn(m_cursor.line, m_cursor.offset);
        UpdateDesiredColumn();
        UpdateCaret(false);
        // Marks the view as up to date with the document after this edit, now that its counts and
        // cursor have been adjusted by hand.
        m_layoutGeneration = doc->m_generation;
        RefreshAfterEdit(from.line, lineDelta, 1);
        SetModified(true);
        return;
    }
    m_logicalLineCount += lineDelta;
    const int displayStart = std::min(start, end).line;
    // Layout starts one row above the change, because text taken from the head of a wrapped row
    // can alter where the row before it breaks. A change in row 5 starts at row 4; row 0 has
    // nothing above it.
    const int firstRow = displayStart > 0 ? displayStart - 1 : 0;
    int rowsReplaced = 0, rowsWritten = 0, written = firstRow;
    const LayoutEdit edit{from};
    UpdateLayout(firstRow, from, from, lineDelta, rowsReplaced, rowsWritten, generation, &edit, &written);
    m_cursorColumn = OffsetToColumn(m_cursor.line, m_cursor.offset);
    UpdateDesiredColumn();
    // Three rows replaced by two gives -1, which AddDisplayRows applies to the row count.
    const int rowDelta = rowsWritten - rowsReplaced;
    AddDisplayRows(rowDelta);
    UpdateCaret(false);
    const int refreshFrom = FirstRowToRecolour(std::min(firstRow, written));
    // The count runs from the first row to recolour to the end of the rows written, and reaches at
    // least past firstRow. With firstRow, `written` and refreshFrom all 4 and two rows written it
    // is 2; with none written it is still 1.
    RefreshAfterEdit(refreshFrom, rowDelta, std::max(written + rowsWritten, firstRow + 1) - refreshFrom);
    SetModified(true);
}

// ---- Keys --------------------------------------------------------------------------------------------

void CZukaView::DeleteBackward(int count, int toRegister, int evenWhenReadOnly) {
    // A count below 1 is treated as 1. The read-only test comes before the vi insert text is
    // trimmed, so a refused Backspace leaves that text alone.
    if (!CanEdit() && !evenWhenReadOnly) return;
    if (count < 1) count = 1;
    if (std::string* typed = ViewServices().GetViInsertText(); typed && !typed->empty()) {
        // The vi insert repeats what it typed; it forgets the characters taken back.
        std::vector<std::size_t> starts;
        // Stepping by character size records where each character starts, so the cut cannot split
        // a two-byte character.
        for (std::size_t i = 0; i < typed->size(); i += g_sjisCharSize[static_cast<unsigned char>((*typed)[i])])
            starts.push_back(i);
        // For "ab" followed by one two-byte character the starts are 0, 1 and 2; a count of 1
        // keeps two of them and cuts the text to 2 bytes. A count that reaches or exceeds the
        // number of characters empties it.
        const std::size_t keep = starts.size() > static_cast<std::size_t>(count) ? starts.size() - count : 0;
        typed->resize(keep < starts.size() ? starts[keep] : typed->size());
    }
    DisplayPos rule;
    bool other;
    if (m_cursor.offset != 0 && (ZukaApp().state & kAppStateRuledProtect) && FindNextRuleChar(m_cursor, rule, other)) {
        const CursorRow row = RowOf(*this, m_cursor.line);
        const DisplayPos old = m_cursor;
        // The offset is first held to the text length, then moved back one byte, and once more
        // when that byte is a trail byte. With a two-byte character at 3 and 4 and the cursor at
        // 5, it goes to 4 and then to 3.
        int at = std::min(old.offset, row.textLength) - 1;
        if (at > 0 && GetByteKind(row.text, at) == kByteTrail) --at;
        if (at < 0) return;
        const DisplayPos back{old.line, at};
        const bool half = m_pTypeProp && (m_pTypeProp->option & kTypeOptHalfBlanks);
        std::string s(row.text + std::min(old.offset, row.textLength), row.text + rule.offset);
        s += BlankOfWidth(std::min(old.offset, row.textLength) - at, half);
        // The string is fitted between the column of the removed character and that of the rule,
        // as moved text need not keep its width in a new column. Both columns are read before
        // ReplaceText, while the row is still as it was.
        FitToColumn(s, 0, OffsetToColumn(back.line, back.offset), OffsetToColumn(rule.line, rule.offset),
                    GetColumnRules());
        ReplaceText(s.data(), static_cast<int>(s.size()), back, rule, 1, 1, 0);
        return;
    }
    CLayoutList* layout = IsLayoutMode() ? GetLayout() : nullptr;
    // Backspace at the head of a logical line joins it to the line above only when the option is
    // on and the text is not bound for the register.
    const bool joins = !toRegister && (EditOptions() & kEditOptionBackspaceJoins);
    DisplayPos pos = m_cursor;
    // The loop only walks the position back over `count` characters. The text is removed by one
    // call after it, so the whole Backspace makes one deletion record. Reaching a stop early still
    // removes what was passed so far.
    for (int i = 0; i < count; ++i) {
        if (pos.offset == 0) {
            if (pos.line == 0) break;
            // A row that continues a wrapped line has no line end before it, so moving to the row
            // above joins nothing and needs no option.
            const bool continuation = layout && layout->GetCount() > 0 && layout->CountSegmentsBefore(pos.line) > 0;
            if (!joins && !continuation) break;
            const CursorRow row = RowOf(*this, --pos.line);
            if (row.EndsLine()) {
                // Its line end is the character removed.
                pos.offset = row.textLength;
            } else {
                // A wrap point holds no character, so the step takes the last character of the row
                // above. In a 10-byte row that ends with a two-byte character, offset 9 is its
                // trail byte and the position becomes 8.
                pos.offset = std::max(row.textLength - 1, 0);
                if (pos.offset > 0 && GetByteKind(row.text, pos.offset) == kByteTrail) --pos.offset;
            }
            continue;
        }
        const CursorRow row = RowOf(*this, pos.line);
        pos.offset = std::min(pos.offset, row.textLength) - 1;
        if (pos.offset > 0 && GetByteKind(row.text, pos.offset) == kByteTrail) --pos.offset;
        if (pos.offset < 0) pos.offset = 0;
    }
    // If the position did not move, as at the start of the document, nothing is deleted and
    // nothing is recorded.
    if (pos != m_cursor) DeleteRangeNoRules(pos, m_cursor, 1, toRegister);
}

// The 0 given to DeleteSelection says that no undo group is held here, so a box cut opens and
// closes its own.
void CZukaView::DeleteChars(std::uint32_t backward, int toRegister) {
    if (HasSelection())
        DeleteSelection(backward, 0);
    else
        DeleteForward(backward, toRegister);
}

// Handles three places: inside the row one character goes; at a line end the next line is joined
// on; at a wrap point the cursor moves to the next row and the method calls itself there.
void CZukaView::DeleteForward(std::uint32_t backward, int toRegister) {
    const CursorRow row = RowOf(*this, m_cursor.line);
    const int rowEnd = row.textLength;
    DisplayPos start{m_cursor.line, std::min(m_cursor.offset, rowEnd)};
    DisplayPos end = start;
    if (start.offset < rowEnd) {
        // A lead byte counts as two bytes only when the row holds the byte after it; a lone lead
        // byte at the end is removed as one.
        const int size = GetByteKind(row.text, start.offset) == kByteLead && start.offset + 1 < row.length ? 2 : 1;
        end.offset += size;
        DisplayPos rule;
        bool other = false;
        // A blank directly before the rule takes the plain deletion. Taking it out and padding
        // with an equal blank would leave the row as it was, and Delete would seem to do nothing.
        const bool blankBeforeRule = IsBlankChar(row.text + start.offset, size);
        if ((ZukaApp().state & kAppStateRuledProtect) && FindNextRuleChar(start, rule, other) && other &&
            !(blankBeforeRule && end.offset == rule.offset)) {
            // Copied now because the row's text may no longer be there once ReplaceText has
            // changed the line, and the register is filled after that.
            const std::string removed(row.text + start.offset, static_cast<std::size_t>(size));
            std::string s(row.text + end.offset, row.text + rule.offset);
            s += BlankOfWidth(size, m_pTypeProp && (m_pTypeProp->option & kTypeOptHalfBlanks));
            const int column = OffsetToColumn(start.line, start.offset);
            FitToColumn(s, 0, column, OffsetToColumn(rule.line, rule.offset), GetColumnRules());
            ReplaceText(s.data(), static_cast<int>(s.size()), start, rule, 1, 1, 0);
            m_cursorColumn = OffsetToColumn(m_cursor.line, m_cursor.offset);
            UpdateDesiredColumn();
            UpdateCaret(false);
            ToRegister(removed, (ZukaApp().state & kAppStateYankAppend) != 0);
            return;
        }
    } else {
        // At the end of the last row there is nothing further on to delete.
        if (m_cursor.line >= m_displayLineCount - 1) return;
        if (!row.EndsLine()) {
            // A wrap point is no character: the first character of the next row goes.
            m_cursor = DisplayPos{m_cursor.line + 1, 0};
            m_cursorColumn = OffsetToColumn(m_cursor.line, 0);
            DeleteForward(backward, 0);
            return;
        }
        // The range from the end of this row to the head of the next holds just the line end, so
        // deleting it joins the two lines.
        end = DisplayPos{m_cursor.line + 1, 0};
    }
    DeleteRangeNoRules(start, end, backward, toRegister);
}

// Returns the number of bytes deleted, or 0 when the cursor is already at or past the end.
int CZukaView::DeleteToLineEnd(int toRegister) {
    int line = m_cursor.line;
    CLayoutList* layout = IsLayoutMode() ? GetLayout() : nullptr;
    // Under logical numbering the end meant is that of the whole wrapped line, not of the row.
    // From row 4 with two more segments after it, the deletion runs to the end of row 6.
    if (IsLogicalNumbering() && layout && layout->GetCount() > 0) line += layout->CountSegmentsAfter(line);
    const DisplayPos end{line, GetDisplayLineLengthNoEol(line)};
    if (!(m_cursor < end)) return 0;
    DeleteRange(m_cursor, end, 0, toRegister);
    std::string shown;
    MakeCaretNotation(shown, m_lastDeleted);
    ViewServices().SetStatusText("deleted: " + shown);
    return static_cast<int>(m_lastDeleted.size());
}

// The search works on copies, so the cursor stays put as the start of the range. Nothing is
// deleted when FindNextWord returns nonzero or ends no further on than the cursor.
void CZukaView::DeleteToNextWord() {
    int line = m_cursor.line, offset = m_cursor.offset, column = m_cursorColumn;
    if (FindNextWord(line, offset, column, false, true, false) != 0) return;
    const DisplayPos next{line, offset};
    if (m_cursor < next) DeleteRange(m_cursor, next, 0, 0);
}

// ---- Selections --------------------------------------------------------------------------------------

void CZukaView::GetBoxBounds(int& top, int& bottom, int& left, int& right) const {
    // All four bounds are inclusive and the box may have been drawn in any direction. An anchor at
    // row 7, column 12 and a moving corner at row 3, column 5 give rows 3 to 7 and columns 5 to
    // 12, which is why readers pass `right + 1` as the cut's end.
    top = std::min(m_boxAnchorLine, m_boxLine);
    bottom = std::max(m_boxAnchorLine, m_boxLine);
    left = std::min(m_boxAnchorColumn, m_boxColumn);
    right = std::max(m_boxAnchorColumn, m_boxColumn);
}

// A stream selection goes to DeleteRange as one range. A box is cut row by row with one record for
// each cut, all in one undo group; a caller that already holds a group passes callerHoldsGroup so
// that no second one is opened.
void CZukaView::DeleteSelection(std::uint32_t backward, int callerHoldsGroup, int /*unused*/) {
    if (!HasSelection()) return;
    if (!m_bBoxSelection) {
        DisplayPos start{m_selStartLine, m_selStartOffset}, end{m_selEndLine, m_selEndOffset};
        if (end < start) std::swap(start, end);
        DeleteRange(start, end, backward, 0);
        return;
    }
    CZukaDoc* doc = GetDocument();
    if (!doc) return;
    EnsureCursorVisible(false);
    InvalidateCursor();
    int top, bottom, left, right;
    // The bounds are read before ClearSelection, as they come from the selection's own fields.
    GetBoxBounds(top, bottom, left, right);
    ClearSelection();
    const bool layoutMode = IsLayoutMode() && GetLayout() && GetLayout()->GetCount() > 0;
    CLineList& lines = doc->m_lines;
    CUndoManager& undo = doc->m_undo;
    const std::uint32_t generation = doc->m_generation;
    const std::uint16_t flags = backward ? 0 : kUndoCaretAtStart;
    const bool protect = (ZukaApp().state & kAppStateRuledProtect) != 0;
    const ColumnRules rules = GetColumnRules();
    if (!callerHoldsGroup) undo.BeginUndoGroup(0);
    bool changed = false;
    TextPos lowestChange{top, 0};
    bottom = std::min(bottom, std::max(m_displayLineCount - 1, 0));
    // From the bottom up: a row's cut never moves the offsets of the rows above it.
    for (int row = bottom; row >= top; --row) {
        // ColumnToOffset takes the column by reference, and the padding and fitting below use the
        // value it leaves. Each row therefore starts again from the box's own columns.
        int leftColumn = left, rightColumn = right + 1;
        const int leftOffset = ColumnToOffset(row, leftColumn);
        const int rightOffset = ColumnToOffset(row, rightColumn);
        // A row too short to reach the box has the same offset for both edges and is left alone.
        if (leftOffset >= rightOffset) continue;
        const DisplayPos cutStart{row, leftOffset};
        DisplayPos cutEnd{row, rightOffset};
        DisplayPos rule;
        bool other;
        std::string replacement;
        const bool keepRule = protect && FindNextRuleChar(cutEnd, rule, other);
        if (keepRule) {
            const char* text = GetDisplayLineText(row);
            // The text between the cut and the rule moves left, and blanks as wide as the cut
            // follow it. A cut from column 5 to column 8 adds three spaces before the fitting.
            replacement.assign(text + rightOffset, text + rule.offset);
            replacement.append(static_cast<std::size_t>(rightColumn - leftColumn), ' ');
            FitToColumn(replacement, 0, leftColumn, OffsetToColumn(rule.line, rule.offset), rules);
            cutEnd = rule;
        }
        const TextPos from = DisplayToLogical(cutStart), to = DisplayToLogical(cutEnd);
        if (keepRule) {
            const DisplayPos cursor = m_cursor;
            if (!ReplaceRangeWithUndo(&lines, &undo, replacement.data(), static_cast<int>(replacement.size()), from,
                                      to, nullptr))
                continue;
            m_cursor = cursor;
        } else {
            std::string removed;
            if (!lines.DeleteText(from, to, &removed)) continue;
            const TextPos removedEnd = EndOfText(from, removed);
            undo.AddUndo(std::make_unique<CUndoDelete>(flags, from, removedEnd, std::move(removed)));
        }
        // The rows are taken from the bottom up, so the first cut made is the lowest one. It is
        // kept as the lower limit for the new layout.
        if (!changed) lowestChange = from;
        changed = true;
    }
    // The group is ended before the test for changes, so that it is closed even when no row was
    // cut.
    if (!callerHoldsGroup) undo.EndUndoGroup();
    if (!changed) return;

    if (layoutMode) {
        m_logicalLineCount = lines.GetLineCount();
        // Only a cut from column 0 can let text move up into the row before, so only then does the
        // layout start one row higher.
        const int firstRow = (left == 0 && top > 0) ? top - 1 : top;
        int rowsReplaced = 0, rowsWritten = 0;
        UpdateLayout(firstRow, lowestChange, lowestChange, 0, rowsReplaced, rowsWritten, generation);
        m_displayLineCount = std::max(m_displayLineCount + rowsWritten - rowsReplaced, 1);
        UpdateScrollBars();
    }
    // The cursor goes to the top left corner of the box. The column is passed by reference and
    // read back, so that m_cursorColumn agrees with the offset found.
    int column = left;
    m_cursor = DisplayPos{top, ColumnToOffset(top, column)};
    m_cursorColumn = column;
    m_layoutGeneration = doc->m_generation;
    UpdateDesiredColumn();
    if (layoutMode) EnsureCursorVisible(false);
    UpdateCaret(false);
    // InvalidateLines counts rows from the top of the window, hence the subtraction of m_topLine.
    InvalidateLines(top - m_topLine, bottom - top + 1);
    SetModified(true);
}

// ---- Readers -----------------------------------------------------------------------------------------

int CZukaView::GetRangeText(const DisplayPos& start, const DisplayPos& end, std::string& out, int keepLineEnds) const {
    // The output is cleared before the document test, so a caller without a document gets an empty
    // string and not its old contents.
    const CZukaDoc* doc = GetDocument();
    out.clear();
    if (!doc) return 0;
    return GetStreamText(&doc->m_lines, GetLayout(), start, end, out, keepLineEnds);
}

// For callers that already hold logical positions: the layout is not consulted, and line ends are
// treated as in a stream read with keepLineEnds 0.
int CZukaView::GetLogicalRangeText(const TextPos& start, const TextPos& end, std::string& out) const {
    const CZukaDoc* doc = GetDocument();
    out.clear();
    if (!doc) return 0;
    return doc->m_lines.GetText(start, end, &out, false);
}

int CZukaView::GetSelectedText(std::string& out) const {
    const CZukaDoc* doc = GetDocument();
    out.clear();
    if (!doc) return 0;
    return GetSelectionText(&doc->m_lines, GetLayout(), out, 0);
}

int CZukaView::GetSelectionText(const CLineList* lines, const CLayoutList* layout, std::string& out,
                                int keepLineEnds) const {
    // keepLineEnds has no effect on a box, whose rows are each ended by '\n' in GetBoxText.
    if (m_bBoxSelection) return GetBoxText(lines, layout, out);
    return GetStreamText(lines, layout, DisplayPos{m_selStartLine, m_selStartOffset},
                         DisplayPos{m_selEndLine, m_selEndOffset}, out, keepLineEnds);
}

int CZukaView::GetStreamText(const CLineList* lines, const CLayoutList* layout, const DisplayPos& start,
                             const DisplayPos& end, std::string& out, int keepLineEnds) const {
    out.clear();
    if (!lines) return 0;
    // The table given may be another pane's.
    const bool throughTable = IsLayoutMode() && layout;
    // Positions are converted with the layout handed in and not the view's own, as they must match
    // the line list they are used on. Without a layout the display line is the logical line. The
    // two ends may come in either order.
    TextPos from = throughTable ? layout->ToLogicalPos(start) : UnwrappedLogicalPos(start);
    TextPos to = throughTable ? layout->ToLogicalPos(end) : UnwrappedLogicalPos(end);
    if (to < from) std::swap(from, to);
    return lines->GetText(from, to, &out, keepLineEnds != 0);
}

// Returns the number of rows in the box, not a byte count. A row that is short or missing still
// adds its '\n', so the text has one line for each row: rows 2 to 4 return 3 and give three line
// ends.
int CZukaView::GetBoxText(const CLineList* lines, const CLayoutList* layout, std::string& out) const {
    out.clear();
    int top, bottom, left, right;
    GetBoxBounds(top, bottom, left, right);
    const bool layoutMode = IsLayoutMode();
    const ColumnRules rules = GetColumnRules();
    for (int row = top; row <= bottom; ++row) {
        const RowText text = ReadRowText(lines, layout, layoutMode, row);
        int leftColumn = left, rightColumn = right + 1;
        const int from = OffsetAtColumn(rules, text.text, text.length, text.indent, leftColumn);
        const int to = OffsetAtColumn(rules, text.text, text.length, text.indent, rightColumn);
        if (to > from) out.append(text.text + from, text.text + to);
        out += '\n';
    }
    return bottom - top + 1;
}

// Gives the selection as it is laid out: a wrap becomes a line break and a continued row's indent
// becomes spaces. Returns the number of row breaks, so a selection within one row returns 0 and
// one over rows 2 to 4 returns 2.
int CZukaView::GetLayoutSelectionText(const CLineList* lines, const CLayoutList* layout, std::string& out) const {
    out.clear();
    DisplayPos start{m_selStartLine, m_selStartOffset}, end{m_selEndLine, m_selEndOffset};
    if (end < start) std::swap(start, end);
    const bool layoutMode = IsLayoutMode();
    if (start.line == end.line) {
        const RowText row = ReadRowText(lines, layout, layoutMode, start.line);
        const int from = std::min(start.offset, row.length), to = std::min(end.offset, row.length);
        if (to > from) out.append(row.text + from, row.text + to);
        return 0;
    }
    for (int line = start.line; line <= end.line; ++line) {
        const RowText row = ReadRowText(lines, layout, layoutMode, line);
        const int textLength = LengthWithoutNewline(row.text, row.length);
        if (line == start.line) {
            // The first row starts at the selected character, so it gets no indent. A start at or
            // past the end of its text adds only the line break.
            if (start.offset < textLength) out.append(row.text + start.offset, row.text + textLength);
            out += '\n';
            continue;
        }
        out.append(static_cast<std::size_t>(row.indent), ' ');
        if (line == end.line) {
            // The last row stops at the selection's end and gets no line break after it.
            out.append(row.text, row.text + std::min(end.offset, textLength));
        } else {
            out.append(row.text, row.text + textLength);
            out += '\n';
        }
    }
    return end.line - start.line;
}
