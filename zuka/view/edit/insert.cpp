// Insertion and replacement: the few operations through which the view writes its document's text,
// each with its undo record, followed by the update of the view's line counts, layout, cursor,
// scroll bars, repaint and modified mark; typing and overwriting, the ruled-line protected forms that
// keep a box-drawing character in its column, and box paste.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/ui/paint/dc.h"
#include "zuka/document/undo_records.h"
#include "zuka/settings/app_options.h"
#include "zuka/settings/type_prop.h"
#include "zuka/text/sjis.h"
#include "zuka/view/cursor/cursor_row.h"
#include "zuka/view/edit/edit_text.h"
#include "zuka/view/layout/layout.h"
#include "zuka/view/pane/view_internal.h"
#include "zuka/view/view.h"
#include "zuka/view/view_services.h"

namespace {

using view_internal::EditOptions;

// The replaced text goes to the current yank register in vi command mode, except for the vi
// replace commands, whose replaced text is no yank: that register, or null.
std::string* ReplacedTextRegister() {
    if (!(ZukaApp().state & kAppStateViCommand)) return nullptr;
    const char pending = ViewServices().GetPendingViCommand();
    if (pending == 'R' || pending == 'r') return nullptr;
    return ViewServices().GetCurrentYankRegister();
}

void YankReplaced(std::string* reg, const std::string& old) {
    if (!reg) return;
    if (ZukaApp().state & kAppStateYankAppend)
        *reg += old;
    else
        *reg = old;
}

// Whether [start, end) holds the whole text of the lines (an end past the last line is the text's end).
bool IsWholeText(const CLineList& lines, const TextPos& start, const TextPos& end) {
    if (lines.GetLineCount() == 0 || start.line != 0 || start.offset != 0) return false;
    const TextPos textEnd = lines.TextEnd();
    return end.line > textEnd.line || (end.line == textEnd.line && end.offset >= textEnd.offset);
}

// The text splits into lines at CR LF, CR and LF; a line end at the very end closes the last line.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t from = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.push_back(text.substr(from, i - from));
            i += (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
            from = i;
        } else {
            ++i;
        }
    }
    if (from < text.size() || lines.empty()) lines.push_back(text.substr(from));
    return lines;
}

// ReplaceText of the source's joined text, the source's lines taken over rather than copied when
// they split as that text would. Room for the records and the removed text is made before anything
// changes, so that memory refused leaves the text as it was. The whole text is exchanged for the
// source's lines, records and all, and handed back as lines in *removedLines; neither side is copied.
bool ReplaceWithLines(CLineList& lines, const TextPos& start, const TextPos& end, CLineList& source, TextPos* after,
                      std::string* removed, std::unique_ptr<CLineList>* removedLines) {
    if (IsWholeText(lines, start, end) && lines.CanTakeAllLinesOf(source)) {
        auto held = std::make_unique<CLineList>();
        lines.ExchangeAllLines(source);
        held->TakeLinesFrom(source);
        *after = lines.TextEnd();
        *removedLines = std::move(held);
        return true;
    }
    // The deletion removes at least the line breaks between the start's line and the end's, less one
    // for a start past its line end (which moves to the next line); only the rest need room.
    const int count = lines.GetLineCount();
    const int removedBreaks = std::max(0, std::min(end.line, count - 1) - std::max(start.line, 0) - 1);
    lines.ReserveLines(static_cast<std::size_t>(count - removedBreaks) + static_cast<std::size_t>(source.GetLineCount()));
    if (!lines.DeleteText(start, end, removed)) return false;
    TextPos at = start;
    if (!lines.InsertLines(&at, source)) {
        std::string joined;
        source.GetText(TextPos{0, 0}, TextPos{source.GetLineCount(), 0}, &joined, true);
        source.Reset();
        if (!lines.InsertText(&at, joined)) {
            lines.InsertText(&at, *removed);
            return false;
        }
    }
    *after = at;
    return true;
}

}  // namespace

// ---- The text edits ----------------------------------------------------------------------------------

