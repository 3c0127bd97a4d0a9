// The caret: the thread's one box, shown when Qt paints its owner by inverting the pixels on the screen
// side only. The window's backing image never holds it, so nothing the window draws or scrolls can
// leave a stale caret behind, and hiding it shows exactly what the image holds.
#include "platform/ui/scrolling/caret.h"

#include <QGuiApplication>
#include <QStyleHints>
#include <QTimer>

#include "platform/base/hooks.h"
#include "platform/ui/window/ui_internal.h"
#include "platform/ui/window/wnd.h"

namespace {

struct Caret {
    bool exists = false;
    HWND owner = nullptr;
    QSize size;
    QPoint pos;
    int hidden = 1;        // HideCaret calls not yet matched by ShowCaret; a new caret starts hidden
    bool phaseOn = true;   // the visible half of the blink
};

thread_local Caret t_caret;
thread_local QTimer* t_blink = nullptr;
UINT g_blinkTime = 0;  // 0 until set: the desktop's own blink rate

QWidget* caretOwnerWidget() {
    CWnd* wnd = t_caret.exists ? CWnd::FromHandle(t_caret.owner) : nullptr;
    return wnd ? wnd->GetWidget() : nullptr;
}

// Has Qt show the caret's box again, as it is now.
void repaintBox() {
    if (QWidget* w = caretOwnerWidget()) w->update(QRect(t_caret.pos, t_caret.size));
}

void restartBlink() {
    t_caret.phaseOn = true;
    if (!qApp) return;
    if (!t_blink) {
        t_blink = new QTimer(qApp);
        QObject::connect(t_blink, &QTimer::timeout, [] {
            if (!caretOwnerWidget()) {
                t_blink->stop();
                return;
            }
            t_caret.phaseOn = !t_caret.phaseOn;
            repaintBox();
        });
    }
    const UINT period = GetCaretBlinkTime();
    if (!t_caret.exists || t_caret.hidden > 0 || period == INFINITE) t_blink->stop();
    else t_blink->start(static_cast<int>(std::min<UINT>(period, 0x7FFFFFFF)));
}

bool ownedBy(HWND hwnd) { return t_caret.exists && (!hwnd || hwnd == t_caret.owner); }

}  // namespace

void ui_internal::PaintCaret(const QWidget* widget, QPainter& painter) {
    if (!widget || widget != caretOwnerWidget() || t_caret.hidden > 0 || !t_caret.phaseOn) return;
    const QRect box = QRect(t_caret.pos, t_caret.size) & QRect(QPoint(0, 0), ClientSizeOf(widget));
    if (box.isEmpty()) return;
    painter.save();
    painter.setCompositionMode(QPainter::RasterOp_NotDestination);
    painter.fillRect(box, Qt::black);
    painter.restore();
}

BOOL CreateCaret(HWND hwnd, HBITMAP bitmap, int width, int height) {
    if (!CWnd::FromHandle(hwnd) || (bitmap && bitmap != reinterpret_cast<HBITMAP>(1))) return FALSE;
    DestroyCaret();
    t_caret.exists = true;
    t_caret.owner = hwnd;
    t_caret.size = QSize(width > 0 ? width : std::max(1, GetSystemMetrics(SM_CXBORDER)),
                         height > 0 ? height : std::max(1, GetSystemMetrics(SM_CYBORDER)));
    t_caret.pos = QPoint(0, 0);
    t_caret.hidden = 1;
    restartBlink();
    return TRUE;
}

BOOL DestroyCaret() {
    if (!t_caret.exists) return FALSE;
    repaintBox();
    t_caret = Caret{};
    restartBlink();
    return TRUE;
}

BOOL ShowCaret(HWND hwnd) {
    if (!ownedBy(hwnd)) return FALSE;
    if (t_caret.hidden > 0 && --t_caret.hidden == 0) {
        restartBlink();
        repaintBox();
    }
    return TRUE;
}

BOOL HideCaret(HWND hwnd) {
    if (!ownedBy(hwnd)) return FALSE;
    if (t_caret.hidden++ == 0) {
        repaintBox();
        restartBlink();
    }
    return TRUE;
}

BOOL SetCaretPos(int x, int y) {
    if (!t_caret.exists) return FALSE;
    repaintBox();
    t_caret.pos = QPoint(x, y);
    restartBlink();
    repaintBox();
    return TRUE;
}

BOOL GetCaretPos(POINT* point) {
    if (!point) return FALSE;
    *point = POINT{t_caret.pos.x(), t_caret.pos.y()};
    return TRUE;
}

UINT GetCaretBlinkTime() {
    if (g_blinkTime) return g_blinkTime;
    // The desktop's rate is for a whole on-and-off cycle; 0 there means no blinking.
    const int cycle = qApp ? QGuiApplication::styleHints()->cursorFlashTime() : 1060;
    return cycle > 0 ? static_cast<UINT>(std::max(1, cycle / 2)) : INFINITE;
}

BOOL SetCaretBlinkTime(UINT milliseconds) {
    if (milliseconds == 0) return FALSE;
    g_blinkTime = milliseconds;
    restartBlink();
    return TRUE;
}

void CWnd::CreateSolidCaret(int width, int height) { ::CreateCaret(m_hWnd, nullptr, width, height); }
void CWnd::ShowCaret() { ::ShowCaret(m_hWnd); }
void CWnd::HideCaret() { ::HideCaret(m_hWnd); }
void CWnd::SetCaretPos(POINT point) { ::SetCaretPos(point.x, point.y); }

POINT CWnd::GetCaretPos() {
    POINT p{0, 0};
    ::GetCaretPos(&p);
    return p;
}
