// The dynamic splitter of a document window (splitter.h): its rows of views with their own upright
// scroll bars and the shared flat one, the split box, and the bar dragged between the rows.
#include "platform/ui/frames/splitter.h"

#include <algorithm>
#include <utility>

#include "platform/base/hooks.h"
#include "platform/ui/frames/doctemplate.h"
#include "platform/ui/frames/frame.h"
#include "platform/ui/frames/view.h"
#include "platform/ui/input/input.h"
#include "platform/ui/paint/dc.h"
#include "platform/ui/scrolling/scroll.h"

namespace {

// The search starts at the parent, so a window that is itself a frame gets the frame around it. A
// null window or a chain without a frame gives null.
CFrameWnd* frameOf(const CWnd* wnd) {
    for (CWnd* w = wnd ? wnd->GetParent() : nullptr; w; w = w->GetParent())
        if (auto* f = dynamic_cast<CFrameWnd*>(w)) return f;
    return nullptr;
}

// A pane's bars are there whether the scroll style shows them or not: a pane's scroll settings then
// always have their bar to go to, and never give the pane bars of its own.
CScrollBar* makeBar(CWnd* parent, DWORD style, UINT id, bool shown) {
    // The caller owns the returned object and must release it with dropBar. A bar whose window
    // can't be made is freed here, so callers need to test only the pointer.
    auto* bar = new CScrollBar;
    if (!bar->Create(style | WS_CHILD | (shown ? WS_VISIBLE : 0), RECT{0, 0, 0, 0}, parent, id)) {
        delete bar;
        return nullptr;
    }
    return bar;
}

// Taking the pointer by reference lets it be cleared, which makes a second call harmless:
// OnDestroy and the destructor both drop the same bars.
void dropBar(CScrollBar*& bar) {
    if (!bar) return;
    bar->DestroyWindow();
    delete bar;
    bar = nullptr;
}

// Takes edges, not sizes, and turns a negative extent into 0: top 7 with bottom 5 gives height 0.
// A null or windowless object is skipped, so the layout can run before the panes and bars exist.
void place(CWnd* wnd, int left, int top, int right, int bottom) {
    if (wnd && wnd->GetSafeHwnd()) wnd->MoveWindow(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

// Where the bar would go while it is dragged: a grey strip over the panes.
class SplitTracker : public CWnd {
protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message != WM_PAINT) return CWnd::WindowProc(message, wParam, lParam);
        CPaintDC dc(this);
        RECT rc;
        GetClientRect(&rc);
        dc.FillSolidRect(&rc, RGB(0x80, 0x80, 0x80));
        return 0;
    }
};

}  // namespace

CSplitterWnd::CSplitterWnd() = default;

CSplitterWnd::~CSplitterWnd() {
    dropBar(m_vbars[0]);
    dropBar(m_vbars[1]);
    dropBar(m_hbar);
}

