// The view's answer to its frame's activation, the end of a display line for the vi emulation, the
// input method's reconversion of the selection or of the word at the cursor, and the activation of
// the view's document window after a drop.
#include <cstring>

#include "platform/ui/frames/frame.h"
#include "platform/ui/input/ime.h"
#include "zuka/view/child_frame.h"
#include "zuka/view/layout/layout.h"
#include "zuka/view/view.h"
#include "zuka/view/view_services.h"

void CZukaView::OnActivateView(BOOL activate, CView* activateView, CView* deactiveView) {
    if (!activate && activateView == this) {
        // The frame itself lost the activation while this view stays its active one.
        return;
    }
    CView::OnActivateView(activate, activateView, deactiveView);
    // The record of the window that last took the keyboard focus: a view made active without the
    // focus (a document opened behind another) is not that window, and the first paint of a new
    // window gives the focus back to the one recorded.
    if (activate && GetFocus() == this) ZukaViewApp().lastFocusWindow = this;
}

void CZukaView::GetLineEndPos(DisplayPos* pos, int line) const {
    if (IsLogicalNumbering())
        if (const CLayoutList* layout = GetLayout(); layout && layout->GetCount() > 0)
            line += layout->CountSegmentsAfter(line);
    *pos = DisplayPos{line, GetDisplayLineLengthNoEol(line)};
}

std::string CZukaView::MakeReconvertBlock(const std::string& text) {
    const auto n = static_cast<DWORD>(text.size());
    constexpr DWORD header = sizeof(RECONVERTSTRING);
    static_assert(header == 32);
    const RECONVERTSTRING head{n + header + 1, 0, n, header, n, 0, n, 0};
    std::string block(header + n + 1, '\0');
    std::memcpy(block.data(), &head, header);
    std::memcpy(block.data() + header, text.data(), n);
    return block;
}

void CZukaView::OnReconvert() {
    bool useSelection = false;
    if (HasSelection() && !m_bBoxSelection) {
        useSelection = IsLayoutMode() ? LayoutToLogicalLine(m_selStartLine) == LayoutToLogicalLine(m_selEndLine)
                                      : m_selStartLine == m_selEndLine;
    }
    if (!useSelection) {
        // The word at the cursor becomes the selection (the vi emulation's word selection, done with
        // the view's own word engine, which this layer has).
        ClearSelection();
        ZukaApp().state &= ~kAppStateBoxSelect;
        int line = m_cursor.line, offset = m_cursor.offset, column = m_cursorColumn;
        if (offset != 0) FindWordStart(line, offset, column);
        const DisplayPos start{line, offset};
        const int startColumn = column;
        if (FindNextWord(line, offset, column, false, false, true) != 0) return;
        const DisplayPos end{line, offset};
        const bool otherLine = IsLayoutMode() ? LayoutToLogicalLine(end.line) != LayoutToLogicalLine(start.line)
                                              : end.line != start.line;
        if (otherLine || !(start < end)) return;
        m_selStartLine = start.line, m_selStartOffset = start.offset, m_selStartColumn = startColumn;
        m_selEndLine = end.line, m_selEndOffset = end.offset, m_selEndColumn = column;
        m_cursor = end;
        m_cursorColumn = column;
        m_state |= kViewSelection;
        m_state &= ~(kViewCursorAtStart | kViewLineSelection);
        InvalidateSelection();
        UpdateCaret(false);
    }
    std::string text;
    GetSelectedText(text);
    const std::string block = MakeReconvertBlock(text);
    if (!m_hIMC) m_hIMC = ImmGetContext(m_hWnd);
    ImmSetCompositionString(m_hIMC, SCS_SETRECONVERTSTRING, block.data(), static_cast<DWORD>(block.size()), nullptr, 0);
}

void CZukaView::ActivateDocumentWindow() {
    CChildFrame* frame = GetChildFrame();
    if (!frame) return;
    CMDIFrameWnd* main = frame->GetMDIFrame();
    if (!main) main = dynamic_cast<CMDIFrameWnd*>(CWnd::FromHandle(ZukaApp().mainWindow));
    if (CWnd* client = main ? main->GetMDIClient() : nullptr)
        client->SendMessage(WM_MDIACTIVATE, reinterpret_cast<WPARAM>(frame->m_hWnd), 0);
}
