// The window class (wnd.h): a CWnd as a Qt widget with a window handle, its window procedure, and the
// widget's Qt events turned into the Windows messages its handlers take.
#include "platform/ui/window/wnd.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QTimerEvent>

#include "platform/base/hooks.h"
#include "platform/ui/clipboard/dragdrop.h"
#include "platform/ui/scrolling/scroll.h"
#include "platform/ui/window/helpers_internal.h"
#include "platform/ui/window/ui_internal.h"
#include "platform/ui/window/winapp.h"
#include "zkutil/zkutil.h"

namespace {

MessageBracket g_messageBracket = nullptr;

// Around one message: the bracket's two calls pair up whatever the window does in between, its own
// destruction included.
struct BracketScope {
    MessageBracket bracket = g_messageBracket;
    BracketScope() { if (bracket) bracket(true); }
    ~BracketScope() { if (bracket) bracket(false); }
};

using ui_internal::unicodeOf;

// The windows of this thread by handle value: handles belong to the thread that made them.
thread_local std::unordered_map<DWORD, CWnd*> t_windows;

// Events of our widgets being handled right now. A widget destroyed meanwhile is deleted later, since
// Qt may still be inside one of its events (or one of its children's) further up the stack.
int g_handlingEvents = 0;
HWND g_lastFocusLost = nullptr;

struct HandlingEvent {
    HandlingEvent() { ++g_handlingEvents; }
    ~HandlingEvent() { --g_handlingEvents; }
};

}  // namespace

void SetMessageBracket(MessageBracket bracket) { g_messageBracket = bracket; }

ui_internal::EventScope::EventScope() { ++g_handlingEvents; }
ui_internal::EventScope::~EventScope() { --g_handlingEvents; }

namespace {

POINT cursorPos() {
    QPoint p = QCursor::pos();
    return POINT{p.x(), p.y()};
}



// A drag of files over a window that accepts them: the files are copied in, and the drop is posted
// to the window as the system's file drops are, so that opening them runs outside the drag.
bool fileDropEvent(CWnd* wnd, QEvent* e) {
    switch (e->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* d = static_cast<QDragMoveEvent*>(e);
        if (MimeHasFormat(d->mimeData(), CF_HDROP) && (d->possibleActions() & Qt::CopyAction)) {
            d->setDropAction(Qt::CopyAction);
            d->accept();
        } else {
            d->ignore();
        }
        return true;
    }
    case QEvent::Drop: {
        auto* d = static_cast<QDropEvent*>(e);
        d->ignore();
        if (!(d->possibleActions() & Qt::CopyAction)) return true;
        const COleDataObject data(d->mimeData());
        HDROP drop = data.GetGlobalData(CF_HDROP);
        if (!drop) return true;
        if (DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0) == 0 ||
            !wnd->PostMessage(WM_DROPFILES, reinterpret_cast<WPARAM>(drop))) {
            DragFinish(drop);
            return true;
        }
        d->setDropAction(Qt::CopyAction);
        d->accept();
        return true;
    }
    default: return false;
    }
}

}  // namespace

namespace ui_internal {

WndWidget::WndWidget(CWnd* wnd, QWidget* parent) : QWidget(parent), m_wnd(wnd) {
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_InputMethodEnabled);  // the input method starts open (ime.cpp)
}

bool WndWidget::event(QEvent* e) {
    // The deferred deletion ends the widget: nothing may follow it.
    if (e->type() == QEvent::DeferredDelete) return QWidget::event(e);
    HandlingEvent guard;
    if (inputEvent(e)) return true;
    if (m_wnd && m_wnd->m_bAcceptFiles && fileDropEvent(m_wnd, e)) return true;
    if (e->type() == QEvent::ShortcutOverride) {
        // Every key goes to the window: the system's accelerators are its own.
        e->accept();
        return true;
    }
    if (e->type() == QEvent::KeyPress) {
        // Tab is a key of the text, not Qt's move to the next widget.
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
            keyPressEvent(k);
            return true;
        }
    }
    return QWidget::event(e);
}