BOOL CSplitterWnd::Create(CWnd* parent, int maxRows, int maxCols, SIZE sizeMin, CCreateContext* context, DWORD style,
                          UINT) {
    // The view factory is required up front because a later split calls for a second view through
    // CreatePane.
    if (!parent || !context || !context->m_newView || maxRows < 1 || maxRows > 2 || maxCols != 1) return FALSE;
    m_nMaxRows = maxRows;
    m_sizeMin = sizeMin;
    m_rows[0].nMinSize = m_rows[1].nMinSize = sizeMin.cy;
    m_dwSplitStyle = style;
    // The splitter keeps its own copy, since CreatePane needs the factory long after this call and
    // its context are over.
    m_newView = context->m_newView;
    RECT rc;
    parent->GetClientRect(&rc);
    // The bars are the splitter's own controls, shared by its panes, not the window's own bars.
    if (!CreateEx(style & ~(WS_VSCROLL | WS_HSCROLL), "", rc, parent)) return FALSE;
    m_vbars[0] = makeBar(this, SBS_VERT, AFX_IDW_VSCROLL_FIRST, style & WS_VSCROLL);
    m_hbar = makeBar(this, SBS_HORZ, AFX_IDW_HSCROLL_FIRST, style & WS_HSCROLL);
    // When only one bar was made, destroying the window leads to OnDestroy, which drops it.
    if (!m_vbars[0] || !m_hbar) {
        DestroyWindow();
        return FALSE;
    }
    // The frame is found through the parent chain, so this has to follow CreateEx.
    CFrameWnd* frame = frameOf(this);
    CView* view = frame ? frame->CreateView(context, AFX_IDW_PANE_FIRST, this) : nullptr;
    if (!view) {
        DestroyWindow();
        return FALSE;
    }
    // The row count rises only once the view exists; until then GetPane, IsChildPane and
    // GetScrollBarCtrl find no pane.
    m_panes[0] = view;
    m_nRows = 1;
    if (frame == parent) frame->SetPane(this);
    ShowWindow(SW_SHOW);
    RecalcLayout();
    return TRUE;
}

CWnd* CSplitterWnd::GetPane(int row, int col) const {
    // The limit is the current row count, not the array size, so row 1 gives null until the window
    // is split.
    return row >= 0 && row < m_nRows && col == 0 ? m_panes[row] : nullptr;
}

int CSplitterWnd::IdFromRowCol(int row, int col) const { return static_cast<int>(AFX_IDW_PANE_FIRST) + row * 16 + col; }

BOOL CSplitterWnd::IsChildPane(CWnd* wnd, int* row, int* col) const {
    for (int r = 0; r < m_nRows; ++r) {
        // The null test keeps a null window from matching an empty slot. On a miss, the caller's
        // row and column stay untouched.
        if (wnd && m_panes[r] == wnd) {
            if (row) *row = r;
            if (col) *col = 0;
            return TRUE;
        }
    }
    return FALSE;
}

// Only stores the values; they show at the next RecalcLayout. A negative ideal for row 0 means
// half the room, while row 1 gets whatever row 0 leaves, whatever its own ideal says.
void CSplitterWnd::SetRowInfo(int row, int cyIdeal, int cyMin) {
    if (row < 0 || row > 1) return;
    m_rows[row].nIdealSize = cyIdeal;
    m_rows[row].nMinSize = cyMin;
}

void CSplitterWnd::GetRowInfo(int row, int& cyCur, int& cyMin) const {
    if (row < 0 || row > 1) {
        cyCur = cyMin = 0;
        return;
    }
    cyCur = m_rows[row].nCurSize;
    cyMin = m_rows[row].nMinSize;
}

namespace {

struct Geometry {
    int width, paneWidth, areaHeight, height;
};

// Splits the client area into the panes' part and the bars' part; a bar missing from the style
// takes no room. A client of 300 by 200 with both bars 17 pixels thick gives paneWidth 283 and
// areaHeight 183.
Geometry geometryOf(const CWnd* wnd, DWORD style) {
    RECT rc;
    wnd->GetClientRect(&rc);
    const int sbw = style & WS_VSCROLL ? GetSystemMetrics(SM_CXVSCROLL) : 0;
    const int sbh = style & WS_HSCROLL ? GetSystemMetrics(SM_CYHSCROLL) : 0;
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    return Geometry{w, std::max(0, w - sbw), std::max(0, h - sbh), h};
}

}  // namespace

RECT CSplitterWnd::GetSplitBoxRect() const {
    const Geometry g = geometryOf(this, m_dwSplitStyle);
    // The box is there while another row can still be made.
    if (m_nRows >= m_nMaxRows || !(m_dwSplitStyle & SPLS_DYNAMIC_SPLIT)) return RECT{0, 0, 0, 0};
    // With an upright bar the box is as wide as the bar's column; without one it is a square in
    // the top right corner, from 293 to 300 in a client 300 wide.
    const int left = m_dwSplitStyle & WS_VSCROLL ? g.paneWidth : std::max(0, g.width - kSplitBoxHeight);
    return RECT{left, 0, g.width, kSplitBoxHeight};
}

