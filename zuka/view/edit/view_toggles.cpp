// The editing keys that are commands of their own and the view's toggles: word selection, duplicating
// a line, wrap points into line ends, the page break, ruled-line protection, the repeat count, half
// pages, the input method and the font size; the layout, line-number and scroll-bar toggles and the
// view's part of a document update.
#include <algorithm>
#include <string>

#include "platform/ui/input/ime.h"
#include "zuka/document/doc.h"
#include "zuka/settings/app_options.h"
#include "zuka/settings/option_bits.h"
#include "zuka/settings/type_prop.h"
#include "zuka/view/child_frame.h"
#include "zuka/view/layout/layout.h"
#include "zuka/view/view.h"
#include "zuka/view/view_services.h"

namespace {

// The size at which the smaller-font command is greyed. Both limits are compared strictly, so at
// 199 points a bigger font is still offered and at 200 it is not.
constexpr int kFontPointsMin = 2;
constexpr int kFontPointsMax = 200;

}  // namespace

// The copy goes in at the start of the line, so it stands above the original. In layout mode the
// cursor row is taken to its logical line and back to a row, because offset 0 of a wrapped row
// would split the line.
void CZukaView::DuplicateLine() {
    CZukaDoc* doc = GetDocument();
    if (!doc || !CanEdit() || HasSelection()) return;
    int logical = m_cursor.line;
    if (IsLayoutMode() && GetLayout()) {
        logical = LayoutToLogicalLine(m_cursor.line);
        m_cursor.line = LogicalToLayoutLine(logical);
    }
    const CLineRecord* node = doc->m_lines.GetLineNode(logical);
    if (!node) return;
    // An own copy of the text, since the insertion below changes the line list the node belongs
    // to.
    std::string text(node->Text());
    // A last line without a line end: the copy gets one, so that the two stay two lines.
    if (node->NewlineLength() == 0) text += '\n';
    m_cursor.offset = 0;
    m_cursorColumn = 0;
    InsertAtCursor(text.data(), static_cast<int>(text.size()), 1, 0);
}

// The same conditions that DuplicateLine and InsertPageBreak test again for themselves.
void CZukaView::OnUpdateNoSelectionEdit(CCmdUI* cmdUI) {
    cmdUI->Enable(CanEdit() && !HasSelection() ? TRUE : FALSE);
}

