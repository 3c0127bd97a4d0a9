// The document window: its splitter and panes, the title, closing, the click that only activates,
// the outline pane's list of windows, and the pane commands of the view.
#include "zuka/view/child_frame.h"

#include <algorithm>

#include "platform/ui/frames/doctemplate.h"
#include "zuka/document/delayed_read.h"
#include "zuka/settings/app_options.h"
#include "zuka/text/sjis.h"
#include "zuka/view/pane/view_commands.h"
#include "zuka/view/pane/view_internal.h"
#include "zuka/view/view.h"
#include "zuka/view/view_services.h"

namespace {

using view_internal::AppOptions;

// Whether the application had an active window when the pointer last came over a document window.
bool g_appWasActive = true;

// The last activation order given to a document window.
std::uint64_t g_lastActivation = 0;

}  // namespace

// ---- Splitter ----------------------------------------------------------------------------------------

CZukaView* CChildSplitterWnd::GetMainPane() const {
    // A recorded main pane wins over the top row. Without one, the cast gives null when the top
    // pane is not a CZukaView, so callers must check the result.
    if (m_pMainPane) return m_pMainPane;
    return dynamic_cast<CZukaView*>(GetPane(0, 0));
}

// The new pane is created inside the base call, so the document it is to show has to be handed
// over first. The top pane is made the active view beforehand as well.
BOOL CChildSplitterWnd::SplitRow(int cyBefore) {
    auto* first = dynamic_cast<CZukaView*>(GetPane(0, 0));
    if (first) {
        if (CFrameWnd* frame = first->GetParentFrame()) frame->SetActiveView(first);
        CZukaView::SetDocumentForNextView(first->GetDocument());
    }
    return CSplitterWnd::SplitRow(cyBefore);
}

// Hands the document over again just before the creation, so a pane made without passing through
// SplitRow gets it too.
CView* CChildSplitterWnd::CreatePane(int row) {
    if (auto* first = dynamic_cast<CZukaView*>(GetPane(0, 0))) CZukaView::SetDocumentForNextView(first->GetDocument());
    return CSplitterWnd::CreatePane(row);
}

void CChildSplitterWnd::StopTracking(BOOL accept) {
    // Both values are copied before the base class ends the tracking, so the code below does not
    // depend on what that call leaves in the members.
    const int hit = m_htTrack;
    const int y = m_trackY;
    if (hit != vSplitterBox || !accept) {
        CSplitterWnd::StopTracking(accept);
        return;
    }
    // Dropping the split box splits at the cursor's place through the view, so the new pane starts
    // where the old one was.
    CSplitterWnd::StopTracking(FALSE);
    if (auto* view = dynamic_cast<CZukaView*>(GetPane(0, 0))) view->SplitPane(nullptr, y);
}

void CChildSplitterWnd::OnHScroll(UINT code, UINT pos, CScrollBar* bar) {
    // The same option chooses the splitter style in OnCreateClient; with it off, scroll messages
    // are dropped here.
    if (!(AppOptions() & kAppOptionHScrollBar)) return;
    CSplitterWnd::OnHScroll(code, pos, bar);
}

// ---- Child frame -------------------------------------------------------------------------------------

CChildFrame::CChildFrame() = default;
CChildFrame::~CChildFrame() = default;

// Returns a reference to the pointer itself, so a caller sets the place by assigning to the
// result. LoadFrame reads it but does not reset it, and the rectangle must stay alive until
// LoadFrame has moved the window.
const RECT*& CChildFrame::NextFrameRect() {
    static const RECT* rect = nullptr;
    return rect;
}

// The active view comes first, then the splitter's main pane, which covers the time when no view
// is active. Null means that the frame has neither.
CZukaDoc* CChildFrame::GetZukaDocument() const {
    if (CView* view = GetActiveView()) return static_cast<CZukaDoc*>(view->GetDocument());
    if (auto* pane = m_wndSplitter.GetMainPane()) return pane->GetDocument();
    return nullptr;
}