RECT CSplitterWnd::GetSplitBarRect() const {
    if (m_nRows < 2) return RECT{0, 0, 0, 0};
    const Geometry g = geometryOf(this, m_dwSplitStyle);
    return RECT{0, m_rows[0].nCurSize, g.width, m_rows[0].nCurSize + kSplitBarHeight};
}

int CSplitterWnd::HitTest(POINT pt) const {
    // The right and bottom edges are outside, so the empty rectangles returned for a missing box
    // or bar can't be hit.
    auto inside = [pt](const RECT& r) { return pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom; };
    if (inside(GetSplitBoxRect())) return vSplitterBox;
    if (inside(GetSplitBarRect())) return splitterBar1;
    return noHit;
}

void CSplitterWnd::RecalcLayout() {
    if (!m_hWnd) return;
    const Geometry g = geometryOf(this, m_dwSplitStyle);
    const int boxHeight = GetSplitBoxRect().bottom;
    if (m_nRows == 2) {
        const int room = std::max(0, g.areaHeight - kSplitBarHeight);
        // With areaHeight 183 the rows share 176 pixels: an ideal of -1 gives 88 and 88, 60 gives
        // 60 and 116, and 300 is cut to 176 and 0. The ideal itself isn't changed, so a window
        // made larger again gets its old division back. Minimum heights aren't applied here but in
        // SplitRow and StopTracking.
        const int cy0 = std::clamp(m_rows[0].nIdealSize < 0 ? room / 2 : m_rows[0].nIdealSize, 0, room);
        m_rows[0].nCurSize = cy0;
        m_rows[1].nCurSize = room - cy0;
        const int top1 = cy0 + kSplitBarHeight;
        place(m_panes[0], 0, 0, g.paneWidth, cy0);
        place(m_panes[1], 0, top1, g.paneWidth, g.areaHeight);
        place(m_vbars[0], g.paneWidth, 0, g.width, cy0);
        place(m_vbars[1], g.paneWidth, top1, g.width, g.areaHeight);
    } else {
        // This branch also serves a splitter with no rows, as when a size message comes during
        // creation; place then skips what isn't there.
        m_rows[0].nCurSize = g.areaHeight;
        m_rows[1].nCurSize = 0;
        place(m_panes[0], 0, 0, g.paneWidth, g.areaHeight);
        place(m_vbars[0], g.paneWidth, boxHeight, g.width, g.areaHeight);
    }
    // The flat bar ends where the upright bar's column begins. Without WS_HSCROLL, areaHeight
    // equals height and the bar gets height 0.
    place(m_hbar, 0, g.areaHeight, g.paneWidth, g.height);
    InvalidateRect(m_hWnd, nullptr, TRUE);
}

// The document comes from the first pane, so this fails when that pane is gone or isn't a view.
// The row only picks the window's number; storing the view is left to SplitRow.
CView* CSplitterWnd::CreatePane(int row) {
    auto* first = dynamic_cast<CView*>(m_panes[0]);
    CFrameWnd* frame = frameOf(this);
    if (!first || !frame) return nullptr;
    CCreateContext context;
    context.m_pCurrentDoc = first->GetDocument();
    context.m_pNewDocTemplate = frame->GetDocTemplate();
    context.m_newView = m_newView;
    context.m_pCurrentFrame = frame;
    return frame->CreateView(&context, static_cast<UINT>(IdFromRowCol(row, 0)), this);
}

