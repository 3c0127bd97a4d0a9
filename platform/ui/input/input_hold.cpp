// The scoped input hold: an application-wide event filter, installed while a hold lives, that turns the
// keys and clicks of the program's windows into queued window messages and keeps each Qt event beside
// its message. A message the looping code takes with PeekMessage is gone with its event; one the loop
// dispatches later gives its event back to the widget it was meant for, so that it is handled as if it
// had come then (translation into characters, dialog buttons, the input method).
#include "platform/ui/input/input_hold.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QThread>
#include <QWheelEvent>

#include "platform/ui/input/ime.h"
#include "platform/ui/input/inputtypes.h"
#include "platform/ui/window/helpers_internal.h"
#include "platform/ui/window/ui_internal.h"
#include "platform/ui/window/uitypes.h"
#include "platform/ui/window/wnd.h"

namespace {

static_assert(sizeof(LPARAM) >= 8, "the serial of a held message rides in the upper half of lParam");

// A held event: the serial its queued message carries, the widget it was for and a copy of it.
struct HeldEvent {
    std::uint32_t serial;
    QPointer<QObject> target;
    std::unique_ptr<QEvent> event;
};

class HoldFilter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* e) override;
};

// User-interface thread only.
struct HoldState {
    int depth = 0;
    HoldFilter* filter = nullptr;
    std::uint32_t nextSerial = 1;
    std::deque<HeldEvent> held;  // in serial order
};
HoldState g_hold;

using ui_internal::onUiThread;

// The nearest widget of a program window at or above the widget, with that window's handle.
ui_internal::WndWidget* hostOf(QObject* object) {
    for (QObject* o = object; o; o = o->parent()) {
        if (!o->isWidgetType()) return nullptr;
        if (auto* w = dynamic_cast<ui_internal::WndWidget*>(o); w && w->m_wnd && w->m_wnd->m_hWnd) return w;
        if (static_cast<QWidget*>(o)->isWindow()) break;  // a top-level widget that is no program window
    }
    return nullptr;
}

LPARAM keyLParam(const QKeyEvent& k, bool down) {
    const Qt::KeyboardModifiers mods = k.modifiers();
    const bool alt = mods & Qt::AltModifier, ctrl = mods & Qt::ControlModifier;
    LPARAM lp = static_cast<LPARAM>(k.count() > 0 ? k.count() & 0xFFFF : 1);
    if (k.nativeScanCode() >= 8) lp |= static_cast<LPARAM>((k.nativeScanCode() - 8) & 0xFF) << 16;
    if (ui_internal::IsExtendedKey(k.key(), mods)) lp |= KF_EXTENDED_BIT;
    if (ui_internal::ShiftMadeCharacter(k.key(), mods)) lp |= KF_SHIFTFORCHAR_BIT;
    if (alt && !ctrl) lp |= KF_ALTDOWN_BIT;
    if (!down) lp |= KF_REPEAT_BIT | KF_UP_BIT;
    else if (k.isAutoRepeat()) lp |= KF_REPEAT_BIT;
    return lp;
}

// The window message an input event stands for; false for an event that is not held.
bool messageOf(QEvent* e, QWidget* receiver, QWidget* host, UINT& message, WPARAM& wParam, LPARAM& lParam) {
    switch (e->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto* k = static_cast<QKeyEvent*>(e);
        const bool down = e->type() == QEvent::KeyPress;
        const Qt::KeyboardModifiers mods = k->modifiers();
        const WORD vk = ui_internal::VirtualKeyFromQt(k->key(), mods, k->nativeScanCode());
        const bool alt = (mods & Qt::AltModifier) || vk == VK_MENU;
        const bool sys = (alt && !(mods & Qt::ControlModifier)) || vk == VK_F10;
        message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
        wParam = vk;
        lParam = keyLParam(*k, down);
        return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(e);
        if (e->type() == QEvent::MouseMove) {
            message = WM_MOUSEMOVE;
        } else {
            const UINT offset = e->type() == QEvent::MouseButtonPress ? 0 : e->type() == QEvent::MouseButtonRelease ? 1 : 2;
            switch (m->button()) {
            case Qt::LeftButton: message = WM_LBUTTONDOWN + offset; break;
            case Qt::RightButton: message = WM_RBUTTONDOWN + offset; break;
            case Qt::MiddleButton: message = WM_MBUTTONDOWN + offset; break;
            default: return false;
            }
        }
        const QPoint at = receiver->mapTo(host, m->position().toPoint());
        wParam = ui_internal::MouseKeyFlags(m->buttons(), m->modifiers());
        lParam = MAKELPARAM(at.x(), at.y());
        return true;
    }
    case QEvent::Wheel: {
        auto* w = static_cast<QWheelEvent*>(e);
        const QPoint at = w->globalPosition().toPoint();
        const int delta = std::clamp(w->angleDelta().y(), -32768, 32767);
        message = WM_MOUSEWHEEL;
        wParam = MAKEWPARAM(static_cast<int>(ui_internal::MouseKeyFlags(w->buttons(), w->modifiers())), delta);
        lParam = MAKELPARAM(at.x(), at.y());
        return true;
    }
    case QEvent::InputMethod:
        // Committed or composed text of the input method: it is keyboard input as well.
        message = WM_IME_COMPOSITION;
        wParam = 0;
        lParam = static_cast<const QInputMethodEvent*>(e)->commitString().isEmpty() ? 0 : GCS_RESULTSTR;
        return true;
    default:
        return false;
    }
}

