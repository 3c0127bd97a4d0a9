// Activation, the wheel, context menus, the mouse pointer and capture: the Qt events of a window that
// are not keys, buttons or the input method's text, and what the default window procedure does with
// the messages they become.
#include "platform/ui/input/input.h"
#include "platform/ui/commands/menu.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>

#include "platform/base/hooks.h"
#include "platform/base/messages.h"
#include "platform/ui/input/ime.h"
#include "platform/ui/window/ui_internal.h"
#include "platform/ui/window/winapp.h"
#include "zkutil/zkutil.h"

namespace {

using ui_internal::WndWidget;

thread_local HWND t_capture = nullptr;
// The top-level window that was deactivated last, until the next one is activated: the "other window"
// both activation messages name.
thread_local HWND t_lastDeactivated = nullptr;
thread_local bool t_appActive = false;
// A top-level window being activated by a click, for WA_CLICKACTIVE.
thread_local QPointer<QWidget> t_clickActivating;
// The window whose pointer shape SetCursor sets: the one the last WM_SETCURSOR was about.
thread_local QPointer<QWidget> t_cursorWidget;
thread_local HCURSOR t_cursor = nullptr;
thread_local int t_cursorCount = 0;
// Begun and not yet ended wait cursors.
thread_local int t_waitCount = 0;
thread_local unsigned t_waitsShown = 0;  // times the wait cursor came up
// Whether the shape over all windows below is Qt's override cursor now; nobody else sets one.
thread_local bool t_overriding = false;

struct CursorShape {
    ULONG_PTR id;
    Qt::CursorShape shape;
};

constexpr CursorShape kCursorShapes[] = {
    {32512, Qt::ArrowCursor},     {32513, Qt::IBeamCursor},     {32514, Qt::WaitCursor},
    {32515, Qt::CrossCursor},     {32516, Qt::UpArrowCursor},   {32642, Qt::SizeFDiagCursor},
    {32643, Qt::SizeBDiagCursor}, {32644, Qt::SizeHorCursor},   {32645, Qt::SizeVerCursor},
    {32646, Qt::SizeAllCursor},   {32648, Qt::ForbiddenCursor}, {32649, Qt::PointingHandCursor},
    {32650, Qt::BusyCursor},      {32651, Qt::WhatsThisCursor},
};

const CursorShape* shapeOf(ULONG_PTR id) {
    for (const CursorShape& s : kCursorShapes)
        if (s.id == id) return &s;
    return nullptr;
}

// A resource's handle is its number above this bit, clear of the standard shapes' numbers.
constexpr ULONG_PTR kResourceCursorBit = 0x10000;

constexpr Qt::CursorShape kLookShapes[] = {Qt::ArrowCursor, Qt::IBeamCursor, Qt::PointingHandCursor,
                                           Qt::DragMoveCursor, Qt::DragCopyCursor, Qt::SplitHCursor,
                                           Qt::SplitVCursor, Qt::ForbiddenCursor};

// The looks the program gave its cursor resources (user-interface thread).
std::vector<std::pair<UINT, CursorLook>>& cursorResources() {
    static std::vector<std::pair<UINT, CursorLook>> resources;
    return resources;
}

const std::pair<UINT, CursorLook>* resourceOf(UINT resourceId) {
    for (const auto& r : cursorResources())
        if (r.first == resourceId) return &r;
    return nullptr;
}

// The Qt shape of a handle: a standard shape's or a defined resource's; none for anything else.
bool qtShapeOf(HCURSOR cursor, Qt::CursorShape* shape) {
    const auto id = reinterpret_cast<ULONG_PTR>(cursor);
    if (const CursorShape* s = shapeOf(id)) {
        *shape = s->shape;
        return true;
    }
    if (!(id & kResourceCursorBit)) return false;
    const auto* r = resourceOf(static_cast<UINT>(id & ~kResourceCursorBit));
    if (!r) return false;
    *shape = kLookShapes[static_cast<int>(r->second)];
    return true;
}

HWND hwndOf(const QWidget* w) {
    auto* ww = dynamic_cast<const WndWidget*>(w);
    return ww && ww->m_wnd ? ww->m_wnd->m_hWnd : nullptr;
}

LPARAM handleParam(HWND h) { return reinterpret_cast<LPARAM>(h); }
HWND handleFrom(DWORD_PTR v) { return reinterpret_cast<HWND>(v); }

// The mouse message a Qt mouse event becomes; 0 for buttons the window system has no message for.
UINT mouseMessageOf(const QMouseEvent* e) {
    if (e->type() == QEvent::MouseMove) return WM_MOUSEMOVE;
    UINT first;
    switch (e->button()) {
    case Qt::LeftButton: first = WM_LBUTTONDOWN; break;
    case Qt::RightButton: first = WM_RBUTTONDOWN; break;
    case Qt::MiddleButton: first = WM_MBUTTONDOWN; break;
    default: return 0;
    }
    if (e->type() == QEvent::MouseButtonRelease) return first + 1;
    if (e->type() == QEvent::MouseButtonDblClick) return first + 2;
    return first;
}

// WM_ACTIVATEAPP goes to every top-level window of the program.
void broadcastActivateApp(bool active) {
    std::vector<HWND> tops;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (HWND h = hwndOf(w)) tops.push_back(h);
    for (HWND h : tops)
        if (IsWindow(h)) ::SendMessage(h, WM_ACTIVATEAPP, active ? TRUE : FALSE, 0);
}

thread_local HWND t_activeTop = nullptr;  // the top-level window last reported active

void sendDeactivation(HWND self, HWND next) {
    CWnd* wnd = CWnd::FromHandle(self);
    const WPARAM minimized = wnd && wnd->GetWidget() && wnd->GetWidget()->isMinimized() ? 1 : 0;
    t_lastDeactivated = self;
    ::SendMessage(self, WM_NCACTIVATE, FALSE, 0);
    if (IsWindow(self)) ::SendMessage(self, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, minimized), handleParam(next));
}