BOOL CSplitterWnd::SplitRow(int cyBefore) {
    if (m_nRows >= m_nMaxRows) return FALSE;
    const Geometry g = geometryOf(this, m_dwSplitStyle);
    // With areaHeight 183 and minimums of 10, heights from 10 to 166 are accepted: 166 leaves 183
    // - 166 - 7 = 10 for the lower row.
    if (cyBefore < m_rows[0].nMinSize || g.areaHeight - cyBefore - kSplitBarHeight < m_rows[1].nMinSize) return FALSE;
    // Bar and view are both made before any member that describes the rows changes, so a failure
    // of either leaves a working single row.
    m_vbars[1] = makeBar(this, SBS_VERT, AFX_IDW_VSCROLL_FIRST + 1, m_dwSplitStyle & WS_VSCROLL);
    if (!m_vbars[1]) return FALSE;
    CView* view = CreatePane(1);
    if (!view) {
        dropBar(m_vbars[1]);
        return FALSE;
    }
    m_panes[1] = view;
    m_nRows = 2;
    m_rows[0].nIdealSize = cyBefore;
    // The new pane starts where the first one is scrolled to.
    if (m_vbars[0] && m_vbars[1]) {
        // Range and page are copied along with the position because a scroll bar keeps its
        // position within them. The mask is narrowed for writing, as the tracking position can
        // only be read.
        SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
        m_vbars[0]->GetScrollInfo(&si);
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        m_vbars[1]->SetScrollInfo(&si);
    }
    RecalcLayout();
    // The first update waits until the row is counted and laid out: the view then has its real
    // size, and GetScrollBarCtrl finds its bar.
    view->m_bInitialUpdateSent = true;
    view->OnInitialUpdate();
    return TRUE;
}

void CSplitterWnd::DeleteRow(int rowDelete) {
    if (m_nRows < 2 || rowDelete < 0 || rowDelete > 1) return;
    // The pointer is saved because DetachRow shifts the panes. Detaching comes before destroying,
    // so a ForgetPane call made while the window goes finds no such pane and does nothing.
    CWnd* gone = m_panes[rowDelete];
    DetachRow(rowDelete);
    if (gone) gone->DestroyWindow();
    RecalcLayout();
}

// Needs two rows and a rowDelete of 0 or 1, which both callers check. It neither destroys the pane
// nor lays out again; the callers do what is needed of that.
void CSplitterWnd::DetachRow(int rowDelete) {
    CWnd* gone = m_panes[rowDelete];
    CWnd* kept = m_panes[1 - rowDelete];
    CFrameWnd* frame = frameOf(this);
    const bool wasActive = frame && frame->GetActiveView() == gone;
    // The kept pane becomes the first row, with its own scroll position in the first row's bar.
    if (rowDelete == 0 && m_vbars[0] && m_vbars[1]) {
        // The second bar is the one dropped whichever row goes, so the lower pane's scroll state
        // must be copied before that.
        SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
        m_vbars[1]->GetScrollInfo(&si);
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        m_vbars[0]->SetScrollInfo(&si);
    }
    m_panes[0] = kept;
    m_panes[1] = nullptr;
    m_nRows = 1;
    m_rows[0].nIdealSize = -1;
    dropBar(m_vbars[1]);
    // Activation comes last, so code it sets off already sees the kept pane as the only row.
    if (wasActive) frame->SetActiveView(dynamic_cast<CView*>(kept));
}

// Never touches the pane's window, which is already going. When the last pane goes the row count
// becomes 0, and neither SplitRow nor DoKeyboardSplit can then add a row.
void CSplitterWnd::ForgetPane(CWnd* pane) {
    int row = 0;
    if (!IsChildPane(pane, &row, nullptr)) return;
    if (m_nRows == 2) {
        DetachRow(row);
        RecalcLayout();
    } else {
        m_panes[0] = nullptr;
        m_nRows = 0;
    }
}

DWORD CSplitterWnd::GetScrollStyle() const { return m_dwSplitStyle & (WS_VSCROLL | WS_HSCROLL); }

