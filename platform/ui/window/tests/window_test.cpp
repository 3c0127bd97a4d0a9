// Windows driven the way the user's keys and clicks arrive: synthesised Qt events become the Windows
// messages, with Japanese-keyboard virtual-key codes, single-byte characters and MK_ flags.
#include <cstring>

#include <QCloseEvent>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include "platform/ui/tests/wnd_support.h"
#include "platform/ui/window/winapp.h"

namespace {

// Checks the translation from Qt events to window messages from the receiving end. The fixture
// makes one recording window per test; the test pushes events into its widget and then compares
// what the window recorded, filtered by message number, with what Windows would have sent. The
// record grows from creation onwards, so a test that counts messages either clears it first or
// filters for numbers that only its own events produce. Destruction at the end also runs after a
// test that has already closed the window, so it has to accept a window without a handle.
class WindowTest : public ::testing::Test {
protected:
    // The rectangle holds edges, not a size: 130 - 10 gives the width 120 and 100 - 20 the height
    // 80 that later tests expect. A fatal failure here keeps the test body from running on a
    // window that does not exist.
    void SetUp() override { ASSERT_TRUE(wnd.Create("test", RECT{10, 20, 130, 100})); }
    void TearDown() override { wnd.DestroyWindow(); }
    QWidget* widget() { return wnd.GetWidget(); }
    RecordingWnd wnd;
};

TEST_F(WindowTest, CreateCarriesTheCreateStructAndARefusalDestroysTheWindow) {
    EXPECT_EQ(wnd.created.x, 10);
    EXPECT_EQ(wnd.created.y, 20);
    EXPECT_EQ(wnd.created.cx, 120);
    EXPECT_EQ(wnd.created.cy, 80);
    EXPECT_STREQ(wnd.created.lpszName, "test");
    EXPECT_EQ(CWnd::FromHandle(wnd.GetSafeHwnd()), &wnd);

    RecordingWnd refused;
    // Set before Create, because WM_CREATE is answered while Create is still running; -1 is the
    // answer that refuses the window.
    refused.createResult = -1;
    EXPECT_FALSE(refused.Create("no", RECT{0, 0, 10, 10}));
    EXPECT_EQ(refused.GetSafeHwnd(), nullptr);
    ASSERT_FALSE(refused.seen.empty());
    EXPECT_EQ(refused.seen.front().message, WM_CREATE);
    // The refused window still gets both closing messages, so clean-up written in those handlers
    // runs for it too. Only their number is checked here, not their order.
    EXPECT_EQ(refused.only({WM_DESTROY, WM_NCDESTROY}).size(), 2u);
}

TEST_F(WindowTest, ShowingSendsTheClientSize) {
    wnd.ShowWindow(SW_SHOW);
    // Only the last size counts, as showing may send more than one. For 120 by 80 its lParam is
    // 0x00500078: the width 0x78 in the low word, the height 0x50 in the high word.
    auto sizes = wnd.only({WM_SIZE});
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes.back().wParam, SIZE_RESTORED);
    EXPECT_EQ(LOWORD(sizes.back().lParam), 120);
    EXPECT_EQ(HIWORD(sizes.back().lParam), 80);
    RECT rc;
    wnd.GetClientRect(&rc);
    EXPECT_EQ(rc.right, 120);
    EXPECT_EQ(rc.bottom, 80);
}