void WndWidget::keyPressEvent(QKeyEvent* e) { key(e, true); }
void WndWidget::keyReleaseEvent(QKeyEvent* e) { key(e, false); }

void WndWidget::key(QKeyEvent* e, bool down) {
    e->accept();
    if (!m_wnd) return;
    HoldPaintForDeliveredInput();
    const Qt::KeyboardModifiers mods = e->modifiers();
    NoteModifiers(mods);
    const WORD vk = VirtualKeyFromQt(e->key(), mods, e->nativeScanCode());
    NoteKey(vk, down);
    const bool alt = (mods & Qt::AltModifier) || vk == VK_MENU;
    const bool ctrl = mods & Qt::ControlModifier;
    const bool sys = (alt && !ctrl) || vk == VK_F10;
    const HWND hwnd = m_wnd->m_hWnd;

    LPARAM lp = static_cast<LPARAM>(e->count() > 0 ? e->count() & 0xFFFF : 1);
    if (e->nativeScanCode() >= 8) lp |= static_cast<LPARAM>((e->nativeScanCode() - 8) & 0xFF) << 16;
    if (IsExtendedKey(e->key(), mods)) lp |= KF_EXTENDED_BIT;
    if (ShiftMadeCharacter(e->key(), mods)) lp |= KF_SHIFTFORCHAR_BIT;
    if (alt && !ctrl) lp |= KF_ALTDOWN_BIT;
    if (!down) lp |= KF_REPEAT_BIT | KF_UP_BIT;
    else if (e->isAutoRepeat()) lp |= KF_REPEAT_BIT;

    if (vk) {
        UINT number = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
        MSG msg{hwnd, number, vk, lp, GetTickCount(), cursorPos()};
        if (!DeliverQueued(msg)) return;  // consumed before translation: no characters follow
    }
    if (!down || !m_wnd || m_wnd->m_hWnd != hwnd) return;

    // The characters the key gives, one byte each: ASCII and half-width katakana. Double-byte (or
    // codeless) text cannot be a WM_CHAR: the key's whole text arrives as input-method text instead.
    std::vector<int> codes;
    const bool coded = ui_internal::CharacterCodesOfKey(*e, vk, ctrl, alt, codes);
    if (!coded || std::any_of(codes.begin(), codes.end(), [](int code) { return code >= 0x100; })) {
        DeliverCommittedText(hwnd, e->text());
        return;
    }
    std::vector<BYTE> bytes(codes.begin(), codes.end());
    const UINT charMessage = alt && !ctrl ? WM_SYSCHAR : WM_CHAR;
    for (BYTE b : bytes) {
        if (!m_wnd || m_wnd->m_hWnd != hwnd) return;
        MSG msg{hwnd, charMessage, b, lp, GetTickCount(), cursorPos()};
        DeliverQueued(msg);
    }
}

void WndWidget::mouse(QMouseEvent* e, UINT offset) {
    e->accept();
    NoteModifiers(e->modifiers());
    NoteMouseButtons(e->buttons());
    if (!m_wnd) return;
    UINT first;
    switch (e->button()) {
    case Qt::LeftButton: first = WM_LBUTTONDOWN; break;
    case Qt::RightButton: first = WM_RBUTTONDOWN; break;
    case Qt::MiddleButton: first = WM_MBUTTONDOWN; break;
    default: return;
    }
    QPoint p = e->position().toPoint();
    MSG msg{m_wnd->m_hWnd, first + offset, ui_internal::MouseKeyFlags(e->buttons(), e->modifiers()), MAKELPARAM(p.x(), p.y()),
            GetTickCount(), cursorPos()};
    DeliverQueued(msg);
}

void WndWidget::mousePressEvent(QMouseEvent* e) { mouse(e, 0); }
void WndWidget::mouseReleaseEvent(QMouseEvent* e) { mouse(e, 1); }
void WndWidget::mouseDoubleClickEvent(QMouseEvent* e) { mouse(e, 2); }

