// The view's side of the line layout: the wrap column, the full build of a document into its
// window's table, and the update after an edit.
#include <algorithm>

#include "platform/ui/window/winapp.h"
#include "zuka/settings/type_prop.h"
#include "zuka/view/child_frame.h"
#include "zuka/view/layout/layout.h"
#include "zuka/view/view.h"

int CZukaView::LayoutWrapWidth() const {
    int wrap = m_clientWidth / std::max(m_charWidth, 1) - 8;
    if (m_pTypeProp && (m_pTypeProp->option & kTypeOptLineNumbers) && !IsOutputView()) wrap -= 6;
    return std::max(wrap, 10);
}

int CZukaView::GetWrapColumn() const {
    if (!m_pTypeProp) return 80;
    if (m_pTypeProp->option & kTypeOptWrapAtWindow) return m_wrapWidth;
    return std::max<int>(m_pTypeProp->lineLength, 1);
}

void BuildLayout(CZukaDoc& doc, CLayoutList& layout, int wrapColumn) {
    if (layout.m_generation == doc.m_generation) return;
    CWaitCursor wait;
    layout.m_pLineList = &doc.m_lines;
    BuildLayoutRows(doc.m_lines, doc.GetTypeProp(), wrapColumn, layout);
    for (CViewObserver* observer : doc.GetViews()) {
        auto* view = dynamic_cast<CZukaView*>(observer);
        if (!view || view->GetLayout() != &layout) continue;
        view->m_layoutWrapColumn = wrapColumn;
        view->m_layoutTabWidth = doc.GetTypeProp() ? doc.GetTypeProp()->tabStop : 0;
    }
    layout.m_generation = doc.m_generation;
}

void CZukaView::RecalcLayout(CZukaDoc* doc) {
    if (!doc) doc = GetDocument();
    CLayoutList* layout = GetLayout();
    if (!doc || !layout) return;
    m_charWidth = 0;
    RecalcMetrics();
    m_wrapWidth = LayoutWrapWidth();
    BuildLayout(*doc, *layout, GetWrapColumn());
}

void CZukaView::UpdateLayout(int firstRow, const TextPos& changedEnd, const TextPos& cursorLogical, int lineDelta,
                             int& rowsReplaced, int& rowsWritten, std::int64_t generationBefore,
                             const LayoutEdit* edit, int* firstWritten) {
    rowsReplaced = rowsWritten = 0;
    CZukaDoc* doc = GetDocument();
    CLayoutList* layout = GetLayout();
    if (!doc || !layout) return;
    // A table that a resize or a bulk change had already left behind is rebuilt by the next paint; an
    // edit must not stamp it current with rows that no longer fit their lines.
    const std::uint32_t before =
        generationBefore >= 0 ? static_cast<std::uint32_t>(generationBefore) : doc->m_generation - 1;
    const bool wasCurrent = layout->m_generation == before;
    int written = 0;
    layout->UpdateRows(doc->m_lines, m_pTypeProp, GetWrapColumn(), firstRow, changedEnd.line, cursorLogical,
                       lineDelta, rowsReplaced, rowsWritten, &m_cursor, edit, &written);
    if (firstWritten) *firstWritten = written;
    if (wasCurrent) {
        // The rows written and their neighbours: the rest stood before and only moved.
        layout->CheckInvariants(doc->m_lines, written, written + rowsWritten);
        layout->m_generation = doc->m_generation;
        m_layoutGeneration = doc->m_generation;
    }
}

int CZukaView::FirstRowToRecolour(int row) const {
    const CLayoutList* layout = GetLayout();
    if (!layout) return row;
    while (row > m_topLine && layout->GetEntry(row).startOffset > 0 && layout->GetEntry(row).lexState == kLexNotComputed)
        --row;
    return row;
}

CEditorView* CZukaView::GetMainPane() {
    CChildSplitterWnd* splitter = GetSplitter();
    CZukaView* main = splitter ? splitter->GetMainPane() : nullptr;
    return main ? main : this;
}

const void* CZukaView::GetWindowKey() const {
    const CChildFrame* frame = GetChildFrame();
    return frame ? static_cast<const void*>(frame) : this;
}

void CZukaView::RelayoutNow() {
    CZukaDoc* doc = GetDocument();
    CLayoutList* layout = GetLayout();
    if (!doc || !layout || !IsLayoutMode() || layout->m_pLineList != &doc->m_lines) return;
    // The table is built anew whatever generation it was stamped with: the other window's edit
    // moved the lines under it.
    layout->m_generation = 0xFFFFFFFF;
    const TextPos logical = LayoutToLogicalPos(m_cursor);
    RecalcLayout(doc);
    m_displayLineCount = std::max(layout->GetCount(), 1);
    m_cursor = LogicalToLayoutPos(logical);
    m_cursorColumn = OffsetToColumn(m_cursor.line, m_cursor.offset);
    m_layoutGeneration = doc->m_generation;
    UpdateScrollBars();
    ClampTopLine();
}