BOOL CChildFrame::LoadFrame(UINT resourceId, DWORD style, CWnd* parent, CCreateContext* context) {
    if (context) m_pTemplate = context->m_pNewDocTemplate;
    DWORD frameStyle = style | kChildFrameStyle;
    // A frame given a place takes it; otherwise it opens maximised when no document window is active or
    // the active one is maximised.
    auto* mdi = dynamic_cast<CMDIFrameWnd*>(parent);
    // Stays FALSE unless MDIGetActive finds a window and reports it maximised.
    BOOL maximized = FALSE;
    if (!NextFrameRect() && mdi && (!mdi->MDIGetActive(&maximized) || maximized)) frameStyle |= WS_MAXIMIZE;
    if (!CMDIChildWnd::LoadFrame(resourceId, frameStyle, parent, context)) return FALSE;
    if (const RECT* rect = NextFrameRect()) MoveWindow(rect);
    return TRUE;
}

BOOL CChildFrame::OnCreateClient(CREATESTRUCT*, CCreateContext* context) {
    // Must precede the creation of the splitter, which makes the first view. Without a context the
    // pending document is set to null, so none is left over from an earlier call.
    CZukaView::SetDocumentForNextView(context ? static_cast<CZukaDoc*>(context->m_pCurrentDoc) : nullptr);
    const DWORD style = (AppOptions() & kAppOptionHScrollBar) ? kSplitterStyleHScroll : kSplitterStyle;
    // At most two rows and one column: the pane code below relies on rows 0 and 1 and on column 0.
    return m_wndSplitter.Create(this, 2, 1, SIZE{10, 10}, context, style, AFX_IDW_PANE_FIRST);
}

int CChildFrame::OnCreate(CREATESTRUCT* cs) {
    if (CMDIChildWnd::OnCreate(cs) == -1) return -1;
    // A new window comes on top of the others.
    m_activationOrder = ++g_lastActivation;
    if (ViewServices().HasOutlineBar()) ViewServices().AddDocumentNode(this);
    return 0;
}

BOOL CChildFrame::DestroyWindow() {
    // The node goes while the window handle still exists; a frame without a handle skips this.
    if (m_hWnd && ViewServices().HasOutlineBar()) ViewServices().RemoveDocumentNode(this);
    return CMDIChildWnd::DestroyWindow();
}

void CChildFrame::OnMDIActivate(BOOL activate, CWnd* activateWnd, CWnd* deactivateWnd) {
    // The counter only grows, so the highest number marks the latest window: if A holds 1 and B
    // holds 2, activating A gives it 3. Losing the activation leaves the number as it is.
    if (activate) m_activationOrder = ++g_lastActivation;
    CMDIChildWnd::OnMDIActivate(activate, activateWnd, deactivateWnd);
}

void CChildFrame::OnSetFocus(CWnd* oldWnd) {
    if (ViewServices().HasOutlineBar()) ViewServices().SelectDocumentNode(this);
    CMDIChildWnd::OnSetFocus(oldWnd);
}

// Builds the title from the path or name, the modified mark, the character code and the window
// number. A modified a.txt in window 2, with the code option on and the path option off, becomes
// "a.txt * (code):2", where code is the shown name.
std::string CChildFrame::ComposeTitle() const {
    const CZukaDoc* doc = GetZukaDocument();
    if (!doc) return {};
    // A document without a path falls back to its title even when paths are wanted.
    std::string title = (AppOptions() & kAppOptionPathInTitle) && !doc->GetPathName().empty() ? doc->GetPathName()
                                                                                                 : doc->GetTitle();
    // A title that already ends in an asterisk does not get a second one.
    if (doc->IsModified() && (title.empty() || title.back() != '*')) title += " *";
    if (AppOptions() & kAppOptionCodeInTitle) {
        if (const char* name = CharCodeShownName(doc->m_file.m_charCode)) {
            title += " (";
            title += name;
            title += ")";
        }
    }
    if (m_nWindow > 0) title += ":" + std::to_string(m_nWindow);
    return title;
}

void CChildFrame::OnUpdateFrameTitle(BOOL addToTitle) {
    // The main frame is updated even when this window has no document or its own title is not
    // wanted.
    if (CMDIFrameWnd* main = GetMDIFrame()) main->OnUpdateFrameTitle(addToTitle);
    CZukaDoc* doc = GetZukaDocument();
    if (!addToTitle || !doc) return;
    SetWindowText(ComposeTitle().c_str());
    if (ViewServices().HasOutlineBar())
        ViewServices().UpdateDocumentNode(this, doc, doc->GetTitle(), doc->GetPathName());
}