void WndWidget::mouseMoveEvent(QMouseEvent* e) {
    e->accept();
    NoteModifiers(e->modifiers());
    NoteMouseButtons(e->buttons());
    if (!m_wnd) return;
    QPoint p = e->position().toPoint();
    MSG msg{m_wnd->m_hWnd, WM_MOUSEMOVE, ui_internal::MouseKeyFlags(e->buttons(), e->modifiers()), MAKELPARAM(p.x(), p.y()),
            GetTickCount(), cursorPos()};
    DeliverQueued(msg);
}

void WndWidget::focusInEvent(QFocusEvent* e) {
    if (!m_wnd) return;
    HWND old = g_lastFocusLost;
    g_lastFocusLost = nullptr;
    ::SendMessage(m_wnd->m_hWnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
}

void WndWidget::focusOutEvent(QFocusEvent* e) {
    if (!m_wnd) return;
    g_lastFocusLost = m_wnd->m_hWnd;
    HWND next = nullptr;
    if (auto* w = dynamic_cast<WndWidget*>(QApplication::focusWidget()); w && w->m_wnd) next = w->m_wnd->m_hWnd;
    ::SendMessage(m_wnd->m_hWnd, WM_KILLFOCUS, reinterpret_cast<WPARAM>(next), 0);
}

void WndWidget::resizeEvent(QResizeEvent* e) {
    if (!m_wnd) return;
    WPARAM type = SIZE_RESTORED;
    if (isWindow() && isMinimized()) type = SIZE_MINIMIZED;
    else if (isWindow() && isMaximized()) type = SIZE_MAXIMIZED;
    const QSize client = ClientSizeOf(this);  // the widget less its scroll bars
    ::SendMessage(m_wnd->m_hWnd, WM_SIZE, type, MAKELPARAM(client.width(), client.height()));
}

void WndWidget::closeEvent(QCloseEvent* e) {
    // The window decides: WM_CLOSE's default destroys it, a handler may refuse.
    e->ignore();
    if (m_wnd) ::SendMessage(m_wnd->m_hWnd, WM_CLOSE, 0, 0);
}

void WndWidget::timerEvent(QTimerEvent* e) {
    if (m_wnd) m_wnd->FireTimer(e->timerId());
}

}  // namespace ui_internal

// ---- CWnd ------------------------------------------------------------------------------------------

CWnd::CWnd() = default;

CWnd::~CWnd() {
    // The derived part is gone: only the base handlers see the last messages, and PostNcDestroy,
    // which may delete the object, must not run.
    if (m_hWnd) Teardown(false);
}

BOOL CWnd::Create(const char* title, const RECT& rect, CWnd* parent, void* createParams) {
    return CreateEx(0, title, rect, parent, createParams);
}

