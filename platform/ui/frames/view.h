// The view base: a child window of a frame (or of a splitter in it) that shows one document. It
// paints through OnDraw, hears the document's updates through OnUpdate, and is told when its frame
// makes it the active view. Commands reach the view first; what it does not take goes on to its
// document's command target. A view deletes itself when its window is destroyed.
#pragma once

#include "platform/base/document.h"
#include "platform/ui/window/wnd.h"

class CDC;
class CFrameWnd;
struct CPrintInfo;
class CSplitterWnd;

// The keyboard split: the parent splitter's bar (or its split box) follows the arrow keys until
// Enter or Escape.
inline constexpr UINT ID_WINDOW_SPLIT = 0xE135;

class CView : public CWnd, public CViewObserver {
public:
    CView();
    ~CView() override;

    using CViewObserver::GetDocument;
    // The frame around the view (through a splitter, when the view is a pane of one).
    CFrameWnd* GetParentFrame() const;
    // The splitter the view is a pane of; null for a view directly in its frame.
    CSplitterWnd* GetParentSplitter() const;

    // Called once, when the frame is first shown or the view was made by a split: the base asks for
    // a full update.
    virtual void OnInitialUpdate();
    // From UpdateAllViews of the document; the base repaints the whole window.
    void OnUpdate(CViewObserver* sender, LPARAM hint, void* hintObject) override;
    // The frame made `activateView` its active view (activate TRUE) or took that role from
    // `deactiveView`; the base gives the activated view the focus.
    virtual void OnActivateView(BOOL activate, CView* activateView, CView* deactiveView);
    virtual void OnDraw(CDC* pDC) = 0;
    virtual void OnPrepareDC(CDC* pDC) {}

    // ---- The print protocol (print.cpp) ----
    // A job: OnPreparePrinting (which calls DoPreparePrinting for the dialog), OnBeginPrinting, then for
    // each sheet OnPrepareDC and OnPrint, and OnEndPrinting. The preview runs the same calls.
    virtual BOOL OnPreparePrinting(CPrintInfo* pInfo) { return DoPreparePrinting(pInfo); }
    virtual void OnBeginPrinting(CDC* /*pDC*/, CPrintInfo* /*pInfo*/) {}
    // The base stops a job whose maximum page is not known after its first sheet.
    virtual void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo);
    virtual void OnPrint(CDC* pDC, CPrintInfo* pInfo) { OnDraw(pDC); }
    virtual void OnEndPrinting(CDC* /*pDC*/, CPrintInfo* /*pInfo*/) {}
    // The print dialog, unless the job is direct or a preview; FALSE when it was cancelled.
    BOOL DoPreparePrinting(CPrintInfo* pInfo);
    // Commands 57607 (with the dialog) and 57608 (direct): the whole job on the application's printer.
    void OnFilePrint(BOOL direct = FALSE);

    // View, then the document's command target.
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

    // The view's scroll bars: its own, or, in a splitter, the splitter's bars it shares (the row's
    // upright bar, the column's flat one).
    virtual CScrollBar* GetScrollBarCtrl(int bar) const;
    int SetScrollInfo(int bar, const SCROLLINFO* info, BOOL redraw = TRUE);
    BOOL GetScrollInfo(int bar, SCROLLINFO* info, UINT mask = SIF_ALL);
    int SetScrollPos(int bar, int pos, BOOL redraw = TRUE);
    int GetScrollPos(int bar) const;
    void SetScrollRange(int bar, int minPos, int maxPos, BOOL redraw = TRUE);
    void ShowScrollBar(UINT bar, BOOL show = TRUE);
    BOOL EnableScrollBar(int bar, UINT arrows = ESB_ENABLE_BOTH);

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // ID_WINDOW_SPLIT: the parent splitter's keyboard split; FALSE (routing goes on) without a
    // splitter. Enabled while the view is a pane of a splitter that is not tracking already.
    BOOL OnSplitCmd(UINT id);
    void OnUpdateSplitCmd(CCmdUI* cmdUI);

protected:
    virtual void OnPaint();
    void OnSetFocus(CWnd* oldWnd) override;
    void OnDestroy() override;
    void PostNcDestroy() override;
    // The document closes: the view's frame goes with it (soon after, outside the document's close).
    void OnDocumentClosing() override;
    void OnTitleChanged() override;
    void OnModifiedChanged() override;
    DECLARE_MESSAGE_MAP()

private:
    friend class CFrameWnd;
    friend class CSplitterWnd;
    bool m_bInitialUpdateSent = false;
};
