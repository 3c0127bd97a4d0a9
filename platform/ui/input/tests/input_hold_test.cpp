// The scoped input hold: keys and clicks that arrive while a loop holds the input wait in the thread's
// queue, where PeekMessage finds them; nothing queued is dispatched meanwhile; what the loop leaves is
// handled afterwards as the input it was.
#include <vector>

#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/input/input_hold.h"
#include "platform/ui/tests/wnd_support.h"

namespace {

constexpr int kStop = 4, kOther = 5;
constexpr DlgControl kLoopControls[] = {
    {kStop, CtlKind::Button, "Stop", 0, 0},
    {kOther, CtlKind::Button, "Other", 0, 0},
};
const DlgTemplate kLoopDialog{9001, "loop", kLoopControls};

class RecordingDialog : public CDialog {
public:
    RecordingDialog() : CDialog(kLoopDialog) {}
    std::vector<int> clicked;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        if (HIWORD(wParam) == BN_CLICKED) clicked.push_back(LOWORD(wParam));
        return TRUE;
    }
};

// An event that arrives from the window system while the loop runs: queued, handled by the next pass.
void postKey(QWidget* w, QEvent::Type type, int key, const QString& text) {
    QCoreApplication::postEvent(w, new QKeyEvent(type, key, Qt::NoModifier, text));
}
void postClick(QWidget* w, QPoint p) {
    const QPointF at(p), global(w->mapToGlobal(p));
    QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                                                   Qt::NoModifier));
    QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                                                   Qt::NoModifier));
}

void pumpAll() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        PumpMessages();
    }
}

class InputHoldTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(wnd.Create("hold", RECT{10, 20, 210, 120})); }
    void TearDown() override { wnd.DestroyWindow(); }
    std::vector<Seen> input() const {
        return wnd.only({WM_KEYDOWN, WM_KEYUP, WM_CHAR, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_USER + 1});
    }
    RecordingWnd wnd;
};