void CSplitterWnd::SetScrollStyle(DWORD style) {
    style &= WS_VSCROLL | WS_HSCROLL;
    if (style == GetScrollStyle()) return;
    // Only the two scroll bits are replaced; SPLS_DYNAMIC_SPLIT must survive or the split box
    // would vanish.
    m_dwSplitStyle = (m_dwSplitStyle & ~(WS_VSCROLL | WS_HSCROLL)) | style;
    for (CScrollBar* bar : m_vbars)
        if (bar) bar->ShowWindow(style & WS_VSCROLL ? SW_SHOW : SW_HIDE);
    if (m_hbar) m_hbar->ShowWindow(style & WS_HSCROLL ? SW_SHOW : SW_HIDE);
    RecalcLayout();
}

CWnd* CSplitterWnd::GetActivePane(int* row, int* col) const {
    CFrameWnd* frame = frameOf(this);
    CWnd* pane = frame ? static_cast<CWnd*>(frame->GetActiveView()) : nullptr;
    // The frame's active view may lie outside this splitter, hence the second try with the focus.
    // The focused window must be the pane itself; a control inside a pane doesn't count.
    if (!IsChildPane(pane, row, col)) {
        pane = CWnd::GetFocus();
        if (!IsChildPane(pane, row, col)) return nullptr;
    }
    return pane;
}

void CSplitterWnd::SetActivePane(int row, int col, CWnd* wnd) {
    CWnd* pane = wnd ? wnd : GetPane(row, col);
    if (!pane) return;
    // A view is activated through the frame because GetActivePane asks the frame first; anything
    // else just gets the focus.
    if (CFrameWnd* frame = frameOf(this); frame && dynamic_cast<CView*>(pane)) frame->SetActiveView(static_cast<CView*>(pane));
    else pane->SetFocus();
}

CScrollBar* CSplitterWnd::GetScrollBarCtrl(const CWnd* pane, int bar) const {
    for (int r = 0; r < m_nRows; ++r) {
        if (m_panes[r] != pane) continue;
        if (bar == SB_VERT) return m_vbars[r];
        if (bar == SB_HORZ) return m_hbar;
    }
    return nullptr;
}

// The bar tells which row is meant. Its handle goes along in lParam, as with any scroll bar
// control, so the pane can tell it from a window's own bar.
void CSplitterWnd::OnVScroll(UINT code, UINT pos, CScrollBar* bar) {
    for (int r = 0; r < m_nRows; ++r)
        if (bar && bar == m_vbars[r] && m_panes[r])
            m_panes[r]->SendMessage(WM_VSCROLL, MAKEWPARAM(code, pos), reinterpret_cast<LPARAM>(bar->m_hWnd));
}

void CSplitterWnd::OnHScroll(UINT code, UINT pos, CScrollBar* bar) {
    if (!bar || bar != m_hbar) return;
    // Every pane scrolls from the same position, so a line step moves them all by one line and not
    // by one line per pane.
    const int before = bar->GetScrollPos();
    for (int r = 0; r < m_nRows; ++r) {
        if (!m_panes[r]) continue;
        // If the first pane answers a line step by moving the bar from 40 to 41, the bar is put
        // back to 40, without a redraw, so that the second pane also arrives at 41.
        if (r > 0) bar->SetScrollPos(before, FALSE);
        m_panes[r]->SendMessage(WM_HSCROLL, MAKEWPARAM(code, pos), reinterpret_cast<LPARAM>(bar->m_hWnd));
    }
}

void CSplitterWnd::StartTracking(int hit) {
    m_htTrack = hit;
    m_bTracking = true;
    m_trackY = hit == splitterBar1 ? m_rows[0].nCurSize : 0;
    // The capture brings mouse moves over the panes, which are windows of their own, to the
    // splitter. The keyboard split takes the focus instead and so doesn't come through here.
    SetCapture();
    MoveTracker();
}