BOOL CWnd::CreateEx(DWORD style, const char* title, const RECT& rect, CWnd* parent, void* createParams) {
    if (m_hWnd || !qApp) return FALSE;
    QWidget* parentWidget = nullptr;
    if (parent) {
        parentWidget = parent->GetWidget();
        if (!parentWidget) return FALSE;
    }
    m_widget = new ui_internal::WndWidget(this, parentWidget);
    m_widget->setGeometry(rect.left, rect.top, std::max<LONG>(0, rect.right - rect.left),
                          std::max<LONG>(0, rect.bottom - rect.top));
    m_widget->setWindowTitle(unicodeOf(title ? title : ""));
    m_dwStyle = style;
    ui_internal::AttachScrollBars(this, style);
    if (parentWidget) m_widget->hide();
    m_pParent = parent;
    m_hWnd = CreateWindowHandle([this](HWND, UINT message, WPARAM wParam, LPARAM lParam) {
        BracketScope bracket;
        return WindowProc(message, wParam, lParam);
    });
    if (!m_hWnd) {
        delete m_widget;
        m_widget = nullptr;
        m_pParent = nullptr;
        return FALSE;
    }
    t_windows[HandleToULong(m_hWnd)] = this;
    CREATESTRUCT cs{createParams, parent ? parent->m_hWnd : nullptr, static_cast<int>(rect.bottom - rect.top),
                    static_cast<int>(rect.right - rect.left), static_cast<int>(rect.top),
                    static_cast<int>(rect.left), title};
    if (SendMessage(WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow();
        return FALSE;
    }
    return TRUE;
}

BOOL CWnd::DestroyWindow() {
    if (!m_hWnd) return FALSE;
    Teardown(true);
    return TRUE;
}

void CWnd::Teardown(bool postNcDestroy) {
    const HWND h = m_hWnd;
    SendMessage(WM_DESTROY);
    // Children after their parent, as the window system does; their widgets die with this one's.
    if (m_widget) {
        // A child window may sit inside plain widgets of ours (a dialog's scrolling body): those are
        // looked through, so that no child outlives the widget its own widget dies with.
        std::vector<CWnd*> children;
        std::vector<QObject*> through{m_widget};
        while (!through.empty()) {
            QObject* parent = through.back();
            through.pop_back();
            for (QObject* o : parent->children()) {
                if (auto* w = dynamic_cast<ui_internal::WndWidget*>(o)) {
                    if (w->m_wnd) children.push_back(w->m_wnd);
                } else {
                    through.push_back(o);
                }
            }
        }
        for (CWnd* child : children) child->DestroyWindow();
    }
    for (const auto& [qtId, timer] : m_timers)
        if (m_widget) m_widget->killTimer(qtId);
    m_timers.clear();
    SendMessage(WM_NCDESTROY);
    ui_internal::ForgetInputState(h);
    DestroyWindowHandle(h);
    t_windows.erase(HandleToULong(h));
    m_hWnd = nullptr;
    if (m_widget) {
        ui_internal::WndWidget* w = m_widget;
        m_widget = nullptr;
        w->m_wnd = nullptr;
        if (g_handlingEvents > 0) {
            w->hide();
            w->deleteLater();
        } else {
            delete w;
        }
    }
    m_pParent = nullptr;
    // The main window's end is the program's end.
    if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd == this) {
        app->m_pMainWnd = nullptr;
        PostQuitMessage(0);
    }
    if (postNcDestroy) PostNcDestroy();
}

CWnd* CWnd::FromHandle(HWND hwnd) {
    auto it = t_windows.find(HandleToULong(hwnd));
    return it == t_windows.end() ? nullptr : it->second;
}

