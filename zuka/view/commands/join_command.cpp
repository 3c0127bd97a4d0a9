// Command 33053: joining the cursor line with the next, or the lines of a selection. Its row is in
// the vi command table, since the join itself is vi's; this file stays out of programs without vi.
#include <algorithm>

#include "platform/ui/commands/cmdtarget.h"
#include "zuka/view/view.h"

void CZukaView::OnUpdateJoinLines(CCmdUI* cmdUI) {
    cmdUI->Enable(!(HasSelection() && m_bBoxSelection) && CanEdit() ? TRUE : FALSE);
}

void CZukaView::OnJoinLines() {
    if (!CanEdit() || (HasSelection() && m_bBoxSelection)) return;
    UINT count = 1;
    if (HasSelection() && !m_bBoxSelection) {
        DisplayPos start{m_selStartLine, m_selStartOffset}, end{m_selEndLine, m_selEndOffset};
        if (end < start) std::swap(start, end);
        // In layout mode the selected logical lines are joined, not the rows.
        if (IsLayoutMode() && GetLayout()) {
            const TextPos a = LayoutToLogicalPos(start), b = LayoutToLogicalPos(end);
            count = static_cast<UINT>(b.line - a.line + 1 - (b.offset == 0 ? 1 : 0));
            m_cursor = DisplayPos{LogicalToLayoutLine(a.line), 0};
        } else {
            count = static_cast<UINT>(end.line - start.line + 1 - (end.offset == 0 ? 1 : 0));
            m_cursor = start;
        }
    }
    JoinLines(count);
}