// Qt activates the new window before it deactivates the old one; the window system tells the old
// window first, so a switch between two of our windows is reported in that order here.
void activation(WndWidget* w, bool active) {
    const HWND self = w->m_wnd->m_hWnd;
    if (active) {
        if (t_activeTop && t_activeTop != self) {
            const HWND old = t_activeTop;
            t_activeTop = nullptr;
            sendDeactivation(old, self);
        }
        const HWND other = t_lastDeactivated != self ? t_lastDeactivated : nullptr;
        t_lastDeactivated = nullptr;
        const UINT state = t_clickActivating == w ? WA_CLICKACTIVE : WA_ACTIVE;
        t_clickActivating = nullptr;
        if (!t_appActive) {
            t_appActive = true;
            broadcastActivateApp(true);
        }
        t_activeTop = self;
        const WPARAM minimized = w->isMinimized() ? 1 : 0;
        if (IsWindow(self)) ::SendMessage(self, WM_NCACTIVATE, TRUE, 0);
        if (IsWindow(self)) ::SendMessage(self, WM_ACTIVATE, MAKEWPARAM(state, minimized), handleParam(other));
        return;
    }
    if (t_activeTop != self) return;  // already told, when its successor was activated
    t_activeTop = nullptr;
    // Another of our windows (not one of ours, or none when another program takes over).
    QWidget* next = QApplication::activeWindow();
    sendDeactivation(self, hwndOf(next));
    if (!next && t_appActive) {
        t_appActive = false;
        t_lastDeactivated = nullptr;
        broadcastActivateApp(false);
    }
}

// The shape over every window of the thread: none while ShowCursor's count is below 0, else the
// hourglass while a wait cursor is up, else each window's own shape.
void applyOverride() {
    if (!qApp) return;
    const Qt::CursorShape shape = t_cursorCount < 0 ? Qt::BlankCursor : Qt::WaitCursor;
    if (t_cursorCount >= 0 && t_waitCount == 0) {
        if (t_overriding) QGuiApplication::restoreOverrideCursor();
        t_overriding = false;
    } else if (t_overriding) {
        QGuiApplication::changeOverrideCursor(QCursor(shape));
    } else {
        QGuiApplication::setOverrideCursor(QCursor(shape));
        t_overriding = true;
    }
}

// +1 begins a wait, -1 ends one (an end without a begin is ignored), 0 shows the state again.
void doWaitCursor(int code) {
    if (code > 0 && t_waitCount == 0) ++t_waitsShown;
    t_waitCount = std::max(0, t_waitCount + code);
    applyOverride();
}

void applyCursor(QWidget* w) {
    if (!w) return;
    Qt::CursorShape shape = Qt::BlankCursor;
    qtShapeOf(t_cursor, &shape);
    w->setCursor(shape);
}

}  // namespace