void CChildFrame::OnClose() {
    CZukaDoc* doc = GetZukaDocument();
    CZukaAppState& app = ZukaApp();
    if (app.outputView && GetActiveView() == dynamic_cast<CView*>(app.outputView)) app.outputView = nullptr;
    // The delayed read works on this document, so it is cancelled and waited for before the base
    // class may close the window and the document with it.
    if (doc && doc->GetDelayState() != kDelayNone && doc->m_delayedTable) doc->m_delayedTable->CancelAndWait(doc);
    if (doc) doc->OpenListedFiles(nullptr, doc->GetPathName().c_str(), -1, true);
    ViewServices().ClearModeIndicator();
    CMDIChildWnd::OnClose();
}

BOOL CChildFrame::OnNcActivate(BOOL active) {
    // Deactivation only clears the flag; OnSetCursor is what sets it again.
    if (!active) g_appWasActive = false;
    return CMDIChildWnd::OnNcActivate(active);
}

BOOL CChildFrame::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) {
    // GetFocus is null while no window of this thread has the focus. Moving the pointer over an
    // inactive application therefore records false before the click arrives, and the next cursor
    // message after activation records true, so a second click works normally.
    g_appWasActive = CWnd::GetFocus() != nullptr;
    return CMDIChildWnd::OnSetCursor(wnd, hitTest, message);
}

int CChildFrame::OnMouseActivate(CWnd* topParent, UINT hitTest, UINT message) {
    int answer = CMDIChildWnd::OnMouseActivate(topParent, hitTest, message);
    // The click that brings the application to the front only activates it: the cursor stays put.
    if (hitTest == HTCLIENT && !g_appWasActive) {
        if (answer == MA_ACTIVATE) answer = MA_ACTIVATEANDEAT;
        if (answer == MA_NOACTIVATE) answer = MA_NOACTIVATEANDEAT;
    }
    return answer;
}

void CChildFrame::OnCloseOutline() { ViewServices().HideOutlineBar(); }

void CChildFrame::OnUpdateCloseOutline(CCmdUI* cmdUI) { cmdUI->Enable(ViewServices().IsOutlineBarVisible()); }

BEGIN_MESSAGE_MAP(CChildFrame, CMDIChildWnd)
ON_COMMAND(kIdCloseOutline, &CChildFrame::OnCloseOutline)
ON_UPDATE_COMMAND_UI(kIdCloseOutline, &CChildFrame::OnUpdateCloseOutline)
END_MESSAGE_MAP()

// ---- Pane commands of the view -----------------------------------------------------------------------

void CZukaView::SplitPane(const DisplayPos* position, int y) {
    CChildSplitterWnd* splitter = GetSplitter();
    if (!splitter) return;
    // With two rows the command undoes the split: the other pane is deleted and this one remains.
    if (splitter->GetRowCount() == 2) {
        int row, col;
        if (splitter->IsChildPane(this, &row, &col)) splitter->DeleteRow(row == 0 ? 1 : 0);
        return;
    }
    // The number of text rows left above the split; a y of -1 means the middle, so 41 lines per
    // page give 20.
    const int above = y == -1 ? (m_linesPerPage - 1) / 2 : YToRow(y);
    if (above <= 0) return;
    PendingSplit& split = PendingSplitPosition();
    const int last = std::max(m_displayLineCount - 1, 0);
    const int newTop = std::min(m_topLine + above, last);
    split.topLine = newTop;
    const bool cursorAbove = m_cursor.line < newTop;
    if (cursorAbove) {
        split.cursor = position ? *position : DisplayPos{newTop, 0};
    } else {
        split.cursor = m_cursor;
        // Called before m_cursor changes, while the old place is still known.
        InvalidateCursor();
        m_cursor = position ? *position : DisplayPos{m_topLine, 0};
        m_cursorColumn = m_wantedColumn = OffsetToColumn(m_cursor.line, m_cursor.offset);
        if (position) EnsureCursorVisible(false);
    }
    // Set before SplitRow, because the new pane is created during that call.
    split.pending = true;
    RECT client;
    splitter->GetClientRect(&client);
    const int height = y == -1 ? (client.bottom - client.top) / 2 : y;
    if (!splitter->SplitRow(height)) {
        // Withdraws the request, so a pane created later does not start from it.
        split.pending = false;
        return;
    }
    CWnd* lower = splitter->GetPane(1, 0);
    // The focus goes to the pane that shows the cursor's former place, so typing continues there.
    if (cursorAbove)
        SetFocus();
    else if (lower)
        lower->SetFocus();
}