bool CZukaView::ReplaceRangeWithUndo(CLineList* lines, CUndoManager* undo, const char* text, int length,
                                     const TextPos& start, const TextPos& end, TextPos* newEnd) {
    return ReplaceRangeWith(lines, undo, start, end, newEnd,
                            [&](CLineList* target, TextPos* after, std::string* old, std::unique_ptr<CLineList>*) {
                                return target->ReplaceText(start, end, after,
                                                           std::string_view(text, static_cast<std::size_t>(length)), old);
                            });
}

bool CZukaView::ReplaceRangeWith(CLineList* lines, CUndoManager* undo, const TextPos& start, const TextPos& end,
                                 TextPos* newEnd, const LinesEdit& edit) {
    // Right outside layout mode; in it the caller places the cursor on the rows the edit leaves.
    m_cursor = UnwrappedDisplayPos(start);
    TextPos after;
    std::string old;
    std::unique_ptr<CLineList> oldLines;
    if (!edit(lines, &after, &old, &oldLines)) return false;
    if (newEnd) *newEnd = after;
    std::string* reg = ReplacedTextRegister();
    if (oldLines) {
        // The whole text, which the undo record keeps as the lines it was; joined only for a yank.
        if (reg) {
            oldLines->GetText(TextPos{0, 0}, TextPos{oldLines->GetLineCount(), 0}, &old, false);
            YankReplaced(reg, old);
        }
        const TextPos oldEnd = oldLines->TextEnd();
        undo->AddUndo(std::make_unique<CUndoReplaceAll>(0, oldEnd, after, std::move(oldLines)));
        return true;
    }
    YankReplaced(reg, old);
    // The old end as the text lay: the caller's end may have pointed past a line or the text.
    undo->AddUndo(std::make_unique<CUndoReplace>(0, start, EndOfText(start, old), after, std::move(old)));
    return true;
}

bool CZukaView::InsertLogicalAt(CLineList* lines, CUndoManager* undo, const TextPos& pos, const char* text,
                                int length, TextPos* end) {
    TextPos at = pos;
    if (!lines->InsertText(&at, std::string_view(text, static_cast<std::size_t>(length)))) return false;
    if (end) *end = at;
    undo->AddUndo(std::make_unique<CUndoInsert>(0, pos, at));
    return true;
}

bool CZukaView::InsertLogicalAtCursor(CLineList* lines, CUndoManager* undo, const char* text, int length) {
    // Called outside layout mode only, where the cursor's row is its logical line.
    const TextPos start = UnwrappedLogicalPos(m_cursor);
    TextPos at = start;
    // What the view keeps of the line it inserts into goes on serving the text before the insertion.
    CZukaDoc* doc = GetDocument();
    const bool ours = doc && lines == &doc->m_lines && start.line >= 0 && start.line < lines->GetLineCount();
    const char* oldText = ours ? lines->GetLineNode(start.line)->Data() : nullptr;
    const int lineText = ours ? static_cast<int>(lines->GetLineNode(start.line)->TextWithoutNewline().size()) : 0;
    const std::uint32_t generation = doc ? doc->m_generation : 0;
    if (!lines->InsertText(&at, std::string_view(text, static_cast<std::size_t>(length)))) return false;
    if (ours) KeepLineWalks(start.line, std::min(start.offset, lineText), oldText, generation);
    m_cursor = UnwrappedDisplayPos(at);
    m_cursorColumn = OffsetToColumn(m_cursor.line, m_cursor.offset);
    UpdateDesiredColumn();
    undo->AddUndo(std::make_unique<CUndoInsert>(0, start, at));
    return true;
}

// ---- Replacement -------------------------------------------------------------------------------------

void CZukaView::ReplaceLogicalText(const char* text, int length, const TextPos& start, const TextPos& end,
                                   int redraw, int cursorMode, int noModify) {
    ReplaceLogicalWith(start, end, redraw, cursorMode, noModify,
                       [&](CLineList* lines, TextPos* after, std::string* old, std::unique_ptr<CLineList>*) {
                           return lines->ReplaceText(start, end, after,
                                                     std::string_view(text, static_cast<std::size_t>(length)), old);
                       });
}