TEST_F(InputHoldTest, HeldInputWaitsInTheQueueInItsOrderAndNothingIsDispatched) {
    QWidget* w = wnd.GetWidget();
    {
        CInputHold hold;
        EXPECT_TRUE(CInputHold::IsHeld());
        postKey(w, QEvent::KeyPress, Qt::Key_Escape, QString(QChar(27)));
        postKey(w, QEvent::KeyRelease, Qt::Key_Escape, QString(QChar(27)));
        CInputHold::Pass();
        PostMessage(wnd.GetSafeHwnd(), WM_USER + 1, 7, 0);
        postClick(w, QPoint(30, 40));
        CInputHold::Pass();
        EXPECT_TRUE(input().empty()) << "the window got input while it was held";

        // The loop reads the queue: each message once, in arrival order, with its window's numbers.
        MSG msg{};
        ASSERT_TRUE(CInputHold::Peek(&msg, wnd.GetSafeHwnd(), WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
        EXPECT_EQ(msg.wParam, static_cast<WPARAM>(VK_ESCAPE));
        EXPECT_FALSE(PeekMessage(&msg, wnd.GetSafeHwnd(), WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
        ASSERT_TRUE(PeekMessage(&msg, wnd.GetSafeHwnd(), WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE));
        EXPECT_EQ(GET_X_LPARAM(msg.lParam), 30);
        EXPECT_EQ(GET_Y_LPARAM(msg.lParam), 40);
        EXPECT_TRUE(msg.wParam & MK_LBUTTON);
        const UINT order[] = {WM_KEYUP, WM_USER + 1, WM_LBUTTONUP};
        for (UINT expected : order) {
            ASSERT_TRUE(PeekMessage(&msg, wnd.GetSafeHwnd(), 0, 0, PM_NOREMOVE));
            EXPECT_EQ(msg.message, expected);
            ASSERT_TRUE(PeekMessage(&msg, wnd.GetSafeHwnd(), 0, 0, PM_REMOVE));
        }
        EXPECT_FALSE(PeekMessage(&msg, wnd.GetSafeHwnd(), 0, 0, PM_NOREMOVE));
    }
    EXPECT_FALSE(CInputHold::IsHeld());
    pumpAll();
    EXPECT_TRUE(input().empty()) << "input the loop took came again";
}

TEST_F(InputHoldTest, WhatTheLoopLeavesIsHandledAfterwardsAsTypedKeysAndClicks) {
    QWidget* w = wnd.GetWidget();
    {
        CInputHold outer;
        {
            CInputHold inner;  // holds nest
            postKey(w, QEvent::KeyPress, Qt::Key_A, "a");
            CInputHold::Pass();
        }
        EXPECT_TRUE(CInputHold::IsHeld());
        PostMessage(wnd.GetSafeHwnd(), WM_USER + 1, 1, 0);
        postKey(w, QEvent::KeyRelease, Qt::Key_A, "a");
        postClick(w, QPoint(5, 6));
        CInputHold::Pass();
        EXPECT_TRUE(input().empty());
    }
    pumpAll();
    // The key still types its character, and posts keep their place among the held input.
    const std::vector<Seen> seen = input();
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen[0].message, WM_KEYDOWN);
    EXPECT_EQ(seen[0].wParam, static_cast<WPARAM>('A'));
    EXPECT_EQ(seen[1].message, WM_CHAR);
    EXPECT_EQ(seen[1].wParam, static_cast<WPARAM>('a'));
    EXPECT_EQ(seen[2].message, WM_USER + 1);
    EXPECT_EQ(seen[3].message, WM_KEYUP);
    EXPECT_EQ(seen[4].message, WM_LBUTTONDOWN);
    EXPECT_EQ(seen[4].lParam, MAKELPARAM(5, 6));
    EXPECT_EQ(seen[5].message, WM_LBUTTONUP);
}

TEST_F(InputHoldTest, AButtonPressIsReadFromTheQueueAndAnotherButtonIsClickedAfterwards) {
    RecordingDialog dialog;
    ASSERT_TRUE(dialog.Create());
    auto* stop = dialog.GetDlgItem(kStop)->GetWidget()->findChild<QPushButton*>();
    auto* other = dialog.GetDlgItem(kOther)->GetWidget()->findChild<QPushButton*>();
    ASSERT_NE(stop, nullptr);
    ASSERT_NE(other, nullptr);
    const HWND stopWnd = dialog.GetDlgItem(kStop)->GetSafeHwnd();
    bool stopped = false;
    {
        CInputHold hold;
        postClick(other, QPoint(2, 2));
        postClick(stop, QPoint(3, 3));
        MSG msg{};
        for (int pass = 0; pass < 50 && !stopped; ++pass)
            stopped = CInputHold::Peek(&msg, stopWnd, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE);
        EXPECT_TRUE(dialog.clicked.empty()) << "a button was clicked while the input was held";
    }
    EXPECT_TRUE(stopped);
    pumpAll();
    // The press on the stop button was the loop's; the other button's click comes now.
    EXPECT_EQ(dialog.clicked, std::vector<int>{kOther});
    dialog.DestroyWindow();
}

TEST_F(InputHoldTest, TimersOfTheWindowsWaitWhileHeld) {
    int fired = 0;
    wnd.onMessage = [&](UINT message, WPARAM, LPARAM) {
        if (message == WM_TIMER) ++fired;
        return false;
    };
    ASSERT_NE(wnd.SetTimer(1, 10, nullptr), 0u);
    {
        CInputHold hold;
        // A timer of Qt's own with the same interval ticks several times: the window's was due as often.
        int ticks = 0;
        QTimer beside;
        QObject::connect(&beside, &QTimer::timeout, [&] { ++ticks; });
        beside.start(10);
        while (ticks < 3) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            CInputHold::Pass();
        }
        EXPECT_EQ(fired, 0);
    }
    // Ticks go on once the hold has gone.
    bool late = false;
    QTimer::singleShot(10000, [&] { late = true; });  // a safety net only
    while (fired == 0 && !late) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_GT(fired, 0);
    wnd.KillTimer(1);
}

}  // namespace
