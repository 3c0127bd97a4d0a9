// Window rectangles, coordinates and top-level placement, for windows of this thread and, through
// UM_PLACEWINDOW, for the main window of another instance.
#include "platform/ui/input/placement.h"

#include <algorithm>

#include <QMdiSubWindow>
#include <QWidget>

#include "platform/base/messages.h"
#include "platform/ui/window/ui_internal.h"

namespace {

// What UM_PLACEWINDOW asks (its wParam); lParam carries the show command for kShow.
enum PlaceRequest : WPARAM {
    // These numbers travel as the wParam of UM_PLACEWINDOW and are read back by
    // AnswerPlacementRequest, so asker and answerer must agree on them. Zero is no request and is
    // answered with 0.
    kPlaceShow = 1,
    kPlaceForeground = 2,
    kPlaceIsIconic = 3,
    kPlaceIsZoomed = 4,
    kPlaceIsVisible = 5,
};

// Null for a null handle, for one FromHandle does not know, and for a CWnd without a widget.
// Callers take null either as failure or as the cue to try askElsewhere.
QWidget* localWidget(HWND hwnd) {
    CWnd* w = hwnd ? CWnd::FromHandle(hwnd) : nullptr;
    return w ? w->GetWidget() : nullptr;
}

// A window of another thread or instance is asked; it answers only when it is a window of ours.
LRESULT askElsewhere(HWND hwnd, PlaceRequest request, LPARAM value = 0) {
    // The 0 returned here is also a plain "no", so callers cannot tell a hidden window from a dead
    // handle. Windows of this thread stop here because the callers have already tried them
    // locally.
    if (!hwnd || IsWindowOfThisThread(hwnd) || !IsWindow(hwnd)) return 0;
    return ::SendMessage(hwnd, UM_PLACEWINDOW, request, value);
}

// RECT's right and bottom lie one past the last pixel, while QRect::right() is the last pixel
// itself. With left 10 and width 100 the result is 110, where r.right() would give 109.
RECT geometryRectOf(const QRect& r) { return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

// The subwindow that frames a document window of a multiple-document frame; null for other widgets.
// Its rectangle, caption and border included, is the document window's as the system has it.
QMdiSubWindow* mdiFrameOf(const QWidget* w) { return qobject_cast<QMdiSubWindow*>(w->parentWidget()); }

// The result is in screen coordinates in all three cases. Only a top-level window has a frame of
// its own to include; a plain child is just its widget's area.
QRect windowRectOf(const QWidget* w) {
    if (w->isWindow()) return w->frameGeometry();
    if (const QMdiSubWindow* sub = mdiFrameOf(w)) return QRect(sub->mapToGlobal(QPoint(0, 0)), sub->size());
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

// Shows the widget without making it the active window.
void showPassive(QWidget* w, bool normal) {
    // The old setting is put back afterwards, so a later ordinary show of the same widget can
    // activate it again. With `normal` false a top-level window keeps its minimised or maximised
    // state.
    const bool had = w->testAttribute(Qt::WA_ShowWithoutActivating);
    w->setAttribute(Qt::WA_ShowWithoutActivating, true);
    if (normal && w->isWindow()) w->showNormal();
    else w->show();
    w->setAttribute(Qt::WA_ShowWithoutActivating, had);
}

// The position and outer size of a window: a top-level window's frame on the screen, a child in its
// parent's client area.
void placeWindow(QWidget* w, int x, int y, int width, int height) {
    if (QMdiSubWindow* sub = mdiFrameOf(w)) {
        // A document window moves with its frame, in the client area's coordinates.
        if (sub->isMaximized() || sub->isMinimized()) sub->showNormal();
        sub->setGeometry(x, y, std::max(0, width), std::max(0, height));
        return;
    }
    if (!w->isWindow()) {
        w->setGeometry(x, y, std::max(0, width), std::max(0, height));
        return;
    }
    // resize() takes the size inside the frame, so the frame's thickness is subtracted from the
    // outer size asked for. With a frame of 816x639 around 800x600, a request for 400x300 resizes
    // to 384x261.
    const QRect frame = w->frameGeometry(), inner = w->geometry();
    w->move(x, y);  // a top-level widget's position is its frame's
    w->resize(std::max(0, width - (frame.width() - inner.width())), std::max(0, height - (frame.height() - inner.height())));
}

void setTopmost(QWidget* w, bool topmost, bool activate) {
    if (!w->isWindow()) return;
    // The flag is touched only when it really changes, which spares an already correct window from
    // being hidden and shown again.
    if (w->windowFlags().testFlag(Qt::WindowStaysOnTopHint) != topmost) {
        // Qt hides a window whose flags change; it comes back where it was.
        const bool visible = w->isVisible();
        const QPoint at = w->pos();
        w->setWindowFlag(Qt::WindowStaysOnTopHint, topmost);
        w->move(at);
        if (visible) {
            if (activate) w->show();
            else showPassive(w, false);
        }
    }
    // This also runs when the flag was already set, so asking again brings the window to the
    // front. Clearing the flag leaves the order alone.
    if (topmost) w->raise();
}

}  // namespace

namespace ui_internal {

// The result is whether the widget was visible before the command, not whether the command worked,
// so it is read before the switch. A child has no minimised or maximised state here and is merely
// shown.
BOOL ApplyShowCommand(QWidget* w, int command) {
    const BOOL wasVisible = w->isVisible() ? TRUE : FALSE;
    const bool top = w->isWindow();
    switch (command) {
    case SW_HIDE: w->hide(); break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
        if (top) w->showMinimized();
        else w->show();
        break;
    case SW_SHOWMAXIMIZED:
        if (top) w->showMaximized();
        else w->show();
        break;
    case SW_RESTORE:
        // A minimised window goes back to what it was before, maximised included.
        if (top && w->isMinimized() && (w->windowState() & Qt::WindowMaximized)) {
            // Only the minimised bit is cleared: minimised plus maximised becomes maximised.
            // showNormal() would drop both.
            w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
            w->show();
            break;
        }
        [[fallthrough]];
    case SW_SHOWNORMAL:
        if (top) w->showNormal();
        else w->show();
        break;
    case SW_SHOWNOACTIVATE: showPassive(w, true); break;
    case SW_SHOWNA: showPassive(w, false); break;
    default: w->show(); break;
    }
    return wasVisible;
}

LRESULT AnswerPlacementRequest(CWnd* wnd, WPARAM request, LPARAM value) {
    QWidget* w = wnd->GetWidget();
    // Only a top-level window places itself for another instance, and only as the commands say.
    if (!w || !w->isWindow()) return 0;
    switch (request) {
    case kPlaceShow:
        // The range is tested on the full LPARAM before it is narrowed to int, so a large value
        // cannot be cut down to a valid command.
        if (value < SW_HIDE || value > SW_RESTORE) return 0;
        return ApplyShowCommand(w, static_cast<int>(value));
    case kPlaceForeground: return ::SetForegroundWindow(wnd->m_hWnd);
    case kPlaceIsIconic: return w->isMinimized() ? TRUE : FALSE;
    case kPlaceIsZoomed: return w->isMaximized() ? TRUE : FALSE;
    case kPlaceIsVisible: return w->isVisible() ? TRUE : FALSE;
    default: return 0;
    }
}

}  // namespace ui_internal

// ---- Handles ----------------------------------------------------------------------------------------

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
    // Other instances are not asked for rectangles: without a local widget the call fails and
    // `rect` stays as it was.
    QWidget* w = localWidget(hwnd);
    if (!w || !rect) return FALSE;
    *rect = geometryRectOf(windowRectOf(w));
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
    CWnd* w = hwnd ? CWnd::FromHandle(hwnd) : nullptr;
    if (!w || !rect) return FALSE;
    w->GetClientRect(rect);
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    QWidget* w = localWidget(hwnd);
    if (!w) return FALSE;
    placeWindow(w, x, y, width, height);
    if (repaint) w->update();
    return TRUE;
}

// Stacking comes first, then geometry, then visibility. A sibling that cannot be used is passed
// over silently, and the call still returns TRUE.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
    QWidget* w = localWidget(hwnd);
    if (!w) return FALSE;
    const bool activate = !(flags & SWP_NOACTIVATE);
    if (!(flags & SWP_NOZORDER)) {
        if (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
            setTopmost(w, insertAfter == HWND_TOPMOST, activate);
        } else if (insertAfter == HWND_TOP) {
            // HWND_TOP is null, so a null `insertAfter` means "to the front"; only SWP_NOZORDER
            // leaves the order alone.
            w->raise();
        } else if (insertAfter == HWND_BOTTOM) {
            w->lower();
        } else if (QWidget* sibling = localWidget(insertAfter); sibling && sibling->parentWidget() == w->parentWidget()) {
            w->stackUnder(sibling);
        }
    }
    if ((flags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE)) {
        // placeWindow expects a top-level window's outer size. Feeding it the inner 800 of an 816
        // wide frame would shrink the window to 784 on a mere move.
        const QRect now = w->isWindow() ? w->frameGeometry() : w->geometry();
        if (flags & SWP_NOMOVE) x = now.x(), y = now.y();
        if (flags & SWP_NOSIZE) width = now.width(), height = now.height();
        placeWindow(w, x, y, width, height);
    }
    if (flags & SWP_HIDEWINDOW) w->hide();
    else if (flags & SWP_SHOWWINDOW) {
        if (activate) w->show();
        else showPassive(w, false);
    }
    if (!(flags & SWP_NOREDRAW)) w->update();
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* point) {
    QWidget* w = localWidget(hwnd);
    if (!w || !point) return FALSE;
    const QPoint p = w->mapToGlobal(QPoint(point->x, point->y));
    *point = POINT{p.x(), p.y()};
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
    QWidget* w = localWidget(hwnd);
    if (!w || !point) return FALSE;
    const QPoint p = w->mapFromGlobal(QPoint(point->x, point->y));
    *point = POINT{p.x(), p.y()};
    return TRUE;
}

