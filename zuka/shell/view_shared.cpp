// The view's members that vi, search and the outline all call: a range selected, a mark set at the
// cursor, the undo group of one command, and undo and redo. vi's commands use them most; they lie here,
// below the three, so that each links without the others.
#include <algorithm>
#include <cstdint>

#include "platform/ui/paint/dc.h"
#include "zuka/document/doc.h"
#include "zuka/shell/app_core.h"
#include "zuka/shell/vi_state.h"
#include "zuka/view/view.h"

namespace {

// The undo manager of the document whose group OpenUndoGroup opened last.
CUndoManager* g_currentUndo = nullptr;

}  // namespace

// ---- Ranges and marks ----------------------------------------------------------------------------------

void CZukaView::SelectRange(const DisplayPos* a, const DisplayPos* b, bool cursorAtStart) {
    ClearSelection();
    if (!(*a < *b)) return;
    m_selStartLine = a->line;
    m_selStartOffset = a->offset;
    m_selStartColumn = OffsetToColumn(a->line, a->offset);
    m_selEndLine = b->line;
    m_selEndOffset = b->offset;
    m_selEndColumn = OffsetToColumn(b->line, b->offset);
    ZukaAppCore().m_state &= ~kAppStateBoxSelect;
    m_bBoxSelection = 0;
    m_cursor = cursorAtStart ? *a : *b;
    m_cursorColumn = OffsetToColumn(m_cursor.line, m_cursor.offset);
    UpdateDesiredColumn();
    m_state |= kViewSelection;
    m_state &= ~kViewCursorAtStart;
    EnsureCursorVisible(false);
    UpdateCaret(false);
    InvalidateLineRange(a->line, b->line);
    UpdateWindow(m_hWnd);
}

void CZukaView::SetMark(UINT index) {
    CZukaDoc* doc = GetDocument();
    if (!doc || index >= static_cast<UINT>(CLineList::kMarkCount)) return;
    TextPos logical = DisplayToLogical(m_cursor);
    doc->m_lines.SetMark(static_cast<int>(index), logical);
}

// ---- Undo grouping and undo --------------------------------------------------------------------------

void CZukaView::OpenUndoGroup() {
    CZukaDoc* doc = GetDocument();
    if (!doc) return;
    g_currentUndo = &doc->m_undo;
    doc->m_undo.BeginUndoGroup(0);
}

void CZukaView::CloseUndoGroup() {
    CZukaDoc* doc = GetDocument();
    if (doc && doc->m_undo.GetOpenGroup()) doc->m_undo.EndUndoGroup();
}

bool CZukaView::Undo() { return UndoStep(false); }
bool CZukaView::Redo() { return UndoStep(true); }

bool CZukaView::UndoStep(bool redo) {
    CZukaDoc* doc = GetDocument();
    if (!doc || !CanEdit()) return false;
    CloseUndoGroup();
    CUndoManager& undo = doc->m_undo;
    if (redo ? !undo.CanRedo() : !undo.CanUndo()) return false;
    ClearSelection();
    InvalidateCursor();
    TextPos caret, rangeStart, rangeEnd;
    std::uint32_t fullRedraw = 0, selfUpdating = 0, insertOrReplace = 0;
    const bool modified = redo ? undo.Redo(&doc->m_lines, &caret, &rangeStart, &rangeEnd, &fullRedraw, &selfUpdating,
                                           &insertOrReplace)
                               : undo.Undo(&doc->m_lines, &caret, &rangeStart, &rangeEnd, &fullRedraw, &selfUpdating);
    if (!selfUpdating) {
        m_logicalLineCount = doc->m_lines.GetLineCount();
        if (IsLayoutMode() && GetLayout()) {
            RelayoutNow();
            m_cursor = LogicalToLayoutPos(caret.line >= 0 ? caret : TextPos{0, 0});
        } else {
            m_displayLineCount = m_logicalLineCount;
            if (caret.line >= 0) m_cursor = UnwrappedDisplayPos(caret);
        }
        m_cursor.line = std::clamp(m_cursor.line, 0, std::max(m_displayLineCount, 1) - 1);
        m_cursor.offset = std::clamp(m_cursor.offset, 0, GetDisplayLineLengthNoEol(m_cursor.line));
        m_layoutGeneration = doc->m_generation;
        m_cursorColumn = OffsetToColumn(m_cursor.line, m_cursor.offset);
        UpdateDesiredColumn();
        // The state record's word (the application object's is a reference to it): undo is a call of
        // the view, which a program driving views may make without an application object.
        if (ZukaApp().state & kViStateCommandMode) {
            const int length = GetDisplayLineLengthNoEol(m_cursor.line);
            if (length > 0 && m_cursor.offset >= length) MoveLeft(1, true);
        }
        UpdateScrollBars();
        ClampTopLine();
        EnsureCursorVisible(false);
        UpdateCaret(false);
        InvalidateRect(m_hWnd, nullptr, FALSE);
    }
    SetModified(modified);
    return true;
}