QWidget* CWnd::GetWidget() const { return m_widget; }

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::SendMessage(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::PostMessage(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    const MSG saved = m_current;
    const HWND self = m_hWnd;
    m_current = MSG{m_hWnd, message, wParam, lParam, 0, POINT{0, 0}};
    LRESULT result = OnWndMsg(message, wParam, lParam);
    // A handler may have destroyed the window, and a window that owns itself is then deleted: only a
    // window still alive is touched again.
    if (FromHandle(self) == this) m_current = saved;
    return result;
}

LRESULT CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam) {
    const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    const UINT flags = static_cast<UINT>(wParam);
    const UINT repeat = LOWORD(static_cast<DWORD_PTR>(lParam));
    const UINT keyFlags = HIWORD(static_cast<DWORD_PTR>(lParam));
    switch (message) {
    case WM_CREATE: return OnCreate(reinterpret_cast<CREATESTRUCT*>(lParam));
    case WM_DESTROY: OnDestroy(); return 0;
    case WM_NCDESTROY: OnNcDestroy(); return 0;
    case WM_CLOSE: OnClose(); return 0;
    case WM_SIZE:
        OnSize(flags, LOWORD(static_cast<DWORD_PTR>(lParam)), HIWORD(static_cast<DWORD_PTR>(lParam)));
        return 0;
    case WM_SETFOCUS: OnSetFocus(FromHandle(reinterpret_cast<HWND>(wParam))); return 0;
    case WM_KILLFOCUS: OnKillFocus(FromHandle(reinterpret_cast<HWND>(wParam))); return 0;
    case WM_KEYDOWN: OnKeyDown(flags, repeat, keyFlags); return 0;
    case WM_KEYUP: OnKeyUp(flags, repeat, keyFlags); return 0;
    case WM_SYSKEYDOWN: OnSysKeyDown(flags, repeat, keyFlags); return 0;
    case WM_SYSKEYUP: OnSysKeyUp(flags, repeat, keyFlags); return 0;
    case WM_CHAR: OnChar(flags, repeat, keyFlags); return 0;
    case WM_SYSCHAR: OnSysChar(flags, repeat, keyFlags); return 0;
    case WM_MOUSEMOVE: OnMouseMove(flags, pt); return 0;
    case WM_LBUTTONDOWN: OnLButtonDown(flags, pt); return 0;
    case WM_LBUTTONUP: OnLButtonUp(flags, pt); return 0;
    case WM_LBUTTONDBLCLK: OnLButtonDblClk(flags, pt); return 0;
    case WM_RBUTTONDOWN: OnRButtonDown(flags, pt); return 0;
    case WM_RBUTTONUP: OnRButtonUp(flags, pt); return 0;
    case WM_RBUTTONDBLCLK: OnRButtonDblClk(flags, pt); return 0;
    case WM_MBUTTONDOWN: OnMButtonDown(flags, pt); return 0;
    case WM_MBUTTONUP: OnMButtonUp(flags, pt); return 0;
    case WM_MBUTTONDBLCLK: OnMButtonDblClk(flags, pt); return 0;
    case WM_TIMER: OnTimer(wParam); return 0;
    case WM_DROPFILES: OnDropFiles(reinterpret_cast<HDROP>(wParam)); return 0;
    case WM_NOTIFY: {
        LRESULT result = 0;
        return OnNotify(wParam, lParam, &result) ? result : 0;
    }
    case WM_VSCROLL:
    case WM_HSCROLL: {
        auto* bar = dynamic_cast<CScrollBar*>(FromHandle(reinterpret_cast<HWND>(lParam)));
        const UINT code = LOWORD(static_cast<DWORD_PTR>(wParam)), pos = HIWORD(static_cast<DWORD_PTR>(wParam));
        if (message == WM_VSCROLL) OnVScroll(code, pos, bar);
        else OnHScroll(code, pos, bar);
        return 0;
    }
    default: {
        LRESULT result = 0;
        if (OnInputMsg(message, wParam, lParam, &result)) return result;
        if (OnCommandMsg(message, wParam, lParam, &result)) return result;
        return DefWindowProc(message, wParam, lParam);
    }
    }
}

BOOL CWnd::WalkPreTranslateTree(HWND stop, MSG* pMsg) {
    for (CWnd* w = FromHandle(pMsg->hwnd); w; w = w->m_pParent) {
        if (w->PreTranslateMessage(pMsg)) return TRUE;
        if (stop && w->m_hWnd == stop) break;
    }
    return FALSE;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) DestroyWindow();
    if (message == WM_DROPFILES) DragFinish(reinterpret_cast<HDROP>(wParam));
    LRESULT result = 0;
    if (DefInputMsg(message, wParam, lParam, &result)) return result;
    return 0;
}

LRESULT CWnd::Default() { return DefWindowProc(m_current.message, m_current.wParam, m_current.lParam); }

void CWnd::DragAcceptFiles(BOOL accept) {
    m_bAcceptFiles = accept != FALSE;
    if (m_widget) m_widget->setAcceptDrops(m_bAcceptFiles);
}

BOOL CWnd::ShowWindow(int command) {
    return m_widget ? ui_internal::ApplyShowCommand(m_widget, command) : FALSE;
}

BOOL CWnd::IsWindowVisible() const { return m_widget && m_widget->isVisible() ? TRUE : FALSE; }

void CWnd::GetClientRect(RECT* rect) const {
    if (!rect) return;
    const QSize client = m_widget ? ui_internal::ClientSizeOf(m_widget) : QSize(0, 0);
    *rect = RECT{0, 0, client.width(), client.height()};
}

CWnd* CWnd::SetFocus() {
    CWnd* old = GetFocus();
    if (m_widget) {
        QWidget* top = m_widget->window();
        if (!top->isActiveWindow()) top->activateWindow();
        m_widget->setFocus(Qt::OtherFocusReason);
    }
    return old;
}

