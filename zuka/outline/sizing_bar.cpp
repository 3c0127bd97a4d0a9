// The resizable docking bar and its caption buttons.
#include "zuka/outline/sizing_bar.h"

#include <algorithm>

#include <QWidget>

#include "platform/base/hooks.h"
#include "platform/ui/commands/menu.h"
#include "platform/ui/dialogs/controls.h"
#include "platform/ui/frames/frame.h"
#include "platform/ui/input/input.h"
#include "platform/ui/paint/dc.h"

namespace {
// Draws, sizes and docks a control bar and the small buttons in its caption. The docking side
// cached in m_nDockBarID steers geometry, hit tests and painting: after a place or size change it
// is read again, then PlaceEdgeAndButtons works out the sizing edge and button positions, and
// LayoutContents runs last. A press on the edge runs BeginTrack, TrackTo and EndTrack, which
// stores the new thickness and has the frame lay itself out again, with CalcFixedLayout supplying
// that thickness. Button clicks come back as posted WM_COMMAND messages through OnCommand to
// OnButton.
constexpr UINT kHitSize = 4;  // HTSIZE
constexpr int kButtonSize = 12;
constexpr int kButtonStep = 14;
constexpr int kIconSize = 13;

// A raised 3-D rectangle: highlight on the top and left, shadow on the bottom and right.
void Draw3dRect(CDC& dc, int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight) {
    // The light lines stop one pixel short, leaving the far corners to the shadow: at cx 12 the
    // top line covers x to x + 10 and the right line takes x + 11.
    dc.FillSolidRect(x, y, cx - 1, 1, topLeft);
    dc.FillSolidRect(x, y, 1, cy - 1, topLeft);
    dc.FillSolidRect(x + cx - 1, y, 1, cy, bottomRight);
    dc.FillSolidRect(x, y + cy - 1, cx, 1, bottomRight);
}

// Null for a window that is no control bar, a bar without a dock site, or a frame of another type,
// so callers test the result.
CFrameWnd* FrameOf(CWnd* wnd) {
    CDockSite* site = nullptr;
    if (auto* bar = dynamic_cast<CControlBar*>(wnd)) site = bar->GetDockSite();
    return site ? dynamic_cast<CFrameWnd*>(site->GetFrame()) : nullptr;
}
}  // namespace

// ---- CCJButton -----------------------------------------------------------------------------------------

BOOL CCJButton::Create(CWnd* parent, UINT id) {
    m_id = id;
    if (!CreateEx(WS_CHILD | WS_VISIBLE, "", RECT{0, 0, kButtonSize, kButtonSize}, parent)) return FALSE;
    ShowWindow(SW_SHOW);
    return TRUE;
}

void CCJButton::SetIcon(CImageList* images, int index, int cx, int cy) {
    m_images = images;
    m_icon = index;
    m_iconSize = SIZE{cx, cy};
    // An icon may be set before the window exists; then there is nothing to repaint yet.
    if (m_hWnd) InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CCJButton::SetToolTip(const char* text) {
    m_tip = text ? text : "";
    if (QWidget* w = GetWidget()) w->setToolTip(ui_internal::QtText(m_tip));
}

void CCJButton::DrawItem(CDC* dc) {
    RECT rc{};
    GetClientRect(&rc);
    const int cx = rc.right - rc.left, cy = rc.bottom - rc.top;
    dc->FillSolidRect(&rc, GetSysColor(COLOR_BTNFACE));
    if (!m_bFlat) {
        const COLORREF hi = GetSysColor(COLOR_BTNHIGHLIGHT), dark = GetSysColor(COLOR_3DDKSHADOW);
        const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW), face = GetSysColor(COLOR_BTNFACE);
        // Two nested one-pixel frames, the inner one inset by 1 and so 2 smaller each way.
        // Swapping the light and dark sides makes the face look sunken.
        if (m_bPressed) {
            Draw3dRect(*dc, 0, 0, cx, cy, dark, hi);
            Draw3dRect(*dc, 1, 1, cx - 2, cy - 2, shadow, face);
        } else {
            Draw3dRect(*dc, 0, 0, cx, cy, hi, dark);
            Draw3dRect(*dc, 1, 1, cx - 2, cy - 2, face, shadow);
        }
    }
    dc->SetBkMode(TRANSPARENT);
    if (m_images && m_icon >= 0) {
        const int shift = m_bPressed ? 1 : 0;
        // Centred, with a one-pixel shift while pressed. A 13-pixel icon on a 12-pixel face gives
        // (12 - 13) / 2, which truncates to 0, so it starts at 0, or at 1 when pressed.
        m_images->Draw(dc, m_icon, POINT{(cx - m_iconSize.cx) / 2 + shift, (cy - m_iconSize.cy) / 2 + shift},
                       ILD_TRANSPARENT);
    }
}

