// What the parts of platform/ui share and nobody else sees: the widget behind a CWnd, the key
// translation and the input state.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QStringList>
#include <QPainter>
#include <QRegion>
#include <QWidget>

#include <vector>

#include "platform/ui/window/wnd.h"

class QImage;
class QKeyEvent;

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
    // The input method, activation, wheel, context menu, pointer and capture (input.cpp, ime.cpp):
    // true when the event was handled there and goes no further.
    bool inputEvent(QEvent* e);
    bool mouseRouted(QMouseEvent* e);
    bool imeEvent(QEvent* e);
};

// Text a key gave that is not single-byte Shift-JIS: it arrives as a committed composition (ime.cpp).
void DeliverCommittedText(HWND hwnd, const QString& text);
// Forgets what input.cpp and ime.cpp keep for a window being destroyed (capture, input context).
void ForgetInputState(HWND hwnd);
void ForgetImeContext(HWND hwnd);
// True while the window has a composition in progress.
bool IsComposing(HWND hwnd);
// A key of the input method's own (its open and close key, its modes) pressed while the program has
// it closed: the input method opens, as that key opens it (ime.cpp). True when the key is used so.
// On X the key opens it before Qt's input context reads it (InstallInputMethodKeyFilter); the window
// sees such a key only where no input method took it.
bool OpenInputMethodByItsKey(HWND hwnd, QWidget* widget, const QKeyEvent& key);
void InstallInputMethodKeyFilter();
// ShowWindow's commands on a window's widget (placement.cpp); the previous visibility.
BOOL ApplyShowCommand(QWidget* widget, int command);
// A window's answer to UM_PLACEWINDOW from another instance (placement.cpp).
LRESULT AnswerPlacementRequest(CWnd* wnd, WPARAM request, LPARAM value);

// The Windows virtual-key code of a Qt key, as the Japanese 106-key keyboard reports it; 0 for a key
// that has none.
WORD VirtualKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeScanCode);
// The character a key with Ctrl held types (TranslateMessage's control characters); -1 for none.
int ControlCharacterOfKey(WORD vk, bool shift);
// The characters a key types, as TranslateMessage makes them: the control character of Ctrl+key, else
// the Shift-JIS code of each character of the key's text (Return, Backspace, Tab and Escape as their
// control characters when Qt gives no text). FALSE when the text holds a character Shift-JIS cannot.
bool CharacterCodesOfKey(const QKeyEvent& key, WORD vk, bool ctrl, bool alt, std::vector<int>& codes);
// True for the keys whose code carries the extended bit (the navigation block, right Ctrl and Alt).
bool IsExtendedKey(int qtKey, Qt::KeyboardModifiers modifiers);
// True when Shift is held for a punctuation character that the Japanese keyboard gives without it: the
// user's keyboard needed Shift for the character, so the key is that character's unshifted key.
bool ShiftMadeCharacter(int qtKey, Qt::KeyboardModifiers modifiers);

// The MK_ flags every mouse message carries.
WPARAM MouseKeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);

void NoteKey(WORD vk, bool down);
// How many keys went down on this thread so far, repeats included: a key an accelerator or a
// PreTranslateMessage took still counts, as the window system sees every key.
unsigned KeyDownCount();
void NoteModifiers(Qt::KeyboardModifiers modifiers);
void NoteMouseButtons(Qt::MouseButtons buttons);

// A key reached a program window: its paint, and that of every window, waits until the loop has
// handled what the window system delivered along with it (deferred_paint.h).
void HoldPaintForDeliveredInput();

// A queued message from a Qt event: idle accounting, PreTranslateMessage, then the window. False when
// PreTranslateMessage consumed it.
bool DeliverQueued(MSG& msg);

// The Qt font of a LOGFONT record, with Windows face names mapped to installed fonts; its metrics.
QFont FontFromLogFont(const LOGFONT& font);
bool FontMetricsOf(const LOGFONT& font, TEXTMETRIC& metrics);

// A face is fixed-pitch when its advances measure equal, whatever the font database claims.
bool MeasuredFixedPitch(const QFontMetrics& fm);
// The same test on the advances the family's regular face's font file gives the characters, read from
// its tables without loading the face, rounded to whole pixels at the size, with its line metrics
// there. False when the file cannot tell (not listed, not an OpenType file, a variable face, a
// character it lacks): the face is measured then.
struct FilePitch {
    bool fixed = false;
    int ascent = 0, descent = 0, aveWidth = 0, maxWidth = 0;
};
bool FileFixedPitch(const QString& family, int pixelSize, FilePitch& pitch);
// The class library's filter string ("Text (*.txt)|*.txt|All (*.*)|*.*||", Shift-JIS) as Qt's name
// filters.
QStringList NameFiltersOf(const std::string& filter);
// A filter's patterns ("*.c;*.h") as Qt's ("*.c *.h"). "*.*" is every file, as the window system
// takes it, and becomes "*": to Qt it would be the names with a dot only, leaving out Makefile, README
// and the scripts.
QString NamePatternsOf(const QString& patterns);

// The user-interface answers of platform/base's hooks (message boxes, prompts, metrics, colours).
void InstallQtHooks();

// Held while an event of a widget inside a window (a scroll bar) is handled: a window destroyed
// meanwhile has its widget deleted later, as for the window's own events.
struct EventScope {
    EventScope();
    ~EventScope();
    EventScope(const EventScope&) = delete;
    EventScope& operator=(const EventScope&) = delete;
};

// The client area of a window's widget: the widget less the scroll bars it shows (scroll.cpp).
QSize ClientSizeOf(const QWidget* widget);
// Gives a window made with WS_VSCROLL or WS_HSCROLL its bars.
void AttachScrollBars(CWnd* wnd, DWORD style);
// The area of the window still waiting for WM_PAINT (paint.cpp); null for no window.
QRegion* InvalidRegionOf(CWnd* wnd);
// The image a window DC's owner (its window's backing object) keeps, made at the first drawing that
// needs it (paint.cpp): a DC that only measures leaves a window that draws nothing without one.
QImage* WindowImageOf(QObject* owner);
// Shows the caret over the window's image while Qt paints the widget (caret.cpp).
void PaintCaret(const QWidget* widget, QPainter& painter);

// The input hold (input_hold.cpp): while it is held the thread's queue is not drained (winapp.cpp);
// a queued message that stands for held input is given back to its widget as the Qt event it was
// (true), instead of being dispatched.
void SetQueueDrainEnabled(bool enabled);
bool ReplayHeldInput(const MSG& msg);

}  // namespace ui_internal