void CZukaView::OnNextPane() {
    CChildSplitterWnd* splitter = GetSplitter();
    if (!splitter || splitter->GetRowCount() < 2) {
        // Without a split the command moves between document windows instead. The zero in the last
        // argument asks for the next one; OnPrevPane passes 1 for the previous.
        if (CMDIChildWnd* child = dynamic_cast<CMDIChildWnd*>(GetParentFrame()))
            if (CMDIFrameWnd* main = child->GetMDIFrame()) ::SendMessage(main->m_hWndMDIClient, WM_MDINEXT, 0, 0);
        return;
    }
    int row, col;
    if (!splitter->IsChildPane(this, &row, &col)) return;
    if (CWnd* next = splitter->GetPane((row + 1) % 2, 0)) next->SetFocus();
}

void CZukaView::OnPrevPane() {
    CChildSplitterWnd* splitter = GetSplitter();
    if (!splitter || splitter->GetRowCount() < 2) {
        if (CMDIChildWnd* child = dynamic_cast<CMDIChildWnd*>(GetParentFrame()))
            if (CMDIFrameWnd* main = child->GetMDIFrame()) ::SendMessage(main->m_hWndMDIClient, WM_MDINEXT, 0, 1);
        return;
    }
    int row, col;
    if (!splitter->IsChildPane(this, &row, &col)) return;
    // With two rows, previous and next are the same pane: 0 gives 1 and 1 gives 0.
    if (CWnd* prev = splitter->GetPane((row + 1) % 2, 0)) prev->SetFocus();
}

void CZukaView::OnSplitPane() { SplitPane(nullptr, -1); }

namespace {
// Moves the border by giving one row what the other loses: heights 200 and 150 with a step of 16
// become 216 and 134. A negative step shrinks the active pane.
void ResizeActivePane(CZukaView& view, int step) {
    CChildSplitterWnd* splitter = view.GetSplitter();
    if (!splitter || splitter->GetRowCount() < 2) return;
    int row, col;
    if (!splitter->IsChildPane(&view, &row, &col)) return;
    int current, minimum, otherCurrent, otherMinimum;
    splitter->GetRowInfo(row, current, minimum);
    splitter->GetRowInfo(1 - row, otherCurrent, otherMinimum);
    // A row that would fall to zero or below keeps its height.
    if (current + step > 0) splitter->SetRowInfo(row, current + step, minimum);
    if (otherCurrent - step > 0) splitter->SetRowInfo(1 - row, otherCurrent - step, otherMinimum);
    // SetRowInfo only stores the heights; this call applies them to the panes.
    splitter->RecalcLayout();
}
}  // namespace

void CZukaView::OnGrowPane() { ResizeActivePane(*this, LinePitch()); }
void CZukaView::OnShrinkPane() { ResizeActivePane(*this, -LinePitch()); }

void CZukaView::OnUpdateNextPane(CCmdUI* cmdUI) {
    CChildSplitterWnd* splitter = GetSplitter();
    const bool split = splitter && splitter->GetRowCount() == 2;
    cmdUI->Enable(split || ViewServices().IsOutlineBarVisible());
}

void CZukaView::OnUpdateSplitPane(CCmdUI* cmdUI) {
    CChildSplitterWnd* splitter = GetSplitter();
    // The check mark follows the same two-row state that SplitPane toggles.
    cmdUI->SetCheck(splitter && splitter->GetRowCount() == 2);
}

void CZukaView::OnUpdateResizePane(CCmdUI* cmdUI) {
    CChildSplitterWnd* splitter = GetSplitter();
    cmdUI->Enable(splitter && splitter->GetRowCount() == 2);
}