bool CZukaView::ReplaceTextWithLines(CLineList& source, const DisplayPos& start, const DisplayPos& end, int redraw,
                                     int cursorMode, int noModify) {
    const TextPos logicalStart = DisplayToLogical(start), logicalEnd = DisplayToLogical(end);
    return ReplaceLogicalWith(logicalStart, logicalEnd, redraw, cursorMode, noModify,
                              [&](CLineList* lines, TextPos* after, std::string* old,
                                  std::unique_ptr<CLineList>* oldLines) {
                                  return ReplaceWithLines(*lines, logicalStart, logicalEnd, source, after, old,
                                                          oldLines);
                              });
}

bool CZukaView::ReplaceLogicalWith(const TextPos& start, const TextPos& end, int redraw, int cursorMode, int noModify,
                                   const LinesEdit& edit) {
    CZukaDoc* doc = GetDocument();
    if (!doc) return false;
    ClearSelection();
    InvalidateCursor();
    const bool layoutMode = IsLayoutMode() && GetLayout();
    CLineList& lines = doc->m_lines;
    const int linesBefore = lines.GetLineCount();
    const std::uint32_t generation = doc->m_generation;
    // The row that holds the start, read from the table before the edit moves the lines under it.
    const DisplayPos startShown = layoutMode ? LogicalToLayoutPos(start) : UnwrappedDisplayPos(start);
    const int startRow = startShown.line;
    TextPos newEnd;
    const DisplayPos savedCursor = m_cursor;
    const char* oldText = start.line >= 0 && start.line < linesBefore ? lines.GetLineNode(start.line)->Data() : nullptr;
    if (!ReplaceRangeWith(&lines, &doc->m_undo, start, end, &newEnd, edit)) {
        m_cursor = savedCursor;
        return false;
    }
    if (oldText) KeepLineWalks(start.line, start.offset, oldText, generation);
    const int lineDelta = lines.GetLineCount() - linesBefore;
    int rowsBefore = 0, rowsAfter = 0;
    int written = startRow;
    if (layoutMode) {
        m_logicalLineCount = lines.GetLineCount();
        m_cursor = startShown;
        const LayoutEdit edit{start};
        UpdateLayout(startRow, newEnd, newEnd, lineDelta, rowsBefore, rowsAfter, generation, &edit, &written);
        if (cursorMode == 1) m_cursor = LogicalToLayoutPos(start);
    } else {
        // The counts the line list reached: a CR CR LF in the text is one line end there.
        rowsBefore = newEnd.line - start.line + 1 - lineDelta;
        rowsAfter = newEnd.line - start.line + 1;
        m_logicalLineCount = lines.GetLineCount();
        if (cursorMode == 0) m_cursor = UnwrappedDisplayPos(newEnd);
    }
    if (cursorMode == 2) {
        // At the end of the line before the one that holds the new text's end.
        const DisplayPos endDisplay = LogicalToDisplay(newEnd);
        m_cursor.line = std::max(endDisplay.line - 1, 0);
        m_cursor.offset = GetDisplayLineLengthNoEol(m_cursor.line);
    }
    m_layoutGeneration = doc->m_generation;
    m_cursorColumn = OffsetToColumn(m_cursor.line, m_cursor.offset);
    UpdateDesiredColumn();
    AddDisplayRows(rowsAfter - rowsBefore);
    if (redraw) {
        UpdateCaret(false);
        const int from = layoutMode ? FirstRowToRecolour(std::min(startRow, written)) : startRow;
        RefreshAfterEdit(from, rowsAfter - rowsBefore, std::max(written + rowsAfter, startRow + 1) - from);
    }
    if (!noModify) SetModified(true);
    return true;
}

void CZukaView::ReplaceText(const char* text, int length, const DisplayPos& start, const DisplayPos& end, int redraw,
                            int cursorMode, int noModify) {
    ReplaceLogicalText(text, length, DisplayToLogical(start), DisplayToLogical(end), redraw, cursorMode, noModify);
}

