// A window for tests that records every message its procedure gets, and synthesised Qt input.
#pragma once

#include <functional>
#include <vector>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include "platform/ui/window/wnd.h"

// Lets tests watch a window's messages and feed a widget with made-up input. A message is logged
// first, then offered to the test's own callback, and then goes to the normal CWnd handling, which
// leads on to the creation and closing overrides. The input helpers build a Qt event and deliver
// it before they return.
struct Seen {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

class RecordingWnd : public CWnd {
public:
    std::vector<Seen> seen;
    // Runs first; true ends the message there.
    std::function<bool(UINT, WPARAM, LPARAM)> onMessage;
    std::function<BOOL(MSG*)> onPreTranslate;
    int createResult = 0;
    CREATESTRUCT created{};
    bool refuseClose = false;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        seen.push_back(Seen{message, wParam, lParam});
        // The message is already in seen by now, so one that the callback ends is recorded too;
        // its sender gets 0.
        if (onMessage && onMessage(message, wParam, lParam)) return 0;
        return CWnd::WindowProc(message, wParam, lParam);
    }
    BOOL PreTranslateMessage(MSG* msg) override { return onPreTranslate ? onPreTranslate(msg) : FALSE; }

    // Only the messages of these numbers, in order.
    std::vector<Seen> only(std::initializer_list<UINT> numbers) const {
        std::vector<Seen> out;
        for (const Seen& s : seen)
            for (UINT n : numbers)
                if (s.message == n) out.push_back(s);
        return out;
    }

protected:
    int OnCreate(CREATESTRUCT* cs) override {
        // Copied, so that a test can read the values after creation is over.
        created = *cs;
        return createResult;
    }
    void OnClose() override {
        if (!refuseClose) CWnd::OnClose();
    }
};

inline void sendKey(QWidget* w, QEvent::Type type, int key, Qt::KeyboardModifiers mods, const QString& text,
                    quint32 scanCode = 0, bool autoRepeat = false) {
    QKeyEvent e(type, key, mods, scanCode, 0, 0, text, autoRepeat);
    QCoreApplication::sendEvent(w, &e);
}

inline void sendMouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons,
                      Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // p is in w's own coordinates; the global position is derived from it, so the two agree.
    QMouseEvent e(type, QPointF(p), QPointF(w->mapToGlobal(p)), button, buttons, mods);
    QCoreApplication::sendEvent(w, &e);
}