bool HoldFilter::eventFilter(QObject* watched, QEvent* e) {
    const QEvent::Type type = e->type();
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::InputMethod:
    case QEvent::Timer:
    case QEvent::Close:
        break;
    default:
        return false;
    }
    ui_internal::WndWidget* host = hostOf(watched);
    if (!host) return false;
    const HWND hwnd = host->m_wnd->m_hWnd;
    if (type == QEvent::ShortcutOverride) {
        // The key is the window's: no shortcut of Qt's takes it meanwhile.
        e->accept();
        return true;
    }
    if (type == QEvent::Timer) {
        // The windows' timers wait, as they do while nothing reads the queue; a lost tick comes again.
        return watched == host;
    }
    if (type == QEvent::Close) {
        if (watched != host) return false;
        e->ignore();
        PostMessage(hwnd, WM_CLOSE, 0, 0);
        return true;
    }
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    if (!messageOf(e, static_cast<QWidget*>(watched), host, message, wParam, lParam)) return false;
    e->accept();
    const std::uint32_t serial = g_hold.nextSerial++;
    if (g_hold.nextSerial == 0) g_hold.nextSerial = 1;
    lParam = (lParam & 0xFFFFFFFF) | (static_cast<LPARAM>(serial) << 32);
    if (!PostMessage(hwnd, message, wParam, lParam)) return true;
    g_hold.held.push_back(HeldEvent{serial, QPointer<QObject>(watched), std::unique_ptr<QEvent>(e->clone())});
    return true;
}

}  // namespace

CInputHold::CInputHold() {
    if (!onUiThread()) return;
    if (g_hold.depth++ == 0) {
        g_hold.filter = new HoldFilter;
        qApp->installEventFilter(g_hold.filter);
        ui_internal::SetQueueDrainEnabled(false);
    }
}

CInputHold::~CInputHold() {
    if (!onUiThread() || g_hold.depth == 0) return;
    if (--g_hold.depth == 0) {
        qApp->removeEventFilter(g_hold.filter);
        delete g_hold.filter;
        g_hold.filter = nullptr;
        // What is still queued is handled by the loop from now on.
        ui_internal::SetQueueDrainEnabled(true);
    }
}

void CInputHold::Pass() {
    if (!onUiThread()) return;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

BOOL CInputHold::Peek(MSG* msg, HWND hwnd, UINT first, UINT last, UINT remove) {
    Pass();
    return PeekMessage(msg, hwnd, first, last, remove);
}

bool CInputHold::IsHeld() { return onUiThread() && g_hold.depth > 0; }

namespace ui_internal {

bool ReplayHeldInput(const MSG& msg) {
    const auto serial = static_cast<std::uint32_t>(static_cast<std::uint64_t>(msg.lParam) >> 32);
    if (serial == 0 || g_hold.held.empty()) return false;
    const bool input = (msg.message >= WM_KEYDOWN && msg.message <= WM_SYSKEYUP) ||
                       (msg.message >= WM_MOUSEMOVE && msg.message <= WM_MOUSEWHEEL) || msg.message == WM_IME_COMPOSITION;
    if (!input) return false;
    // Held messages older than this one were taken from the queue by the loop that held them.
    while (!g_hold.held.empty() && g_hold.held.front().serial < serial) g_hold.held.pop_front();
    if (g_hold.held.empty() || g_hold.held.front().serial != serial) return false;
    HeldEvent event = std::move(g_hold.held.front());
    g_hold.held.pop_front();
    if (event.target) QCoreApplication::sendEvent(event.target, event.event.get());
    return true;
}

}  // namespace ui_internal