// Each wrap point inside the selection becomes a real line end, and the whole change is one undo
// group.
void CZukaView::LayoutBreaksToLineEnds() {
    CZukaDoc* doc = GetDocument();
    if (!doc || !CanEdit() || !IsLayoutMode() || !GetLayout() || !HasSelection() || m_bBoxSelection) return;
    DisplayPos start{m_selStartLine, m_selStartOffset}, end{m_selEndLine, m_selEndOffset};
    // A selection made upwards has its ends reversed, and the loop below needs the upper one in
    // start.
    if (end < start) std::swap(start, end);
    m_state &= ~(kViewSelection | kViewCursorAtStart);
    InvalidateSelection();
    int last = end.line;
    // A selection that ends at offset 0 holds no text of that row: from row 3 to the start of row
    // 6, the last row handled is 5.
    if (end.offset == 0 && last > start.line) --last;
    last = std::min(last, m_displayLineCount - 1);
    doc->m_undo.BeginUndoGroup(0);
    // From the bottom up, because an inserted line end can renumber the rows below it but leaves
    // those above where the loop expects them.
    for (int row = last; row >= start.line; --row) {
        // Only a row that continues the logical line of the row before it has a wrap point at its
        // start; row 0 has no row before it.
        if (row == 0 || LayoutToLogicalLine(row - 1) != LayoutToLogicalLine(row)) continue;
        std::string text = "\n";
        // The indent of a continuation row is only displayed, so it is written out as blanks to
        // keep the text in its column.
        text.append(static_cast<std::size_t>(GetDisplayLineIndent(row)), ' ');
        m_cursor = DisplayPos{row, 0};
        m_cursorColumn = OffsetToColumn(row, 0);
        InsertAtCursor(text.data(), static_cast<int>(text.size()), 0, 0);
    }
    doc->m_undo.EndUndoGroup();
    UpdateScrollBars();
    UpdateCaret(false);
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void CZukaView::OnUpdateBreaksToLineEnds(CCmdUI* cmdUI) {
    cmdUI->Enable(CanEdit() && IsLayoutMode() && HasSelection() && !m_bBoxSelection ? TRUE : FALSE);
}

// In the middle of a line the form feed brings its own line end: "abcd" split after "ab" leaves
// the form feed behind "ab" and "cd" on a new line. At the line's end none is added.
void CZukaView::InsertPageBreak() {
    if (!CanEdit() || HasSelection()) return;
    const bool atEnd = m_cursor.offset >= GetDisplayLineLengthNoEol(m_cursor.line);
    if (atEnd)
        InsertAtCursor("\x0c", 1, 1, 0);
    else
        InsertAtCursor("\x0c\n", 2, 1, 0);
}

void CZukaView::OnToggleRuledProtect() { ZukaApp().state ^= kAppStateRuledProtect; }

void CZukaView::OnUpdateRuledProtect(CCmdUI* cmdUI) {
    cmdUI->SetCheck((ZukaApp().state & kAppStateRuledProtect) ? 1 : 0);
}

// Switching the entry on drops the old count; switching it off keeps the typed one for OnChar. So
// on, 1, 2, off and then 7 types twelve sevens.
void CZukaView::OnRepeatCount() {
    DWORD& state = ZukaApp().state;
    if (!(state & kAppStateCountEntry)) ViewServices().ResetRepeatCount();
    state ^= kAppStateCountEntry;
}

void CZukaView::OnHalfPageDown() {
    int n = m_linesPerPage / 2;
    if (m_topLine + n > m_displayLineCount - 1) n = m_displayLineCount - m_topLine - 1;
    if (n <= 0) return;
    ScrollForward(n);
    m_cursor.line = std::min(m_cursor.line + n, std::max(m_displayLineCount - 1, 0));
    int column = m_cursorColumn;
    // The cursor keeps its column, not its offset, as tabs and double-byte characters put the same
    // column at different offsets.
    m_cursor.offset = ColumnToOffset(m_cursor.line, column);
    m_cursorColumn = column;
    UpdateDesiredColumn();
    UpdateCaret(false);
}

void CZukaView::OnHalfPageUp() {
    const int n = std::min(m_linesPerPage / 2, m_topLine);
    if (n >= 1) {
        ScrollBack(n);
        m_cursor.line = std::max(m_cursor.line - n, 0);
    } else {
        // With the first line already at the top nothing scrolls, and the cursor alone goes to the
        // first line.
        m_cursor.line = 0;
    }
    int column = m_cursorColumn;
    m_cursor.offset = ColumnToOffset(m_cursor.line, column);
    m_cursorColumn = column;
    UpdateDesiredColumn();
    UpdateCaret(false);
}

void CZukaView::OnIme(UINT id) {
    const HIMC himc = m_hIMC ? m_hIMC : ImmGetContext(m_hWnd);
    if (!himc) return;
    const bool open = ImmGetOpenStatus(himc) != FALSE;
    if (id == kIdImeToggle) ImmSetOpenStatus(himc, open ? FALSE : TRUE);
    else if (id == kIdImeOn) ImmSetOpenStatus(himc, TRUE);
    else if (open) ImmSetOpenStatus(himc, FALSE);
}

void CZukaView::OnUpdateFontBigger(CCmdUI* cmdUI) {
    cmdUI->Enable(m_pTypeProp && m_pTypeProp->fontHeightPnt < kFontPointsMax ? TRUE : FALSE);
}

void CZukaView::OnUpdateFontSmaller(CCmdUI* cmdUI) {
    cmdUI->Enable(m_pTypeProp && m_pTypeProp->fontHeightPnt > kFontPointsMin ? TRUE : FALSE);
}

// ---- The mode toggles ----------------------------------------------------------------------------

void CZukaView::OnToggleLayoutMode() {
    CZukaDoc* doc = GetDocument();
    // The rows of a document still being read would be built from half its lines.
    if (!m_pTypeProp || (doc && doc->GetDelayState() != kDelayNone)) return;
    // Flipped before the two calls, so that the new value is what gets saved and reapplied.
    m_pTypeProp->option ^= kTypeOptLayout;
    m_pTypeProp->SaveToRegistry();
    ViewServices().ReapplyTypeSettings();
}

void CZukaView::OnUpdateLayoutMode(CCmdUI* cmdUI) {
    cmdUI->SetCheck(m_pTypeProp && (m_pTypeProp->option & kTypeOptLayout) ? 1 : 0);
}

void CZukaView::OnToggleLineNumbers() {
    if (!m_pTypeProp) return;
    m_pTypeProp->option ^= kTypeOptLineNumbers;
    // The number column takes its width from the text, so the line length is fitted again.
    ViewServices().FitLineLengthToWindow(this);
}

void CZukaView::OnUpdateLineNumbers(CCmdUI* cmdUI) {
    cmdUI->SetCheck(m_pTypeProp && (m_pTypeProp->option & kTypeOptLineNumbers) ? 1 : 0);
}

void CZukaView::OnToggleHScrollBar() {
    CAppOptions* options = ZukaApp().options;
    if (!options) return;
    options->appOptions ^= kAppOptionHScrollBar;
    CViewServices& services = ViewServices();
    services.SaveAppSettings();
    services.ApplyScrollBarOption();
}

void CZukaView::OnUpdateHScrollBar(CCmdUI* cmdUI) {
    const CAppOptions* options = ZukaApp().options;
    cmdUI->SetCheck(options && (options->appOptions & kAppOptionHScrollBar) ? 1 : 0);
}

// ---- The document's update -----------------------------------------------------------------------

void CZukaView::OnUpdate(CViewObserver* sender, LPARAM hint, void* hintObject) {
    if (CZukaDoc* doc = GetDocument()) {
        if (!m_pTypeProp) m_pTypeProp = doc->GetTypeProp();
        const int lines = doc->m_lines.GetLineCount();
        // Only a changed number of logical lines leads to new metrics and scroll bars here.
        if (lines != m_logicalLineCount) {
            m_logicalLineCount = lines;
            // Wrapped lines count once per row: 10 lines shown on 14 rows give 14. The calls below
            // rely on this count being current.
            m_displayLineCount = IsLayoutMode() && GetLayout() ? GetLayout()->GetCount() : lines;
            RecalcMetrics();
            UpdateScrollBars();
            UpdateVisibleLineCount();
            // After lines were removed, the old top line may lie beyond the new end.
            ClampTopLine();
        }
    }
    CView::OnUpdate(sender, hint, hintObject);
}