namespace ui_internal {

bool WndWidget::inputEvent(QEvent* e) {
    if (!m_wnd) return false;
    switch (e->type()) {
    case QEvent::InputMethod:
    case QEvent::InputMethodQuery:
        return imeEvent(e);
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        return mouseRouted(static_cast<QMouseEvent*>(e));
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
        if (isWindow()) activation(this, e->type() == QEvent::WindowActivate);
        return false;
    case QEvent::ContextMenu:
        // WM_CONTEXTMENU comes from the right button and the menu key, as the default window
        // procedure makes it; Qt's own event would be a second one.
        e->accept();
        return true;
    case QEvent::Wheel: {
        auto* w = static_cast<QWheelEvent*>(e);
        e->accept();
        const int delta = std::clamp(w->angleDelta().y(), -32768, 32767);
        if (delta == 0) return true;
        NoteModifiers(w->modifiers());
        const QPoint at = w->globalPosition().toPoint();
        MSG msg{m_wnd->m_hWnd, WM_MOUSEWHEEL, MAKEWPARAM(static_cast<int>(ui_internal::MouseKeyFlags(w->buttons(), w->modifiers())), delta),
                MAKELPARAM(at.x(), at.y()), GetTickCount(), POINT{at.x(), at.y()}};
        DeliverQueued(msg);
        return true;
    }
    case QEvent::KeyPress: {
        // The conversion key with nothing being composed asks to convert the text at the cursor again.
        auto* k = static_cast<QKeyEvent*>(e);
        const HWND self = m_wnd->m_hWnd;
        if (OpenInputMethodByItsKey(self, this, *k)) {
            k->accept();
            return true;
        }
        if (k->key() != Qt::Key_Henkan || (k->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier ||
            !testAttribute(Qt::WA_InputMethodEnabled) || IsComposing(self))
            return false;
        key(k, true);
        if (m_wnd && m_wnd->m_hWnd == self) ::SendMessage(self, WM_IME_REQUEST, IMR_RECONVERTSTRING, 0);
        return true;
    }
    default:
        return false;
    }
}

bool WndWidget::mouseRouted(QMouseEvent* e) {
    const HWND self = m_wnd->m_hWnd;
    if (t_capture && t_capture != self) {
        // Another window has the capture: the message is that window's, at its own coordinates.
        CWnd* capture = CWnd::FromHandle(t_capture);
        QWidget* target = capture ? capture->GetWidget() : nullptr;
        e->accept();
        if (!target) return true;
        const QPointF global = mapToGlobal(e->position());
        QMouseEvent routed(e->type(), target->mapFromGlobal(global), global, e->button(), e->buttons(), e->modifiers());
        QCoreApplication::sendEvent(target, &routed);
        return true;
    }
    const UINT message = mouseMessageOf(e);
    if (!message) return false;
    if (message != WM_MOUSEMOVE && e->type() != QEvent::MouseButtonRelease && !window()->isActiveWindow()) {
        // A click on an inactive window asks it whether the click activates, and whether it counts.
        QWidget* top = window();
        const LRESULT answer = ::SendMessage(self, WM_MOUSEACTIVATE, static_cast<WPARAM>(handleParam(hwndOf(top))),
                                             MAKELPARAM(HTCLIENT, message));
        if (!m_wnd || m_wnd->m_hWnd != self) return true;
        if (answer == MA_ACTIVATE || answer == MA_ACTIVATEANDEAT) {
            t_clickActivating = top;
            top->activateWindow();
            QApplication::setActiveWindow(top);
        }
        if (answer == MA_ACTIVATEANDEAT || answer == MA_NOACTIVATEANDEAT) {
            e->accept();
            return true;
        }
        if (!m_wnd || m_wnd->m_hWnd != self) return true;
    }
    if (t_capture == self) return false;
    t_cursorWidget = this;
    ::SendMessage(self, WM_SETCURSOR, static_cast<WPARAM>(handleParam(self)), MAKELPARAM(HTCLIENT, message));
    if (!m_wnd || m_wnd->m_hWnd != self) {
        e->accept();
        return true;
    }
    return false;
}

void ForgetInputState(HWND hwnd) {
    if (t_capture == hwnd) {
        t_capture = nullptr;
        if (CWnd* w = CWnd::FromHandle(hwnd); w && w->GetWidget()) w->GetWidget()->releaseMouse();
    }
    if (t_lastDeactivated == hwnd) t_lastDeactivated = nullptr;
    if (t_activeTop == hwnd) t_activeTop = nullptr;
    ForgetImeContext(hwnd);
}

}  // namespace ui_internal

// ---- Messages --------------------------------------------------------------------------------------

bool CWnd::OnInputMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    const UINT lo = LOWORD(static_cast<DWORD_PTR>(lParam)), hi = HIWORD(static_cast<DWORD_PTR>(lParam));
    *result = 0;
    switch (message) {
    case WM_ACTIVATE:
        OnActivate(LOWORD(wParam), FromHandle(handleFrom(static_cast<DWORD_PTR>(lParam))), HIWORD(wParam) != 0);
        return true;
    case WM_ACTIVATEAPP: OnActivateApp(wParam != 0, static_cast<DWORD>(lParam)); return true;
    case WM_NCACTIVATE: *result = OnNcActivate(wParam != 0); return true;
    case WM_MOUSEACTIVATE: *result = OnMouseActivate(FromHandle(handleFrom(wParam)), lo, hi); return true;
    case WM_MOUSEWHEEL: *result = OnMouseWheel(GET_KEYSTATE_WPARAM(wParam), GET_WHEEL_DELTA_WPARAM(wParam), pt); return true;
    case WM_CONTEXTMENU: OnContextMenu(FromHandle(handleFrom(wParam)), pt); return true;
    case WM_SETCURSOR: *result = OnSetCursor(FromHandle(handleFrom(wParam)), lo, hi); return true;
    case WM_CAPTURECHANGED: OnCaptureChanged(FromHandle(handleFrom(static_cast<DWORD_PTR>(lParam)))); return true;
    case UM_PLACEWINDOW: *result = ui_internal::AnswerPlacementRequest(this, wParam, lParam); return true;
    default: return false;
    }
}