TEST_F(WindowTest, ClosingDestroysUnlessTheWindowRefuses) {
    wnd.refuseClose = true;
    widget()->close();
    EXPECT_NE(wnd.GetSafeHwnd(), nullptr);
    EXPECT_EQ(wnd.only({WM_CLOSE}).size(), 1u);

    RecordingWnd child;
    ASSERT_TRUE(child.Create("child", RECT{0, 0, 10, 10}, &wnd));
    wnd.refuseClose = false;
    // Both handles are saved now because the objects drop theirs on destruction, and IsWindow has
    // to be asked about the old values.
    const HWND hwnd = wnd.GetSafeHwnd();
    const HWND childHwnd = child.GetSafeHwnd();
    // Drops the refused WM_CLOSE from the first half; otherwise four closing messages would be
    // found below instead of three.
    wnd.seen.clear();
    widget()->close();
    EXPECT_EQ(wnd.GetSafeHwnd(), nullptr);
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_FALSE(IsWindow(childHwnd));
    EXPECT_EQ(child.GetSafeHwnd(), nullptr);
    auto ends = wnd.only({WM_CLOSE, WM_DESTROY, WM_NCDESTROY});
    ASSERT_EQ(ends.size(), 3u);
    EXPECT_EQ(ends[0].message, WM_CLOSE);
    EXPECT_EQ(ends[1].message, WM_DESTROY);
    EXPECT_EQ(ends[2].message, WM_NCDESTROY);
    // The child was never closed itself: its WM_DESTROY comes from the parent's end, and just
    // once.
    EXPECT_EQ(child.only({WM_DESTROY}).size(), 1u);
    // The widget went away with its window, later, since it was inside its own event.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(WindowTest, FocusMovesWithBothHandles) {
    RecordingWnd a, b;
    ASSERT_TRUE(a.Create("a", RECT{0, 0, 20, 20}, &wnd));
    ASSERT_TRUE(b.Create("b", RECT{20, 0, 40, 20}, &wnd));
    a.ShowWindow(SW_SHOW);
    b.ShowWindow(SW_SHOW);
    wnd.ShowWindow(SW_SHOW);
    // Qt sends focus events only within the active window, so the window is shown and activated
    // before either SetFocus; without this neither child would be told of the change.
    QApplication::setActiveWindow(widget());
    a.SetFocus();
    b.SetFocus();
    EXPECT_EQ(CWnd::GetFocus(), &b);
    auto lost = a.only({WM_KILLFOCUS});
    ASSERT_EQ(lost.size(), 1u);
    // Each focus message names the other side: WM_KILLFOCUS carries the window that gains the
    // focus, WM_SETFOCUS the one that lost it.
    EXPECT_EQ(reinterpret_cast<HWND>(lost[0].wParam), b.GetSafeHwnd());
    auto got = b.only({WM_SETFOCUS});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(reinterpret_cast<HWND>(got[0].wParam), a.GetSafeHwnd());
}

// One key press and its expected outcome: the fields up to the scan code are fed to the widget,
// the rest are compared with the recorded messages.
struct KeyRow {
    const char* what;
    int key;
    Qt::KeyboardModifiers mods;
    const char16_t* text;
    // 0 where the Qt key is enough. It matters for the two keys that both type a backslash: 132
    // must give VK_OEM_5 and 97 VK_OEM_102.
    quint32 scanCode;
    UINT keyMessage;
    WPARAM vk;
    int character;  // -1: no character message
    UINT charMessage;
};