// ---- Insertion ---------------------------------------------------------------------------------------

void CZukaView::InsertAtCursor(const char* text, int length, int redraw, int cursorMode) {
    CZukaDoc* doc = GetDocument();
    if (!doc) return;
    if (HasSelection() && m_bBoxSelection) {
        ViewServices().ShowMessage("\x82\x61\x82\x6e\x82\x77\x91\x49\x91\xf0\x92\x86\x82\xcc\x95\xb6\x8e\x9a"
                                   "\x93\xfc\x97\xcd\x8b\x40\x94\x5c\x82\xcd\x8e\xc0\x91\x95\x82\xb3\x82\xea"
                                   "\x82\xc4\x82\xa2\x82\xdc\x82\xb9\x82\xf1\x81\x42",  // ＢＯＸ選択中の文字入力機能は実装されていません。
                                   MB_OK);
        ::InvalidateRect(m_hWnd, nullptr, FALSE);
        return;
    }
    InvalidateCursor();
    if (HasSelection()) {
        ReplaceText(text, length, DisplayPos{m_selStartLine, m_selStartOffset},
                    DisplayPos{m_selEndLine, m_selEndOffset}, redraw, cursorMode, 0);
        return;
    }
    CLineList& lines = doc->m_lines;
    const int linesBefore = lines.GetLineCount();
    const std::uint32_t generation = doc->m_generation;
    const DisplayPos oldCursor = m_cursor;
    const int oldColumn = m_cursorColumn;

    if (!IsLayoutMode() || !GetLayout()) {
        if (!InsertLogicalAtCursor(&lines, &doc->m_undo, text, length)) return;
        if (lines.GetLineCount() != linesBefore) {
            m_logicalLineCount = m_displayLineCount = lines.GetLineCount();
            UpdateScrollBars();
        }
        const int n = m_cursor.line - oldCursor.line;
        if (cursorMode == 1) {
            m_cursor = oldCursor;
            m_cursorColumn = oldColumn;
            UpdateDesiredColumn();
        } else if (cursorMode == 2) {
            PutCursorAtEndOfRowBefore();
        }
        if (redraw == 1) {
            UpdateCaret(false);
            RefreshAfterEdit(oldCursor.line, n, n + 1);
        }
        m_layoutGeneration = doc->m_generation;
        SetModified(true);
        return;
    }

    const TextPos logical = LayoutToLogicalPos(m_cursor);
    // An insertion at a row's start can pull text up into the row before it.
    const int firstRow = (m_cursor.offset == 0 && m_cursor.line > 0) ? m_cursor.line - 1 : m_cursor.line;
    // Where the text goes (the line list puts a place inside a line end before it), and whether that
    // is the end of the line's text, where received text is added.
    LayoutEdit edit{logical};
    if (logical.line >= 0 && logical.line < linesBefore) {
        const auto lineText = static_cast<int>(lines.GetLineNode(logical.line)->TextWithoutNewline().size());
        edit.at.offset = std::min(edit.at.offset, lineText);
        edit.appended = edit.at.offset == lineText;
    }
    TextPos end;
    if (!InsertLogicalAt(&lines, &doc->m_undo, logical, text, length, &end)) return;
    const int lineDelta = lines.GetLineCount() - linesBefore;
    m_logicalLineCount += lineDelta;
    int rowsReplaced = 0, rowsWritten = 0, written = firstRow;
    UpdateLayout(firstRow, end, end, lineDelta, rowsReplaced, rowsWritten, generation, &edit, &written);
    m_cursorColumn = OffsetToColumn(m_cursor.line, m_cursor.offset);
    UpdateDesiredColumn();
    const int rowDelta = rowsWritten - rowsReplaced;
    AddDisplayRows(rowDelta);
    if (cursorMode == 1) {
        // The old place as the new rows hold it: the row before may have taken some of its text.
        m_cursor = LogicalToLayoutPos(logical);
        m_cursorColumn = OffsetToColumn(m_cursor.line, m_cursor.offset);
        UpdateDesiredColumn();
    } else if (cursorMode == 2) {
        PutCursorAtEndOfRowBefore();
    }
    if (redraw == 1) {
        UpdateCaret(false);
        const int from = FirstRowToRecolour(std::min(firstRow, written));
        RefreshAfterEdit(from, rowDelta, std::max(written + rowsWritten, firstRow + 1) - from);
    }
    SetModified(true);
}