void CCJButton::OnLButtonDown(UINT, POINT) {
    m_bPressed = 1;
    // With the capture held, the release arrives here even when the pointer has left the button.
    SetCapture();
    InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CCJButton::OnLButtonUp(UINT, POINT point) {
    // Remembered before the flag is cleared: a click counts only when the press began on this
    // button and the release falls inside it.
    const bool was = m_bPressed != 0;
    m_bPressed = 0;
    if (GetCapture() == this) ReleaseCapture();
    InvalidateRect(m_hWnd, nullptr, TRUE);
    RECT rc{};
    GetClientRect(&rc);
    const bool inside = point.x >= rc.left && point.x < rc.right && point.y >= rc.top && point.y < rc.bottom;
    // Posted, not sent, so the parent hides or redocks the bar after this mouse handler has
    // returned.
    if (was && inside && GetParent()) GetParent()->PostMessage(WM_COMMAND, m_id, 0);
}

LRESULT CCJButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        CPaintDC dc(this);
        DrawItem(&dc);
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

// ---- CCJControlBar -------------------------------------------------------------------------------------

CCJControlBar::CCJControlBar() = default;
CCJControlBar::~CCJControlBar() = default;

BOOL CCJControlBar::Create(CWnd* parent, UINT id, const char* title, SIZE defaultSize, DWORD style) {
    // All three sizes start equal and then part: a drag changes only the height for top and bottom
    // docking, or only the width for left and right.
    m_sizeHorz = m_sizeVert = m_sizeFloat = defaultSize;
    return CreateBar(parent, (style & (WS_CHILD | WS_VISIBLE)) | (style & CBRS_ALL), id, title);
}

CImageList* CCJControlBar::SetButtonImageList(CImageList* images) {
    CImageList* old = m_pButtonImages;
    m_pButtonImages = images;
    // Hands the new list on to the buttons, if they exist and the bar is docked.
    PlaceEdgeAndButtons();
    return old;
}

// Also true before the first placement, while the cached dock bar id is still 0.
BOOL CCJControlBar::IsFloating() const { return !IsHorz() && !IsVert(); }

CCJButton* CCJControlBar::GetButton(UINT id) {
    for (CCJButton* b : {&m_btnHide, &m_btnToggle, &m_btnFold, &m_btnExpand, &m_btnAnalyse})
        if (b->GetDlgCtrlID() == id) return b;
    return nullptr;
}

int CCJControlBar::OnCreate(CREATESTRUCT* cs) {
    if (CControlBar::OnCreate(cs) == -1) return -1;
    if (m_bButtons) {
        struct Row {
            CCJButton* button;
            UINT id;
            const char* tip;
        };
        const Row rows[] = {
            {&m_btnHide, kBarButtonHide, "Hide Docked Window"},
            {&m_btnToggle, kBarButtonToggle, "Minimize Docked Window"},
            {&m_btnFold, kBarButtonFold, "\x90\xdc\x82\xe8\x8f\xf4\x82\xdd" /* 折り畳み */},
            {&m_btnExpand, kBarButtonExpand, nullptr},
            {&m_btnAnalyse, kBarButtonAnalyse, nullptr},
        };
        for (const Row& row : rows) {
            // Returning -1 from OnCreate makes the creation of the whole bar fail.
            if (!row.button->Create(this, row.id)) return -1;
            row.button->m_bFlat = 0;
            if (row.tip) row.button->SetToolTip(row.tip);
        }
        m_btnHide.SetIcon(m_pButtonImages, 0, kIconSize, kIconSize);
    }
    return 0;
}

void CCJControlBar::OnBarPlaced() {
    // Read first, because the placement below and IsHorz, IsVert and IsFloating all go by the
    // cached id.
    m_nDockBarID = GetDockBarID();
    PlaceEdgeAndButtons();
    LayoutContents();
}

void CCJControlBar::OnSize(UINT, int, int) {
    m_nDockBarID = GetDockBarID();
    PlaceEdgeAndButtons();
    LayoutContents();
}

RECT CCJControlBar::GetInsideRect() const {
    RECT rc{};
    GetClientRect(&rc);
    // A margin of 2 pixels, plus the edge on its side. A left-docked bar of 200 by 100 with an
    // edge of 5 keeps {2, 2, 193, 94}; a floating bar keeps its whole client area.
    const int e = m_cxEdge;
    switch (m_nDockBarID) {
    case AFX_IDW_DOCKBAR_TOP: return RECT{rc.left + 2, rc.top + 2, rc.right - 2, rc.bottom - e - 2};
    case AFX_IDW_DOCKBAR_LEFT: return RECT{rc.left + 2, rc.top + 2, rc.right - e - 2, rc.bottom - 6};
    case AFX_IDW_DOCKBAR_RIGHT: return RECT{rc.left + e + 2, rc.top + 2, rc.right - 2, rc.bottom - 6};
    case AFX_IDW_DOCKBAR_BOTTOM: return RECT{rc.left + 2, rc.top + e + 2, rc.right - 2, rc.bottom - 2};
    default: return rc;
    }
}

void CCJControlBar::PlaceEdgeAndButtons() {
    RECT rc{};
    GetClientRect(&rc);
    // Starts one pixel inside the window and is then narrowed to a strip on the side facing the
    // frame's client area. Docked left at 200 by 100 with an edge of 5, it becomes {194, 1, 199,
    // 99}. Floating leaves it empty.
    RECT edge{rc.left + 1, rc.top + 1, rc.right - 1, rc.bottom - 1};
    const int e = m_cxEdge;
    switch (m_nDockBarID) {
    case AFX_IDW_DOCKBAR_TOP: edge.top = edge.bottom - e; break;
    case AFX_IDW_DOCKBAR_LEFT: edge.left = edge.right - e; break;
    case AFX_IDW_DOCKBAR_RIGHT: edge.right = edge.left + e; break;
    case AFX_IDW_DOCKBAR_BOTTOM: edge.bottom = edge.top + e; break;
    default: edge = RECT{}; break;
    }
    m_rcEdge = edge;
    if (m_bButtons && m_btnHide.GetSafeHwnd()) {
        CCJButton* order[] = {&m_btnHide, &m_btnToggle, &m_btnFold, &m_btnExpand, &m_btnAnalyse};
        // Runs parallel to order, so both arrays must change together. Only the toggle button's
        // image depends on the docking direction.
        const int icons[] = {0, IsVert() ? 1 : 2, 4, 3, 5};
        const RECT inside = GetInsideRect();
        for (int i = 0; i < 5; ++i) {
            if (IsFloating()) {
                order[i]->ShowWindow(SW_HIDE);
                continue;
            }
            int x, y;
            // A bar docked at the top or bottom stacks its buttons down the left; one docked at a
            // side lines them up from the right end leftwards, 14 pixels apart.
            if (IsHorz()) {
                x = inside.left + 2;
                y = inside.top + 3 + i * kButtonStep;
            } else {
                x = inside.right - 17 + (inside.left == 0 ? 0 : 0) - i * kButtonStep;
                y = inside.top + 3;
            }
            order[i]->MoveWindow(x, y, kButtonSize, kButtonSize);
            order[i]->SetIcon(m_pButtonImages, icons[i], kIconSize, kIconSize);
            order[i]->ShowWindow(SW_SHOW);
        }
    }
    if (m_hWnd) InvalidateRect(m_hWnd, nullptr, TRUE);
}

SIZE CCJControlBar::CalcFixedLayout(BOOL bStretch, BOOL bHorz) {
    // Without a frame the client rectangle stays zero, and an unstretched bar is then 4 pixels
    // long. Only the thickness comes from the bar's own stored size.
    CFrameWnd* frame = FrameOf(this);
    RECT client{};
    if (frame) frame->GetClientRect(&client);
    if (bHorz) return SIZE{bStretch ? 32767 : client.right - client.left + 4, m_sizeHorz.cy};
    return SIZE{m_sizeVert.cx, bStretch ? 32767 : client.bottom - client.top + 4};
}

SIZE CCJControlBar::CalcDynamicLayout(int nLength, DWORD dwMode) {
    if (dwMode & (LM_HORZDOCK | LM_VERTDOCK)) {
        return CalcFixedLayout((dwMode & LM_STRETCH) ? TRUE : FALSE, (dwMode & LM_HORZDOCK) ? TRUE : FALSE);
    }
    if (dwMode & LM_MRUWIDTH) return m_sizeFloat;
    // A commit stores the width as given, without applying the minimum.
    if (dwMode & LM_COMMIT) {
        m_sizeFloat.cx = nLength;
        return SIZE{nLength, m_sizeFloat.cy};
    }
    // Here nLength is a height, and it is stored at once. The last return below only tries a width
    // and leaves m_sizeFloat alone: 20 against a minimum of 32 answers 32.
    if (dwMode & LM_LENGTHY) {
        m_sizeFloat.cy = std::max<LONG>(m_sizeMin.cy, nLength);
        return SIZE{m_sizeFloat.cx, m_sizeFloat.cy};
    }
    return SIZE{std::max<LONG>(m_sizeMin.cx, nLength), m_sizeFloat.cy};
}

UINT CCJControlBar::HitTestBar(POINT p) const {
    if (IsFloating()) return HTCLIENT;
    const RECT& e = m_rcEdge;
    // Right and bottom are exclusive, so the empty edge rectangle can never be hit.
    return p.x >= e.left && p.x < e.right && p.y >= e.top && p.y < e.bottom ? kHitSize : HTCLIENT;
}

void CCJControlBar::BeginTrack(POINT point) {
    if (m_bTracking || IsFloating()) return;
    m_bTracking = 1;
    SetCapture();
    m_rcTracker = m_rcEdge;
    if (IsVert()) m_rcTracker.bottom -= 4;
    // The drag is measured from centre to centre of the tracker, matching how TrackTo records the
    // current point.
    m_ptTrackStart = POINT{(m_rcTracker.left + m_rcTracker.right) / 2, (m_rcTracker.top + m_rcTracker.bottom) / 2};
    m_ptTrackNow = m_ptTrackStart;
}

void CCJControlBar::TrackTo(POINT point) {
    if (!m_bTracking) return;
    // The tracker follows the pointer across the edge only.
    if (IsHorz()) {
        // Measured from the tracker's present centre, so repeated moves do not add up. A tracker
        // from 194 to 199 has its centre at 196; a pointer at 250 moves the sideways case by 54,
        // to 248 and 253.
        const int dy = point.y - (m_rcTracker.top + m_rcTracker.bottom) / 2;
        m_rcTracker.top += dy;
        m_rcTracker.bottom += dy;
    } else {
        const int dx = point.x - (m_rcTracker.left + m_rcTracker.right) / 2;
        m_rcTracker.left += dx;
        m_rcTracker.right += dx;
    }
    m_ptTrackNow = POINT{(m_rcTracker.left + m_rcTracker.right) / 2, (m_rcTracker.top + m_rcTracker.bottom) / 2};
}

void CCJControlBar::EndTrack(bool accept) {
    if (!m_bTracking) return;
    // Cleared before the capture is released, so a capture change reported meanwhile finds no drag
    // to cancel.
    m_bTracking = 0;
    if (GetCapture() == this) ReleaseCapture();
    if (!accept) return;
    const int dx = m_ptTrackNow.x - m_ptTrackStart.x, dy = m_ptTrackNow.y - m_ptTrackStart.y;
    const bool horz = IsHorz() != FALSE;
    int size = horz ? m_sizeHorz.cy : m_sizeVert.cx;
    int change = 0;
    // Moving the edge away from the docking side makes the bar grow, so right and bottom flip the
    // sign: docked right, a move of -30 turns 200 into 230.
    switch (m_nDockBarID) {
    case AFX_IDW_DOCKBAR_TOP: change = dy; break;
    case AFX_IDW_DOCKBAR_LEFT: change = dx; break;
    case AFX_IDW_DOCKBAR_RIGHT: change = -dx; break;
    case AFX_IDW_DOCKBAR_BOTTOM: change = -dy; break;
    default: break;
    }
    RECT client{};
    if (CFrameWnd* frame = FrameOf(this)) frame->GetClientRect(&client);
    // The bar may grow by at most the frame's client extent: 200 now and a client width of 500
    // allow 700. With no frame it can only shrink.
    const int largest = (horz ? client.bottom - client.top : client.right - client.left) + size;
    const int smallest = horz ? m_sizeMin.cy : m_sizeMin.cx;
    // The smallest size wins when the limits cross.
    size = std::max(smallest, std::min(size + change, largest));
    if (horz) m_sizeHorz.cy = size;
    else m_sizeVert.cx = size;
    // The stored size shows only once the frame lays out its bars again.
    if (CFrameWnd* frame = FrameOf(this)) frame->RecalcLayout();
}

void CCJControlBar::ToggleDocking() {
    CDockSite* site = GetDockSite();
    if (!site) return;
    if (IsFloating()) {
        // Docks at the left whatever side the bar had before; the other way, it floats with its
        // corner where the window's corner was on the screen.
        site->DockControlBar(this, AFX_IDW_DOCKBAR_LEFT);
    } else {
        POINT at{0, 0};
        ClientToScreen(&at);
        site->FloatControlBar(this, at);
    }
    // The dock bar has changed, so the cached id must be refreshed before anything is placed by
    // it.
    m_nDockBarID = GetDockBarID();
    PlaceEdgeAndButtons();
    LayoutContents();
}

void CCJControlBar::OnLButtonDown(UINT nFlags, POINT point) {
    if (HitTestBar(point) == kHitSize) {
        BeginTrack(point);
        return;
    }
    Default();
}

void CCJControlBar::OnMouseMove(UINT nFlags, POINT point) {
    if (m_bTracking) TrackTo(point);
    else Default();
}

void CCJControlBar::OnLButtonUp(UINT nFlags, POINT point) {
    if (m_bTracking) {
        // Takes in the release point first, so the final position counts even without a mouse move
        // just before it.
        TrackTo(point);
        EndTrack(true);
        return;
    }
    Default();
}

void CCJControlBar::OnLButtonDblClk(UINT nFlags, POINT point) {
    if (HitTestBar(point) == HTCLIENT) ToggleDocking();
}

BOOL CCJControlBar::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) {
    // The message carries no position, so the pointer is read in screen coordinates and converted
    // for the hit test.
    POINT p{};
    GetCursorPos(&p);
    ScreenToClient(&p);
    if (!m_bTracking && HitTestBar(p) == kHitSize) {
        // The static initialiser runs once, at the first hover over an edge, so both cursors are
        // defined before either is loaded.
        static const bool defined = [] {
            DefineCursorResource(kCursorSplitLeftRight, CursorLook::SplitLeftRight);
            DefineCursorResource(kCursorSplitUpDown, CursorLook::SplitUpDown);
            return true;
        }();
        (void)defined;
        SetCursor(LoadCursorResource(IsHorz() ? kCursorSplitUpDown : kCursorSplitLeftRight));
        return TRUE;
    }
    return CControlBar::OnSetCursor(wnd, hitTest, message);
}