// Qt names a key by the character it gave, while the virtual key names the physical key, so
// Shift+: arrives as Key_Asterisk and must still give VK_OEM_1. Ctrl characters keep the low five
// bits of the key's character, with or without text from Qt: 'A' is 0x41 and gives 0x01, '[' is
// 0x5B and gives 0x1B. Characters are Shift-JIS bytes: U+FF71 becomes 0xB1, and the yen sign takes
// the backslash's place at 0x5C.
const KeyRow kKeyRows[] = {
    {"a", Qt::Key_A, Qt::NoModifier, u"a", 0, WM_KEYDOWN, 'A', 'a', WM_CHAR},
    {"Shift+a", Qt::Key_A, Qt::ShiftModifier, u"A", 0, WM_KEYDOWN, 'A', 'A', WM_CHAR},
    {"Ctrl+a", Qt::Key_A, Qt::ControlModifier, u"\x01", 0, WM_KEYDOWN, 'A', 0x01, WM_CHAR},
    {"Ctrl+a without text", Qt::Key_A, Qt::ControlModifier, u"", 0, WM_KEYDOWN, 'A', 0x01, WM_CHAR},
    {"Ctrl+:", Qt::Key_Colon, Qt::ControlModifier, u"", 0, WM_KEYDOWN, VK_OEM_1, -1, 0},
    {"Ctrl+,", Qt::Key_Comma, Qt::ControlModifier, u"", 0, WM_KEYDOWN, VK_OEM_COMMA, -1, 0},
    {"Ctrl+[", Qt::Key_BracketLeft, Qt::ControlModifier, u"", 0, WM_KEYDOWN, VK_OEM_4, 0x1B, WM_CHAR},
    {":", Qt::Key_Colon, Qt::NoModifier, u":", 0, WM_KEYDOWN, VK_OEM_1, ':', WM_CHAR},
    {"Shift+: gives *", Qt::Key_Asterisk, Qt::ShiftModifier, u"*", 0, WM_KEYDOWN, VK_OEM_1, '*', WM_CHAR},
    {";", Qt::Key_Semicolon, Qt::NoModifier, u";", 0, WM_KEYDOWN, VK_OEM_PLUS, ';', WM_CHAR},
    {"Shift+; gives +", Qt::Key_Plus, Qt::ShiftModifier, u"+", 0, WM_KEYDOWN, VK_OEM_PLUS, '+', WM_CHAR},
    {",", Qt::Key_Comma, Qt::NoModifier, u",", 0, WM_KEYDOWN, VK_OEM_COMMA, ',', WM_CHAR},
    {".", Qt::Key_Period, Qt::NoModifier, u".", 0, WM_KEYDOWN, VK_OEM_PERIOD, '.', WM_CHAR},
    {"/", Qt::Key_Slash, Qt::NoModifier, u"/", 0, WM_KEYDOWN, VK_OEM_2, '/', WM_CHAR},
    {"@", Qt::Key_At, Qt::NoModifier, u"@", 0, WM_KEYDOWN, VK_OEM_3, '@', WM_CHAR},
    {"Shift+@ gives `", Qt::Key_QuoteLeft, Qt::ShiftModifier, u"`", 0, WM_KEYDOWN, VK_OEM_3, '`', WM_CHAR},
    {"[", Qt::Key_BracketLeft, Qt::NoModifier, u"[", 0, WM_KEYDOWN, VK_OEM_4, '[', WM_CHAR},
    {"]", Qt::Key_BracketRight, Qt::NoModifier, u"]", 0, WM_KEYDOWN, VK_OEM_6, ']', WM_CHAR},
    {"^", Qt::Key_AsciiCircum, Qt::NoModifier, u"^", 0, WM_KEYDOWN, VK_OEM_7, '^', WM_CHAR},
    {"-", Qt::Key_Minus, Qt::NoModifier, u"-", 0, WM_KEYDOWN, VK_OEM_MINUS, '-', WM_CHAR},
    {"Shift+- gives =", Qt::Key_Equal, Qt::ShiftModifier, u"=", 0, WM_KEYDOWN, VK_OEM_MINUS, '=', WM_CHAR},
    {"the yen key", Qt::Key_Backslash, Qt::NoModifier, u"\\", 132, WM_KEYDOWN, VK_OEM_5, '\\', WM_CHAR},
    {"the yen sign", Qt::Key_yen, Qt::NoModifier, u"\u00a5", 0, WM_KEYDOWN, VK_OEM_5, 0x5C, WM_CHAR},
    {"the ro key", Qt::Key_Backslash, Qt::NoModifier, u"\\", 97, WM_KEYDOWN, VK_OEM_102, '\\', WM_CHAR},
    {"Shift+ro gives _", Qt::Key_Underscore, Qt::ShiftModifier, u"_", 97, WM_KEYDOWN, VK_OEM_102, '_', WM_CHAR},
    {"Shift+1 gives !", Qt::Key_Exclam, Qt::ShiftModifier, u"!", 0, WM_KEYDOWN, '1', '!', WM_CHAR},
    {"keypad 1", Qt::Key_1, Qt::KeypadModifier, u"1", 0, WM_KEYDOWN, VK_NUMPAD1, '1', WM_CHAR},
    {"Return", Qt::Key_Return, Qt::NoModifier, u"\r", 0, WM_KEYDOWN, VK_RETURN, '\r', WM_CHAR},
    {"Tab stays in the window", Qt::Key_Tab, Qt::NoModifier, u"\t", 0, WM_KEYDOWN, VK_TAB, '\t', WM_CHAR},
    {"Backspace", Qt::Key_Backspace, Qt::NoModifier, u"\b", 0, WM_KEYDOWN, VK_BACK, 0x08, WM_CHAR},
    {"F5", Qt::Key_F5, Qt::NoModifier, u"", 0, WM_KEYDOWN, VK_F5, -1, 0},
    {"F10 is a system key", Qt::Key_F10, Qt::NoModifier, u"", 0, WM_SYSKEYDOWN, VK_F10, -1, 0},
    {"Alt+a", Qt::Key_A, Qt::AltModifier, u"a", 0, WM_SYSKEYDOWN, 'A', 'a', WM_SYSCHAR},
    {"conversion", Qt::Key_Henkan, Qt::NoModifier, u"", 0, WM_KEYDOWN, VK_CONVERT, -1, 0},
    {"non-conversion", Qt::Key_Muhenkan, Qt::NoModifier, u"", 0, WM_KEYDOWN, VK_NONCONVERT, -1, 0},
    {"half/full width", Qt::Key_Zenkaku_Hankaku, Qt::NoModifier, u"", 0, WM_KEYDOWN, VK_OEM_AUTO, -1, 0},
    {"kana", Qt::Key_Hiragana_Katakana, Qt::NoModifier, u"", 0, WM_KEYDOWN, VK_OEM_COPY, -1, 0},
    {"half-width katakana", Qt::Key_A, Qt::NoModifier, u"\uff71" /* ｱ */, 0, WM_KEYDOWN, 'A', 0xB1, WM_CHAR},
};