BOOL CSplitterWnd::DoKeyboardSplit() {
    if (m_bTracking || !m_hWnd) return FALSE;
    int hit = noHit;
    if (m_nRows == 2) hit = splitterBar1;
    else if (m_nRows == 1 && m_nRows < m_nMaxRows && (m_dwSplitStyle & SPLS_DYNAMIC_SPLIT)) hit = vSplitterBox;
    if (hit == noHit) return FALSE;
    CWnd* focus = CWnd::GetFocus();
    m_hWndPrevFocus = focus ? focus->GetSafeHwnd() : nullptr;
    m_htTrack = hit;
    m_bTracking = true;
    m_bKeyboardTracking = true;
    // A new bar starts in the middle of the window, the bar between the rows where it stands.
    m_trackY = hit == splitterBar1 ? m_rows[0].nCurSize : geometryOf(this, m_dwSplitStyle).areaHeight / 2;
    MoveTracker();
    SetFocus();
    return TRUE;
}

BOOL CSplitterWnd::PreTranslateMessage(MSG* pMsg) {
    // Only keys addressed to the splitter itself are taken, which is why DoKeyboardSplit moves the
    // focus here.
    if (!m_bKeyboardTracking || pMsg->hwnd != m_hWnd) return FALSE;
    switch (pMsg->message) {
    case WM_KEYDOWN:
        break;
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
        // Nothing else runs while the bar is being placed: no key table, no character.
        return TRUE;
    default:
        return FALSE;
    }
    const UINT key = static_cast<UINT>(pMsg->wParam);
    if (key == VK_ESCAPE) {
        StopTracking(FALSE);
    } else if (key == VK_RETURN) {
        StopTracking(TRUE);
    } else if (key == VK_UP || key == VK_DOWN) {
        const int step = GetKeyState(VK_CONTROL) < 0 ? 1 : kKeyboardStep;
        const int height = geometryOf(this, m_dwSplitStyle).areaHeight;
        m_trackY = std::clamp(m_trackY + (key == VK_UP ? -step : step), 0, height);
        MoveTracker();
    }
    // Keys without a meaning here are swallowed too, as long as the bar is being placed.
    return TRUE;
}

