// Scroll bars, window scrolling and redrawing. A window made with WS_VSCROLL or WS_HSCROLL keeps Qt scroll
// bars along its right and bottom edges, outside its client area; the bars keep the window system's
// numbers (range, page, position, track position) and report the user's moves as WM_VSCROLL and
// WM_HSCROLL. Scrolling moves the pixels of the window's backing image and invalidates what it uncovers.
#pragma once

#include "platform/ui/scrolling/scrolltypes.h"
#include "platform/ui/window/wnd.h"

// A scroll-bar control: a child window that is one bar, reporting to its parent with its own handle in
// lParam. `style` holds SBS_VERT for an upright bar.
inline constexpr DWORD SBS_HORZ = 0x0000;
inline constexpr DWORD SBS_VERT = 0x0001;

class CScrollBar : public CWnd {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    UINT GetDlgCtrlID() const { return m_id; }
    int SetScrollInfo(const SCROLLINFO* info, BOOL redraw = TRUE);
    BOOL GetScrollInfo(SCROLLINFO* info, UINT mask = SIF_ALL);
    int SetScrollPos(int pos, BOOL redraw = TRUE);
    int GetScrollPos() const;
    void SetScrollRange(int minPos, int maxPos, BOOL redraw = TRUE);
    void ShowScrollBar(BOOL show = TRUE);
    BOOL EnableScrollBar(UINT arrows = ESB_ENABLE_BOTH);

private:
    UINT m_id = 0;
};

// The window system's calls. `bar` is SB_HORZ or SB_VERT for a window's own bars, SB_CTL for a
// scroll-bar control's handle. SetScrollInfo returns the position after the change: the position is
// kept within nMin .. nMax - nPage + 1 and the page within the range. A bar the range makes unnecessary
// is hidden, or only disabled with SIF_DISABLENOSCROLL.
int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL redraw);
BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info);
// The previous position; 0 on failure.
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw);
int GetScrollPos(HWND hwnd, int bar);
BOOL SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw);
BOOL GetScrollRange(HWND hwnd, int bar, int* minPos, int* maxPos);
BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show);
BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows);

// Moves the pixels of `scroll` (the client area when null) by dx, dy, keeping them inside `clip` (the
// client area when null); with SW_INVALIDATE the area they uncovered needs painting (SW_ERASE marks it
// for erasing), and an area that still needed painting moves with its pixels. `updateRect` receives the
// uncovered area's bounds. NULLREGION, SIMPLEREGION or COMPLEXREGION for the uncovered area; ERROR for
// a bad handle or a region given (regions are not kept as objects). Child windows do not move.
int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update, RECT* updateRect,
                   UINT flags);
// ScrollWindowEx with SW_INVALIDATE | SW_ERASE.
BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip);
// RDW_INVALIDATE or RDW_VALIDATE the area (the client area when null; RDW_ERASE marks it for erasing),
// then with RDW_UPDATENOW or RDW_ERASENOW send WM_PAINT at once. RDW_ALLCHILDREN does the same to the
// child windows under the area. A region must be null.
BOOL RedrawWindow(HWND hwnd, const RECT* update, HRGN region, UINT flags);