TEST_F(WindowTest, TypedKeysArriveAsVirtualKeysAndSingleByteCharacters) {
    for (const KeyRow& row : kKeyRows) {
        wnd.seen.clear();
        sendKey(widget(), QEvent::KeyPress, row.key, row.mods, QString::fromUtf16(row.text), row.scanCode);
        auto msgs = wnd.only({WM_KEYDOWN, WM_SYSKEYDOWN, WM_CHAR, WM_SYSCHAR});
        // Fatal, since the checks below index into the list: a wrong count ends the whole table at
        // this row.
        ASSERT_EQ(msgs.size(), row.character < 0 ? 1u : 2u) << row.what;
        EXPECT_EQ(msgs[0].message, row.keyMessage) << row.what;
        EXPECT_EQ(msgs[0].wParam, row.vk) << row.what;
        // The low word of lParam is the repeat count, 1 for a single press.
        EXPECT_EQ(msgs[0].lParam & 0xFFFF, 1) << row.what;
        if (row.character >= 0) {
            EXPECT_EQ(msgs[1].message, row.charMessage) << row.what;
            EXPECT_EQ(msgs[1].wParam, static_cast<WPARAM>(row.character)) << row.what;
        }
        // Rows share keys, the first four all pressing A, so each key is let go before the next
        // row; otherwise the next press would find it already down.
        sendKey(widget(), QEvent::KeyRelease, row.key, row.mods, QString::fromUtf16(row.text), row.scanCode);
    }
}

TEST_F(WindowTest, KeyFlagsAndKeyState) {
    sendKey(widget(), QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, QString());
    // GetKeyState sets the top bit of its 16-bit result for a key that is down, which makes it
    // negative.
    EXPECT_LT(GetKeyState(VK_SHIFT), 0);
    sendKey(widget(), QEvent::KeyPress, Qt::Key_Left, Qt::ShiftModifier, QString());
    sendKey(widget(), QEvent::KeyPress, Qt::Key_Left, Qt::ShiftModifier, QString(), 0, true);
    sendKey(widget(), QEvent::KeyRelease, Qt::Key_Left, Qt::ShiftModifier, QString());
    sendKey(widget(), QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier, QString());
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
    auto msgs = wnd.only({WM_KEYDOWN, WM_KEYUP});
    // Shift down, Left down, Left repeated, Left up, Shift up: the arrow's messages are at 1 to 3.
    ASSERT_EQ(msgs.size(), 5u);
    EXPECT_EQ(msgs[1].wParam, VK_LEFT);
    EXPECT_TRUE(msgs[1].lParam & KF_EXTENDED_BIT);
    EXPECT_FALSE(msgs[1].lParam & KF_REPEAT_BIT);
    EXPECT_TRUE(msgs[2].lParam & KF_REPEAT_BIT);  // the auto-repeat: the key was already down
    EXPECT_EQ(msgs[3].message, WM_KEYUP);
    EXPECT_TRUE(msgs[3].lParam & KF_UP_BIT);
    // The bit tells whether the key was down before the message, so a release carries it as well.
    EXPECT_TRUE(msgs[3].lParam & KF_REPEAT_BIT);

    // A key consumed before translation gives no character.
    wnd.seen.clear();
    // TRUE takes the message away before the window sees it, so the key press itself must be
    // missing too, not just its character.
    wnd.onPreTranslate = [](MSG* msg) { return msg->message == WM_KEYDOWN && msg->wParam == 'Q' ? TRUE : FALSE; };
    sendKey(widget(), QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier, QStringLiteral("q"));
    EXPECT_TRUE(wnd.only({WM_KEYDOWN, WM_CHAR}).empty());
}