namespace {
bool g_loneAlt = false;     // Alt went down, and no other key reached a window since
unsigned g_altDownAt = 0;   // the count of keys down when it did: a key an accelerator took ends it too
}  // namespace

bool CWnd::DefInputMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const HWND parent = m_pParent ? m_pParent->m_hWnd : nullptr;
    *result = 0;
    switch (message) {
    case WM_NCACTIVATE: *result = TRUE; return true;
    case WM_MOUSEACTIVATE:
        // The parent decides first; a window that says nothing is activated by the click.
        if (parent) *result = ::SendMessage(parent, message, wParam, lParam);
        if (*result == 0) *result = MA_ACTIVATE;
        return true;
    case WM_SETCURSOR:
        if (parent && ::SendMessage(parent, message, wParam, lParam)) {
            *result = TRUE;
            return true;
        }
        // The pointer over this window's own client area takes the window's shape, the arrow.
        if (LOWORD(static_cast<DWORD_PTR>(lParam)) == HTCLIENT && handleFrom(wParam) == m_hWnd)
            ::SetCursor(LoadCursor(nullptr, IDC_ARROW));
        return true;
    case WM_MOUSEWHEEL:
    case WM_CONTEXTMENU:
        if (parent) *result = ::SendMessage(parent, message, wParam, lParam);
        return true;
    case WM_RBUTTONUP: {
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ClientToScreen(&p);
        ::SendMessage(m_hWnd, WM_CONTEXTMENU, static_cast<WPARAM>(handleParam(m_hWnd)), MAKELPARAM(p.x, p.y));
        return true;
    }
    case WM_KEYUP:
    case WM_SYSKEYDOWN: {
        // The menu key, and Shift+F10, ask for the context menu at the cursor: -1, -1.
        const bool menuKey = message == WM_KEYUP && wParam == VK_APPS;
        const bool shiftF10 = message == WM_SYSKEYDOWN && wParam == VK_F10 && GetKeyState(VK_SHIFT) < 0;
        if (menuKey || shiftF10) {
            ::SendMessage(m_hWnd, WM_CONTEXTMENU, static_cast<WPARAM>(handleParam(m_hWnd)), MAKELPARAM(-1, -1));
        } else if (message == WM_SYSKEYDOWN) {
            // Alt pressed alone is the start of a lone Alt; any other key ends it. F10 with nothing
            // else held selects the menu bar at once.
            g_loneAlt = wParam == VK_MENU && !(lParam & KF_REPEAT_BIT);
            g_altDownAt = ui_internal::KeyDownCount();
            if (wParam == VK_F10 && GetKeyState(VK_CONTROL) >= 0 && GetKeyState(VK_MENU) >= 0) SelectMenuBar(this);
        } else {
            g_loneAlt = false;
        }
        return true;
    }
    case WM_KEYDOWN:
        g_loneAlt = false;
        return false;
    case WM_SYSKEYUP:
        // A lone Alt, released with no key between, selects the menu bar.
        if (wParam == VK_MENU && std::exchange(g_loneAlt, false) && ui_internal::KeyDownCount() == g_altDownAt)
            SelectMenuBar(this);
        return true;
    case WM_SYSCHAR:
        // Alt with a character: the menu bar item with that access key opens, from any window of the
        // frame.
        g_loneAlt = false;
        if (GetKeyState(VK_CONTROL) >= 0) OpenMenuBarByKey(this, static_cast<UINT>(wParam));
        return true;
    case WM_IME_COMPOSITION: {
        // A result string nobody read becomes one WM_IME_CHAR per character.
        if (!(static_cast<DWORD>(lParam) & GCS_RESULTSTR)) return true;
        const HIMC himc = ImmGetContext(m_hWnd);
        const LONG n = ImmGetCompositionString(himc, GCS_RESULTSTR, nullptr, 0);
        if (n <= 0) return true;
        std::string text(static_cast<size_t>(n), '\0');
        ImmGetCompositionString(himc, GCS_RESULTSTR, text.data(), static_cast<DWORD>(n));
        const HWND self = m_hWnd;
        for (size_t i = 0; i < text.size() && IsWindow(self);) {
            const auto lead = static_cast<BYTE>(text[i]);
            WPARAM code = lead;
            size_t width = 1;
            if (isDBCSLeadByte(lead) && i + 1 < text.size() && isDBCSSecondByte(static_cast<BYTE>(text[i + 1]))) {
                code = static_cast<WPARAM>(lead << 8 | static_cast<BYTE>(text[i + 1]));
                width = 2;
            }
            ::SendMessage(self, WM_IME_CHAR, code, 1);
            i += width;
        }
        return true;
    }
    default: return false;
    }
}

