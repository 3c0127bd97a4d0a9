// What the parts of platform/ui share and nobody else sees: the widget behind a CWnd, the key
// translation and the input state.
#pragma once

#include <QFont>
#include <QWidget>

#include "platform/ui/wnd.h"

namespace ui_internal {

class WndWidget : public QWidget {
public:
    WndWidget(CWnd* wnd, QWidget* parent);
    // Null once the window is destroyed: a widget that outlives its window (being deleted later,
    // because it was destroyed from inside one of its own events) translates nothing more.
    CWnd* m_wnd;

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void timerEvent(QTimerEvent* e) override;

private:
    void key(QKeyEvent* e, bool down);
    void mouse(QMouseEvent* e, UINT leftMessage);
};

// The Windows virtual-key code of a Qt key, as the Japanese 106-key keyboard reports it; 0 for a key
// that has none.
WORD VirtualKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeScanCode);
// True for the keys whose code carries the extended bit (the navigation block, right Ctrl and Alt).
bool IsExtendedKey(int qtKey, Qt::KeyboardModifiers modifiers);

void NoteKey(WORD vk, bool down);
void NoteModifiers(Qt::KeyboardModifiers modifiers);
void NoteMouseButtons(Qt::MouseButtons buttons);

// A queued message from a Qt event: idle accounting, PreTranslateMessage, then the window. False when
// PreTranslateMessage consumed it.
bool DeliverQueued(MSG& msg);

// The Qt font of a LOGFONT record, with Windows face names mapped to installed fonts; its metrics.
QFont FontFromLogFont(const LOGFONT& font);
bool FontMetricsOf(const LOGFONT& font, TEXTMETRIC& metrics);

// The user-interface answers of platform/base's hooks (message boxes, prompts, metrics, colours).
void InstallQtHooks();

}  // namespace ui_internal