TEST_F(WindowTest, MouseButtonsArriveWithTheirFlags) {
    wnd.ShowWindow(SW_SHOW);
    // The first button is the one that changed, the second argument the set held afterwards. The
    // flags come from that set, which is why a release of the only button expects 0.
    sendMouse(widget(), QEvent::MouseButtonPress, QPoint(10, 20), Qt::LeftButton, Qt::LeftButton,
              Qt::ShiftModifier);
    EXPECT_LT(GetKeyState(VK_LBUTTON), 0);
    sendMouse(widget(), QEvent::MouseMove, QPoint(-5, 30), Qt::NoButton, Qt::LeftButton);
    sendMouse(widget(), QEvent::MouseButtonRelease, QPoint(-5, 30), Qt::LeftButton, Qt::NoButton);
    sendMouse(widget(), QEvent::MouseButtonDblClick, QPoint(3, 4), Qt::LeftButton, Qt::LeftButton);
    sendMouse(widget(), QEvent::MouseButtonRelease, QPoint(3, 4), Qt::LeftButton, Qt::NoButton);
    sendMouse(widget(), QEvent::MouseButtonPress, QPoint(7, 8), Qt::RightButton, Qt::RightButton,
              Qt::ControlModifier);
    // The right button was not released, so this press must report both.
    sendMouse(widget(), QEvent::MouseButtonPress, QPoint(7, 8), Qt::MiddleButton,
              Qt::RightButton | Qt::MiddleButton);

    struct Want {
        UINT message;
        WPARAM flags;
        int x, y;
    };
    const Want want[] = {
        {WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, 10, 20},
        {WM_MOUSEMOVE, MK_LBUTTON, -5, 30},  // dragged past the left edge
        {WM_LBUTTONUP, 0, -5, 30},
        {WM_LBUTTONDBLCLK, MK_LBUTTON, 3, 4},
        {WM_LBUTTONUP, 0, 3, 4},
        {WM_RBUTTONDOWN, MK_RBUTTON | MK_CONTROL, 7, 8},
        {WM_MBUTTONDOWN, MK_RBUTTON | MK_MBUTTON, 7, 8},
    };
    auto msgs = wnd.only({WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN,
                          WM_MBUTTONDOWN});
    ASSERT_EQ(msgs.size(), std::size(want));
    for (size_t i = 0; i < msgs.size(); ++i) {
        EXPECT_EQ(msgs[i].message, want[i].message) << i;
        EXPECT_EQ(msgs[i].wParam, want[i].flags) << i;
        // The coordinates are signed 16-bit halves: -5 is packed as 0xFFFB, which LOWORD would
        // read as 65531.
        EXPECT_EQ(GET_X_LPARAM(msgs[i].lParam), want[i].x) << i;
        EXPECT_EQ(GET_Y_LPARAM(msgs[i].lParam), want[i].y) << i;
    }
}

// A timer callback is a plain function without a context pointer, so its ids are collected in a
// global that the test empties before use.
std::vector<UINT_PTR> g_callbackIds;
void timerCallback(HWND, UINT message, UINT_PTR id, DWORD) {
    if (message == WM_TIMER) g_callbackIds.push_back(id);
}

TEST_F(WindowTest, TimersFireWithTheirIdsUntilKilled) {
    QEventLoop loop;
    std::vector<UINT_PTR> ids;
    wnd.onMessage = [&](UINT message, WPARAM wParam, LPARAM) {
        if (message != WM_TIMER) return false;
        ids.push_back(wParam);
        // Killing the timer from within its own message must stop it at once: a fourth 7 would
        // break the comparison after the loop.
        if (ids.size() == 3) {
            EXPECT_TRUE(wnd.KillTimer(7));
            loop.exit(0);
        }
        return true;
    };
    g_callbackIds.clear();
    EXPECT_EQ(wnd.SetTimer(7, 10), 7u);
    // This timer reports to the callback alone; its id must not turn up among those the window
    // collected.
    EXPECT_EQ(SetTimer(wnd.GetSafeHwnd(), 4096, 10, timerCallback), 4096u);
    QTimer::singleShot(30000, &loop, [&] { loop.exit(1); });  // a safety net only
    EXPECT_EQ(loop.exec(), 0);
    EXPECT_EQ(ids, (std::vector<UINT_PTR>{7, 7, 7}));
    // How often it fired by the window's third tick depends on timing, so only one call at least
    // is required, each with the right id.
    EXPECT_FALSE(g_callbackIds.empty());
    for (UINT_PTR id : g_callbackIds) EXPECT_EQ(id, 4096u);
    // Still running after the loop, so the kill succeeds; timer 7 was killed inside the loop, and
    // a second kill reports FALSE.
    EXPECT_TRUE(KillTimer(wnd.GetSafeHwnd(), 4096));
    EXPECT_FALSE(wnd.KillTimer(7));
    EXPECT_FALSE(KillTimer(nullptr, 4096));
    // Without a window no timer is made, even with a callback given, and the returned id is 0.
    EXPECT_EQ(SetTimer(nullptr, 1, 10, timerCallback), 0u);
}

}  // namespace