void CSplitterWnd::MoveTracker() {
    if (!m_bTracking || !m_hWnd) return;
    // The outline is made at the first move and lives until StopTracking. If it can't be made,
    // tracking goes on without it.
    if (!m_pTracker) {
        auto* tracker = new SplitTracker;
        if (!tracker->CreateEx(WS_CHILD, "", RECT{0, 0, 0, 0}, this)) {
            delete tracker;
            return;
        }
        m_pTracker = tracker;
    }
    const Geometry g = geometryOf(this, m_dwSplitStyle);
    // Only the drawn strip is held inside the area; m_trackY keeps its value. With areaHeight 183
    // it may be 183 while the strip stands at 176, and StopTracking judges by the 183.
    const int top = std::clamp(m_trackY, 0, std::max(0, g.areaHeight - kSplitBarHeight));
    m_pTracker->SetWindowPos(HWND_TOP, 0, top, g.width, kSplitBarHeight, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    // Shown at once where it went, not at the loop's next paint.
    ::InvalidateRect(m_pTracker->m_hWnd, nullptr, TRUE);
    ::UpdateWindow(m_pTracker->m_hWnd);
}

void CSplitterWnd::StopTracking(BOOL accept) {
    if (!m_bTracking) return;
    // Cleared first because giving up the focus or the capture below calls OnKillFocus or
    // OnCaptureChanged, which would otherwise cancel the tracking a second time.
    m_bTracking = false;
    const int hit = m_htTrack;
    m_htTrack = noHit;
    if (m_pTracker) {
        m_pTracker->DestroyWindow();
        delete m_pTracker;
        m_pTracker = nullptr;
    }
    if (std::exchange(m_bKeyboardTracking, false)) {
        // The keyboard goes back where it was before the bar is applied, which may move it again.
        CWnd* previous = CWnd::FromHandle(std::exchange(m_hWndPrevFocus, nullptr));
        // The focus is returned only while the splitter still holds it, so a window that has taken
        // it since keeps it.
        if (previous && CWnd::GetFocus() == this) previous->SetFocus();
    } else if (GetCapture() == this) {
        ReleaseCapture();
    }
    if (!accept) return;
    const Geometry g = geometryOf(this, m_dwSplitStyle);
    const int y = m_trackY;
    if (hit == vSplitterBox) {
        // SplitRow refuses a height too near an edge, so a plain click on the box, released at 3
        // with a minimum of 10, changes nothing.
        SplitRow(y);
    } else if (hit == splitterBar1 && m_nRows == 2) {
        // A row dragged below its minimum goes: the window is joined again.
        if (y < m_rows[0].nMinSize) {
            DeleteRow(0);
        } else if (g.areaHeight - y - kSplitBarHeight < m_rows[1].nMinSize) {
            DeleteRow(1);
        } else {
            m_rows[0].nIdealSize = y;
            RecalcLayout();
        }
    }
}

void CSplitterWnd::OnLButtonDown(UINT, POINT point) {
    if (m_bTracking) return;
    if (const int hit = HitTest(point)) StartTracking(hit);
}

void CSplitterWnd::OnMouseMove(UINT, POINT point) {
    if (!m_bTracking || m_bKeyboardTracking) return;
    const Geometry g = geometryOf(this, m_dwSplitStyle);
    // Under capture the pointer may be above or below the window, so its position can be negative
    // or too large.
    m_trackY = std::clamp(static_cast<int>(point.y), 0, g.areaHeight);
    MoveTracker();
}

void CSplitterWnd::OnLButtonUp(UINT, POINT point) {
    if (!m_bTracking || m_bKeyboardTracking) return;
    // The release point counts as the last move, so the drop is right even when no move message
    // came before it.
    OnMouseMove(0, point);
    StopTracking(TRUE);
}

void CSplitterWnd::OnCaptureChanged(CWnd* wnd) {
    // Another window taking the capture cancels the drag. The splitter's own release doesn't,
    // since StopTracking has cleared m_bTracking by then.
    if (m_bTracking && !m_bKeyboardTracking && wnd != this) StopTracking(FALSE);
}

void CSplitterWnd::OnKillFocus(CWnd* newWnd) {
    // The keyboard went elsewhere (a click, another window): the bar stays where it was, and the
    // focus is not taken back.
    if (m_bKeyboardTracking && newWnd != this) {
        // Forgetting the window first is what keeps StopTracking from setting the focus back.
        m_hWndPrevFocus = nullptr;
        StopTracking(FALSE);
    }
    CWnd::OnKillFocus(newWnd);
}

void CSplitterWnd::OnSize(UINT, int, int) { RecalcLayout(); }

LRESULT CSplitterWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        // Only the split box, the bar between the rows and the corner show: the panes cover the rest.
        CPaintDC dc(this);
        RECT rc;
        GetClientRect(&rc);
        dc.FillSolidRect(&rc, RGB(0xD4, 0xD0, 0xC8));
        const RECT box = GetSplitBoxRect();
        // The line covers the box's two lowest pixel rows, 5 and 6, and marks it off from the bar
        // below.
        if (box.bottom > box.top) dc.FillSolidRect(box.left, box.bottom - 2, box.right - box.left, 2, RGB(0x80, 0x80, 0x80));
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

void CSplitterWnd::OnDestroy() {
    // Cleared before StopTracking so that no focus is handed back while the window goes.
    m_hWndPrevFocus = nullptr;
    StopTracking(FALSE);
    // The pane pointers are dropped, not deleted; ForgetPane calls that come as the child windows
    // are destroyed then find nothing to do.
    m_panes[0] = m_panes[1] = nullptr;
    m_nRows = 0;
    dropBar(m_vbars[0]);
    dropBar(m_vbars[1]);
    dropBar(m_hbar);
    CWnd::OnDestroy();
}