CWnd* CWnd::GetFocus() {
    auto* w = dynamic_cast<ui_internal::WndWidget*>(QApplication::focusWidget());
    return w ? w->m_wnd : nullptr;
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc) {
    if (!m_widget) return 0;
    KillTimer(id);
    int qtId = m_widget->startTimer(static_cast<int>(std::clamp<UINT>(elapse, 10, 0x7FFFFFFF)));
    if (qtId == 0) return 0;
    m_timers[qtId] = Timer{id, proc};
    return id;
}

BOOL CWnd::KillTimer(UINT_PTR id) {
    for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
        if (it->second.id != id) continue;
        if (m_widget) m_widget->killTimer(it->first);
        m_timers.erase(it);
        return TRUE;
    }
    return FALSE;
}

void CWnd::FireTimer(int qtTimerId) {
    auto it = m_timers.find(qtTimerId);
    if (it == m_timers.end()) return;
    // A timer message is a queued message: it passes PreTranslateMessage, and its callback, when it has
    // one, is called instead of the window procedure.
    MSG msg{m_hWnd, WM_TIMER, it->second.id, reinterpret_cast<LPARAM>(it->second.proc), GetTickCount(),
            cursorPos()};
    ui_internal::DeliverQueued(msg);
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    CWnd* w = CWnd::FromHandle(hwnd);
    return w ? w->SetTimer(id, elapse, proc) : 0;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    CWnd* w = CWnd::FromHandle(hwnd);
    return w ? w->KillTimer(id) : FALSE;
}

BOOL DestroyWindow(HWND hwnd) {
    CWnd* w = CWnd::FromHandle(hwnd);
    return w ? w->DestroyWindow() : FALSE;
}

// The modifiers every mouse message carries.
WPARAM ui_internal::MouseKeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    WPARAM flags = 0;
    if (buttons & Qt::LeftButton) flags |= MK_LBUTTON;
    if (buttons & Qt::RightButton) flags |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton) flags |= MK_MBUTTON;
    if (modifiers & Qt::ShiftModifier) flags |= MK_SHIFT;
    if (modifiers & Qt::ControlModifier) flags |= MK_CONTROL;
    return flags;
}

// What the class library's TranslateMessage makes of a key with Ctrl held: the control characters.
int ui_internal::ControlCharacterOfKey(WORD vk, bool shift) {
    if (vk >= 'A' && vk <= 'Z') return vk - 'A' + 1;
    switch (vk) {
    case VK_OEM_3: return 0x00;   // @
    case VK_OEM_4: return 0x1B;   // [
    case VK_OEM_5: return 0x1C;   // the yen key
    case VK_OEM_6: return 0x1D;   // ]
    case VK_OEM_7: return shift ? -1 : 0x1E;  // ^
    case VK_OEM_102: return shift ? 0x1F : 0x1C;  // the ro key: _ with Shift
    case VK_RETURN: return 0x0A;
    case VK_BACK: return 0x7F;
    case VK_SPACE: return 0x20;
    default: return -1;
    }
}

bool ui_internal::CharacterCodesOfKey(const QKeyEvent& key, WORD vk, bool ctrl, bool alt, std::vector<int>& codes) {
    codes.clear();
    if (ctrl && !alt) {
        // Shift that only made the key's character (^ on a US keyboard) is no Shift of the key.
        const Qt::KeyboardModifiers mods = key.modifiers();
        const int c = ControlCharacterOfKey(vk, (mods & Qt::ShiftModifier) && !ShiftMadeCharacter(key.key(), mods));
        if (c >= 0) codes.push_back(c);
        return true;
    }
    QString text = key.text();
    if (text.isEmpty()) {
        if (vk == VK_RETURN) text = QStringLiteral("\r");
        else if (vk == VK_BACK) text = QStringLiteral("\b");
        else if (vk == VK_TAB) text = QStringLiteral("\t");
        else if (vk == VK_ESCAPE) text = QStringLiteral("\x1b");
    }
    for (char32_t ch : text.toUcs4()) {
        const int code = ch < 0x10000 ? zk::unicodeToCp932(ch) : -1;
        if (code < 0) {
            codes.clear();
            return false;
        }
        codes.push_back(code);
    }
    return true;
}