// ---- Pointer and capture ---------------------------------------------------------------------------

HCURSOR LoadCursor(HINSTANCE instance, const char* name) {
    const auto id = reinterpret_cast<ULONG_PTR>(name);
    if (instance || !shapeOf(id)) return nullptr;
    return reinterpret_cast<HCURSOR>(id);
}

void DefineCursorResource(UINT resourceId, CursorLook look) {
    auto& resources = cursorResources();
    for (auto& r : resources)
        if (r.first == resourceId) {
            r.second = look;
            return;
        }
    resources.emplace_back(resourceId, look);
}

HCURSOR LoadCursorResource(UINT resourceId) {
    if (resourceId > 0xFFFF || !resourceOf(resourceId)) return nullptr;
    return reinterpret_cast<HCURSOR>(kResourceCursorBit | resourceId);
}

HCURSOR SetCursor(HCURSOR cursor) {
    const HCURSOR old = t_cursor;
    t_cursor = cursor;
    CWnd* capture = CWnd::FromHandle(t_capture);
    applyCursor(capture && capture->GetWidget() ? capture->GetWidget() : t_cursorWidget.data());
    return old;
}

HCURSOR GetCursor() { return t_cursor; }

unsigned WaitCursorsShown() { return t_waitsShown; }

int ShowCursor(BOOL show) {
    t_cursorCount += show ? 1 : -1;
    applyOverride();
    return t_cursorCount;
}

void CCmdTarget::BeginWaitCursor() { doWaitCursor(1); }
void CCmdTarget::EndWaitCursor() { doWaitCursor(-1); }
void CCmdTarget::RestoreWaitCursor() { doWaitCursor(0); }

CWaitCursor::CWaitCursor() { doWaitCursor(1); }
CWaitCursor::~CWaitCursor() { doWaitCursor(-1); }
void CWaitCursor::Restore() { doWaitCursor(0); }

BOOL GetCursorPos(POINT* point) {
    if (!point || !qApp) return FALSE;
    const QPoint p = QCursor::pos();
    *point = POINT{p.x(), p.y()};
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    if (!qApp) return FALSE;
    QCursor::setPos(x, y);
    return TRUE;
}

HWND SetCapture(HWND hwnd) {
    CWnd* w = CWnd::FromHandle(hwnd);
    if (!w || !w->GetWidget()) return nullptr;
    const HWND old = t_capture;
    t_capture = hwnd;
    // The window system's grab also brings the pointer's events from outside every window of ours.
    if (w->GetWidget()->isVisible()) w->GetWidget()->grabMouse();
    if (old && old != hwnd) ::SendMessage(old, WM_CAPTURECHANGED, 0, handleParam(hwnd));
    return old;
}

BOOL ReleaseCapture() {
    const HWND old = t_capture;
    if (!old) return TRUE;
    t_capture = nullptr;
    if (CWnd* w = CWnd::FromHandle(old); w && w->GetWidget()) w->GetWidget()->releaseMouse();
    ::SendMessage(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture() { return t_capture; }

CWnd* CWnd::SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }
CWnd* CWnd::GetCapture() { return FromHandle(::GetCapture()); }