// ---- Typing and overwriting --------------------------------------------------------------------------

void CZukaView::TypeText(const char* text, int length) {
    if (length <= 0) return;
    if (HasSelection() && m_bBoxSelection) ClearSelection();
    if ((ZukaApp().state & kAppStateOverwrite) && !HasSelection() && text[0] != '\t') {
        OverwriteText(text, length);
        return;
    }
    if (HasSelection()) {
        ReplaceKeepingRules(text, length, DisplayPos{m_selStartLine, m_selStartOffset},
                            DisplayPos{m_selEndLine, m_selEndOffset}, 1, 0, 0);
        return;
    }
    InsertKeepingRules(text, length, 1, 0);
}

void CZukaView::OverwriteText(const char* text, int length) {
    if (length <= 0) return;
    std::string replacement(text, static_cast<std::size_t>(length));
    // The part after the text's last line end is what covers characters of a row.
    int breaks = CountTextLines(replacement.c_str()) - 1;
    const char* measured = text;
    int measuredLength = length;
    for (int i = length - 1; i >= 0; --i) {
        if (text[i] == '\r' || text[i] == '\n') {
            measured = text + i + 1;
            measuredLength = length - i - 1;
            break;
        }
    }
    DisplayPos end = breaks ? DisplayPos{m_cursor.line + breaks, 0} : m_cursor;
    bool padded = false;
    const bool byChars = (EditOptions() & kEditOptionOverwriteByChars) != 0;
    const int last = std::max(m_displayLineCount - 1, 0);
    int line = end.line;
    int offset = end.offset;
    for (;;) {
        if (line > last) {
            end = DisplayPos{last, GetDisplayLineLengthNoEol(last)};
            break;
        }
        const CursorRow row = RowOf(*this, line);
        const int rowEnd = row.textLength;
        offset = std::min(offset, rowEnd);
        if (byChars) {
            int i = 0, at = offset;
            while (i < measuredLength && at < rowEnd) {
                i += g_sjisCharSize[static_cast<unsigned char>(measured[i])];
                at += g_sjisCharSize[static_cast<unsigned char>(row.text[at])];
            }
            at = std::min(at, rowEnd);
            if (i >= measuredLength || row.EndsLine()) {
                end = DisplayPos{line, at};
                break;
            }
            measured += i;
            measuredLength -= i;
        } else {
            if (offset + measuredLength <= rowEnd) {
                int at = offset + measuredLength;
                // Half a double-byte character is never left: it goes whole and a blank fills its column.
                if (at < rowEnd && GetByteKind(row.text, at) == kByteTrail) {
                    ++at;
                    replacement += ' ';
                    padded = true;
                }
                end = DisplayPos{line, at};
                break;
            }
            if (row.EndsLine()) {
                end = DisplayPos{line, rowEnd};
                break;
            }
            // A wrapped row takes what covers it, in whole characters; a character that reaches over
            // the wrap point covers the first byte of the next row.
            const int cover = rowEnd - offset;
            int taken = 0;
            while (taken < cover) taken += g_sjisCharSize[static_cast<unsigned char>(measured[taken])];
            taken = std::min(taken, measuredLength);
            measured += taken;
            measuredLength -= taken;
            if (measuredLength <= 0) {
                end = DisplayPos{line, rowEnd};
                break;
            }
            offset = taken - cover;
            ++line;
            continue;
        }
        ++line;
        offset = 0;
    }
    ReplaceText(replacement.data(), static_cast<int>(replacement.size()), m_cursor, end, 1, 0, 0);
    if (padded) MoveLeft(1);
}

// ---- Ruled-line protection ---------------------------------------------------------------------------