void CCJControlBar::OnCaptureChanged(CWnd* wnd) {
    // Losing the capture to another window ends the drag without accepting it, and the stored size
    // stays as it was.
    if (m_bTracking && wnd != this) EndTrack(false);
    Default();
}

void CCJControlBar::OnContextMenu(CWnd* wnd, POINT point) {
    // With no menu number set, the message ends here and gets no default handling.
    if (!m_nMenuID) return;
    Default();
}

void CCJControlBar::OnButton(UINT id) {
    if (id == kBarButtonHide) {
        if (CDockSite* site = GetDockSite()) site->ShowControlBar(this, FALSE, FALSE);
    } else if (id == kBarButtonToggle) {
        ToggleDocking();
    }
}

BOOL CCJControlBar::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = static_cast<UINT>(wParam & 0xFFFF);
    // Buttons not yet created hold id 0, so command 0 would match the hide button; the window test
    // keeps such commands for the base class.
    if (GetButton(id) && m_btnHide.GetSafeHwnd()) {
        OnButton(id);
        return TRUE;
    }
    return CControlBar::OnCommand(wParam, lParam);
}

void CCJControlBar::Paint() {
    // Made even for a floating bar, since constructing it is what validates the area to be
    // painted.
    CPaintDC dc(this);
    RECT rc{};
    GetClientRect(&rc);
    dc.FillSolidRect(&rc, GetSysColor(COLOR_BTNFACE));
    if (IsFloating()) return;
    const COLORREF hi = GetSysColor(COLOR_BTNHIGHLIGHT), shadow = GetSysColor(COLOR_BTNSHADOW);
    const RECT& e = m_rcEdge;
    Draw3dRect(dc, e.left, e.top, e.right - e.left, e.bottom - e.top, hi, shadow);
    if (!m_bGripper) return;
    RECT in = GetInsideRect();
    if (IsHorz()) {
        // Vertical lines at the left, below the buttons.
        const int top = in.top + 3 + (m_bButtons ? 72 : 1);
        // The length is held at 0 or more, for a bar too short to have room below its buttons.
        for (int i = 0; i < 2; ++i)
            Draw3dRect(dc, in.left + 3 + i * 4, top, 3, std::max(0, static_cast<int>(in.bottom - 3 - top)), hi, shadow);
    } else {
        // The leftmost button starts at in.right - 73, so the lines stop at in.right - 76.
        const int right = in.right - 4 - (m_bButtons ? 72 : 2);
        for (int i = 0; i < 2; ++i)
            Draw3dRect(dc, in.left + 4, in.top + 4 + i * 4, std::max(0, static_cast<int>(right - in.left - 4)), 3, hi, shadow);
    }
}

LRESULT CCJControlBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        Paint();
        return 0;
    }
    return CControlBar::WindowProc(message, wParam, lParam);
}