int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
    QWidget* a = localWidget(from);
    QWidget* b = localWidget(to);
    // Null stands for the screen, but a handle without a widget is an error. As 0 is also a valid
    // offset, the last error tells the two apart, which is why success resets it below.
    if ((from && !a) || (to && !b)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // One offset serves all points. From a window at (100,50) to one at (30,20) it is (70,30), so
    // (5,5) becomes (75,35).
    const QPoint origin = (a ? a->mapToGlobal(QPoint(0, 0)) : QPoint(0, 0)) - (b ? b->mapToGlobal(QPoint(0, 0)) : QPoint(0, 0));
    for (UINT i = 0; points && i < count; ++i) {
        points[i].x += origin.x();
        points[i].y += origin.y();
    }
    SetLastError(ERROR_SUCCESS);
    // The x offset is in the low word and y in the high word, each cut to 16 bits; -10 is stored
    // as 0xFFF6 and must be read back as signed.
    return static_cast<int>(MAKELONG(static_cast<WORD>(origin.x()), static_cast<WORD>(origin.y())));
}

BOOL ShowWindow(HWND hwnd, int command) {
    if (CWnd* w = hwnd ? CWnd::FromHandle(hwnd) : nullptr) return w->ShowWindow(command);
    return static_cast<BOOL>(askElsewhere(hwnd, kPlaceShow, command));
}