bool CZukaView::FindNextRuleChar(const DisplayPos& pos, DisplayPos& found, bool& other, const DisplayPos* start) const {
    other = false;
    int length;
    const char* text = GetDisplayLineTextLen(pos.line, length);
    if (!text || pos.offset < 0 || pos.offset >= length) return false;
    const int from = start && start->line == pos.line ? std::clamp(start->offset, 0, pos.offset) : pos.offset;
    const int at = FindNextRuleCharInText(text, length, pos.offset, from, &other);
    if (!(EditOptions() & kEditOptionProtectOnlyOther)) other = true;
    if (at < 0 || at == pos.offset) return false;
    found = DisplayPos{pos.line, at};
    return true;
}

bool CZukaView::FindPrevRuleChar(const DisplayPos& pos, DisplayPos& found) const {
    int length;
    const char* text = GetDisplayLineTextLen(pos.line, length);
    if (!text) return false;
    const int at = FindPrevRuleCharInText(text, std::clamp(pos.offset, 0, length));
    if (at < 0) return false;
    found = DisplayPos{pos.line, at};
    return true;
}

void CZukaView::InsertKeepingRules(const char* text, int length, int redraw, int cursorMode) {
    DisplayPos rule;
    bool other;
    if (!(ZukaApp().state & kAppStateRuledProtect) || HasSelection() ||
        std::memchr(text, '\n', static_cast<std::size_t>(length)) || !FindNextRuleChar(m_cursor, rule, other)) {
        InsertAtCursor(text, length, redraw, cursorMode);
        return;
    }
    const int ruleColumn = OffsetToColumn(rule.line, rule.offset);
    const char* row = GetDisplayLineText(m_cursor.line);
    std::string s(text, static_cast<std::size_t>(length));
    s.append(row + m_cursor.offset, row + rule.offset);
    FitToColumn(s, length, m_cursorColumn, ruleColumn, GetColumnRules());
    TextPos logical = DisplayToLogical(m_cursor);
    ReplaceText(s.data(), static_cast<int>(s.size()), m_cursor, rule, redraw, 1, 0);
    // After the typed text, wherever the rows now break.
    logical.offset += length;
    m_cursor = LogicalToDisplay(logical);
    m_cursorColumn = OffsetToColumn(m_cursor.line, m_cursor.offset);
    UpdateDesiredColumn();
    UpdateCaret(false);
    EnsureCursorVisible(false);
}

void CZukaView::ReplaceKeepingRules(const char* text, int length, const DisplayPos& start, const DisplayPos& end,
                                    int redraw, int cursorMode, int noModify) {
    DisplayPos rule;
    bool other;
    if (!(ZukaApp().state & kAppStateRuledProtect) || start.line != end.line ||
        std::memchr(text, '\n', static_cast<std::size_t>(length)) || !FindNextRuleChar(end, rule, other)) {
        ReplaceText(text, length, start, end, redraw, cursorMode, noModify);
        return;
    }
    const char* row = GetDisplayLineText(end.line);
    std::string s(text, static_cast<std::size_t>(length));
    s.append(row + end.offset, row + rule.offset);
    m_cursor.offset = start.offset;
    m_cursorColumn = OffsetToColumn(start.line, start.offset);
    FitToColumn(s, length, m_cursorColumn, OffsetToColumn(rule.line, rule.offset), GetColumnRules());
    TextPos logical = DisplayToLogical(start);
    ReplaceText(s.data(), static_cast<int>(s.size()), start, rule, 1, 0, 0);
    if (cursorMode == 0) logical.offset += length;
    m_cursor = LogicalToDisplay(logical);
    m_cursorColumn = OffsetToColumn(m_cursor.line, m_cursor.offset);
    UpdateDesiredColumn();
    UpdateCaret(false);
    EnsureCursorVisible(false);
}

// ---- Box paste ---------------------------------------------------------------------------------------

void CZukaView::InsertBoxText(const char* text, int length) {
    CZukaDoc* doc = GetDocument();
    if (!doc || length <= 0) return;
    CLineList& lines = doc->m_lines;
    CUndoManager& undo = doc->m_undo;
    const bool layoutMode = IsLayoutMode() && GetLayout() && GetLayout()->GetCount() > 0;
    undo.BeginUndoGroup(0);
    int targetRow = m_cursor.line;
    int targetColumn = m_cursorColumn;
    if (HasSelection() && m_bBoxSelection) {
        int bottom, right;
        GetBoxBounds(targetRow, bottom, targetColumn, right);
        DeleteSelection(0, 1);
    }
    // Read after the box went: its deletion brought the layout up to date itself.
    const std::uint32_t generation = doc->m_generation;
    const int linesBefore = lines.GetLineCount();
    const std::vector<std::string_view> pieces = SplitLines(std::string_view(text, static_cast<std::size_t>(length)));

    // Every insertion point first, from the rows as they stand; then the insertions from the bottom
    // up, so that none moves a point still to come (rows of one logical line share its offsets).
    struct Point {
        TextPos at;
        std::string text;
    };
    std::vector<Point> points;
    const int lastRow = std::max(m_displayLineCount - 1, 0);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const int row = targetRow + static_cast<int>(i);
        if (row > lastRow) {
            std::string rest;
            for (std::size_t j = i; j < pieces.size(); ++j) {
                rest.append(pieces[j]);
                if (j + 1 < pieces.size()) rest += '\n';
            }
            std::string block;
            IndentTextLines(rest.c_str(), targetColumn, block);
            const int lastLine = lines.GetLineCount() - 1;
            points.push_back({TextPos{lastLine, static_cast<int>(lines.GetLineText(lastLine).size())}, block});
            break;
        }
        int column = targetColumn;
        const int offset = ColumnToOffset(row, column);
        Point point;
        point.text.assign(static_cast<std::size_t>(std::max(targetColumn - column, 0)), ' ');
        point.text.append(pieces[i]);
        if (point.text.empty()) continue;
        point.at = DisplayToLogical(DisplayPos{row, offset});
        points.push_back(std::move(point));
    }
    TextPos changedEnd = DisplayToLogical(DisplayPos{targetRow, 0});
    bool first = true;
    for (auto it = points.rbegin(); it != points.rend(); ++it) {
        TextPos end;
        if (!InsertLogicalAt(&lines, &undo, it->at, it->text.data(), static_cast<int>(it->text.size()), &end))
            continue;
        if (first) changedEnd = end;
        first = false;
    }
    undo.EndUndoGroup();

    const int lineDelta = lines.GetLineCount() - linesBefore;
    m_logicalLineCount = lines.GetLineCount();
    if (layoutMode) {
        int rowsReplaced = 0, rowsWritten = 0;
        const TextPos cursorLogical = LayoutToLogicalPos(DisplayPos{targetRow, 0});
        UpdateLayout(targetRow, changedEnd, cursorLogical, lineDelta, rowsReplaced, rowsWritten, generation);
        m_displayLineCount = std::max(m_displayLineCount + rowsWritten - rowsReplaced, 1);
    } else {
        m_displayLineCount = m_logicalLineCount;
    }
    if (lineDelta != 0 || layoutMode) UpdateScrollBars();
    m_cursor.line = std::min(targetRow, std::max(m_displayLineCount - 1, 0));
    int column = targetColumn;
    m_cursor.offset = ColumnToOffset(m_cursor.line, column);
    m_cursorColumn = column;
    m_layoutGeneration = doc->m_generation;
    UpdateDesiredColumn();
    UpdateCaret(false);
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    SetModified(true);
}

void CZukaView::AddDisplayRows(int delta) {
    if (delta == 0) return;
    m_displayLineCount = std::max(m_displayLineCount + delta, 1);
    UpdateScrollBars();
}

void CZukaView::PutCursorAtEndOfRowBefore() {
    if (m_cursor.line <= 0) return;
    --m_cursor.line;
    m_cursor.offset = GetDisplayLineLengthNoEol(m_cursor.line);
    m_cursorColumn = OffsetToColumn(m_cursor.line, m_cursor.offset);
    UpdateDesiredColumn();
}
