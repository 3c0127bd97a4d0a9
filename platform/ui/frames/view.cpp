// The view base (view.h): its window in a frame or a splitter, the paint through OnDraw, the document's
// updates, activation by its frame, and the commands it passes on to its document.
#include "platform/ui/frames/view.h"

#include <algorithm>
#include <vector>

#include <QCoreApplication>
#include <QTimer>

#include "platform/ui/frames/doctemplate.h"
#include "platform/ui/frames/frame.h"
#include "platform/ui/frames/splitter.h"
#include "platform/ui/paint/dc.h"
#include "platform/ui/scrolling/scroll.h"

// Ties a document's view to its surroundings, which are looked up through the parent windows on
// each call rather than stored. Scroll calls go to the bar that GetScrollBarCtrl finds, or else to
// the window's own. Focus and activation lead to each other through the frame, with a check on
// both sides that ends the loop. Teardown runs in two steps: OnDestroy detaches the view from
// frame, splitter and document while the parents can still be reached, then PostNcDestroy frees
// it.
BEGIN_MESSAGE_MAP(CView, CWnd)
ON_COMMAND_EX(ID_WINDOW_SPLIT, &CView::OnSplitCmd)
ON_UPDATE_COMMAND_UI(ID_WINDOW_SPLIT, &CView::OnUpdateSplitCmd)
END_MESSAGE_MAP()

CView::CView() = default;

// Covers a view deleted without OnDestroy having run; otherwise the document would keep a pointer
// to it.
CView::~CView() {
    if (CDocument* doc = GetDocument()) doc->RemoveView(this);
}

CFrameWnd* CView::GetParentFrame() const {
    for (CWnd* w = GetParent(); w; w = w->GetParent())
        if (auto* frame = dynamic_cast<CFrameWnd*>(w)) return frame;
    return nullptr;
}

// Only the direct parent counts, unlike GetParentFrame, which climbs until it meets a frame.
CSplitterWnd* CView::GetParentSplitter() const { return dynamic_cast<CSplitterWnd*>(GetParent()); }

// The call is virtual, so an override of OnUpdate must accept a null sender and a null hint
// object.
void CView::OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }

void CView::OnUpdate(CViewObserver*, LPARAM, void*) {
    if (m_hWnd) InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CView::OnActivateView(BOOL activate, CView* activateView, CView*) {
    // When the activation began in OnSetFocus, the focus is already here and the GetFocus test
    // stops a second SetFocus.
    if (activate && activateView == this && m_hWnd && GetFocus() != this) SetFocus();
}

BOOL CView::OnSplitCmd(UINT) {
    CSplitterWnd* splitter = GetParentSplitter();
    if (!splitter) return FALSE;
    splitter->DoKeyboardSplit();
    return TRUE;
}

void CView::OnUpdateSplitCmd(CCmdUI* cmdUI) {
    CSplitterWnd* splitter = GetParentSplitter();
    cmdUI->Enable(splitter && !splitter->IsTracking() ? TRUE : FALSE);
}

BOOL CView::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    // Reached only when the view's own handlers declined; with no template or no target the
    // command counts as unhandled.
    CDocTemplate* tmpl = CDocTemplate::FromDocument(GetDocument());
    CDocCmdTarget* target = tmpl ? tmpl->GetCommandTarget(GetDocument()) : nullptr;
    return target && target->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

CScrollBar* CView::GetScrollBarCtrl(int bar) const {
    CSplitterWnd* splitter = GetParentSplitter();
    return splitter ? splitter->GetScrollBarCtrl(this, bar) : nullptr;
}

int CView::SetScrollInfo(int bar, const SCROLLINFO* info, BOOL redraw) {
    if (CScrollBar* ctl = GetScrollBarCtrl(bar)) return ctl->SetScrollInfo(info, redraw);
    return CWnd::SetScrollInfo(bar, info, redraw);
}

BOOL CView::GetScrollInfo(int bar, SCROLLINFO* info, UINT mask) {
    if (CScrollBar* ctl = GetScrollBarCtrl(bar)) return ctl->GetScrollInfo(info, mask);
    return CWnd::GetScrollInfo(bar, info, mask);
}

int CView::SetScrollPos(int bar, int pos, BOOL redraw) {
    if (CScrollBar* ctl = GetScrollBarCtrl(bar)) return ctl->SetScrollPos(pos, redraw);
    return CWnd::SetScrollPos(bar, pos, redraw);
}

int CView::GetScrollPos(int bar) const {
    if (CScrollBar* ctl = GetScrollBarCtrl(bar)) return ctl->GetScrollPos();
    return CWnd::GetScrollPos(bar);
}

void CView::SetScrollRange(int bar, int minPos, int maxPos, BOOL redraw) {
    // Returning the control's void call skips the window's own bar below.
    if (CScrollBar* ctl = GetScrollBarCtrl(bar)) return ctl->SetScrollRange(minPos, maxPos, redraw);
    CWnd::SetScrollRange(bar, minPos, maxPos, redraw);
}

void CView::ShowScrollBar(UINT bar, BOOL show) {
    if (CScrollBar* ctl = GetScrollBarCtrl(static_cast<int>(bar))) return ctl->ShowScrollBar(show);
    CWnd::ShowScrollBar(bar, show);
}

BOOL CView::EnableScrollBar(int bar, UINT arrows) {
    if (CScrollBar* ctl = GetScrollBarCtrl(bar)) return ctl->EnableScrollBar(arrows);
    return CWnd::EnableScrollBar(bar, arrows);
}

LRESULT CView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Taken before the base class sees it, so painting goes through the virtual OnPaint.
    if (message == WM_PAINT) {
        OnPaint();
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

void CView::OnPaint() {
    CPaintDC dc(this);
    OnPrepareDC(&dc);
    OnDraw(&dc);
}

void CView::OnSetFocus(CWnd* oldWnd) {
    // A click gives the view the focus; that makes it its frame's active view, as the class library's
    // mouse activation does.
    CFrameWnd* frame = GetParentFrame();
    if (frame && frame->GetActiveView() != this) frame->SetActiveView(this, TRUE);
    CWnd::OnSetFocus(oldWnd);
}

void CView::OnDestroy() {
    CFrameWnd* frame = GetParentFrame();
    // The frame must drop its active view here, since the object is deleted soon after.
    if (frame && frame->GetActiveView() == this) frame->SetActiveView(nullptr, FALSE);
    if (CSplitterWnd* splitter = GetParentSplitter()) splitter->ForgetPane(this);
    CDocument* doc = GetDocument();
    if (doc) doc->RemoveView(this);
    // The other frames of the document renumber their titles.
    if (doc && frame) {
        const std::vector<CFrameWnd*> frames = CDocTemplate::FramesOf(doc);
        // A frame still listed shows the document in another pane, so the numbering stands. With
        // two panes, closing one changes nothing; closing the last renumbers the rest.
        if (std::find(frames.begin(), frames.end(), frame) == frames.end()) CDocTemplate::UpdateFrameCounts(doc);
    }
    CWnd::OnDestroy();
}

// A view must therefore come from new, and no pointer to it may be used once its window is gone.
void CView::PostNcDestroy() { delete this; }

void CView::OnDocumentClosing() {
    CDocument* doc = GetDocument();
    if (CDocTemplate* tmpl = CDocTemplate::FromDocument(doc)) tmpl->RemoveDocument(doc);
    // The document is inside its own close, iterating its views: the frame is destroyed after it.
    CFrameWnd* frame = GetParentFrame();
    if (!frame || !qApp) return;
    // The handle is captured, not the frame pointer: the frame may be gone when the timer fires,
    // and the lookup then finds nothing to destroy.
    const HWND hwnd = frame->GetSafeHwnd();
    QTimer::singleShot(0, qApp, [hwnd] {
        if (CWnd* w = CWnd::FromHandle(hwnd)) w->DestroyWindow();
    });
}

void CView::OnTitleChanged() {
    // In a split frame only the active pane refreshes the title; without an active view, whichever
    // view is told does so.
    if (CFrameWnd* frame = GetParentFrame(); frame && (frame->GetActiveView() == this || !frame->GetActiveView()))
        frame->OnUpdateFrameTitle(TRUE);
}

void CView::OnModifiedChanged() { OnTitleChanged(); }