BOOL IsWindowVisible(HWND hwnd) {
    // Qt counts a widget as visible only while its ancestors are shown too.
    if (QWidget* w = localWidget(hwnd)) return w->isVisible() ? TRUE : FALSE;
    return static_cast<BOOL>(askElsewhere(hwnd, kPlaceIsVisible));
}

BOOL IsIconic(HWND hwnd) {
    if (QWidget* w = localWidget(hwnd)) return w->isWindow() && w->isMinimized() ? TRUE : FALSE;
    return static_cast<BOOL>(askElsewhere(hwnd, kPlaceIsIconic));
}

BOOL IsZoomed(HWND hwnd) {
    if (QWidget* w = localWidget(hwnd)) return w->isWindow() && w->isMaximized() ? TRUE : FALSE;
    return static_cast<BOOL>(askElsewhere(hwnd, kPlaceIsZoomed));
}

BOOL SetForegroundWindow(HWND hwnd) {
    if (QWidget* w = localWidget(hwnd)) {
        // A child's handle brings up the whole top-level window around it. TRUE means activation
        // was requested, not that it has happened.
        QWidget* top = w->window();
        top->raise();
        top->activateWindow();
        return TRUE;
    }
    return static_cast<BOOL>(askElsewhere(hwnd, kPlaceForeground));
}

// ---- CWnd ------------------------------------------------------------------------------------------

void CWnd::GetWindowRect(RECT* rect) const {
    // A failure yields an empty rectangle instead of leaving the caller's old contents.
    if (rect && !::GetWindowRect(m_hWnd, rect)) *rect = RECT{0, 0, 0, 0};
}
BOOL CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint) {
    return ::MoveWindow(m_hWnd, x, y, width, height, repaint);
}
BOOL CWnd::MoveWindow(const RECT* rect, BOOL repaint) {
    // Edges become a size: {10,20,110,70} is placed at (10,20) as 100x50.
    return rect ? ::MoveWindow(m_hWnd, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, repaint)
                : FALSE;
}
BOOL CWnd::SetWindowPos(HWND insertAfter, int x, int y, int width, int height, UINT flags) {
    return ::SetWindowPos(m_hWnd, insertAfter, x, y, width, height, flags);
}
void CWnd::ClientToScreen(POINT* point) const { ::ClientToScreen(m_hWnd, point); }
void CWnd::ScreenToClient(POINT* point) const { ::ScreenToClient(m_hWnd, point); }
namespace {
// Both corners move by the same offset, so the size is kept. If the mapping fails, the corners,
// and so the rectangle, are unchanged.
void mapRect(HWND from, HWND to, RECT* rect) {
    if (!rect) return;
    POINT corners[2] = {{rect->left, rect->top}, {rect->right, rect->bottom}};
    MapWindowPoints(from, to, corners, 2);
    *rect = RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}
}  // namespace
void CWnd::ClientToScreen(RECT* rect) const { mapRect(m_hWnd, nullptr, rect); }
void CWnd::ScreenToClient(RECT* rect) const { mapRect(nullptr, m_hWnd, rect); }
BOOL CWnd::IsIconic() const { return ::IsIconic(m_hWnd); }
BOOL CWnd::IsZoomed() const { return ::IsZoomed(m_hWnd); }
BOOL CWnd::SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }
