// The application loop: start-up and exit, the idle calls and their count, queued messages reaching
// their windows through Qt's loop, nested loops included, and WM_QUIT ending modal dialogs.
#include <algorithm>
#include <utility>
#include <clocale>
#include <cstring>
#include <vector>

#include <QCoreApplication>
#include <QDialog>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>

#include <gtest/gtest.h>

#include "platform/ui/window/winapp.h"
#include "platform/ui/window/wnd.h"

namespace {

constexpr UINT UM_TEST1 = WM_USER + 1;
constexpr UINT UM_TEST2 = WM_USER + 2;
constexpr UINT UM_TEST3 = WM_USER + 3;

// Runs a handler for each message number the window gets; everything else goes to the base.
class ScriptedWnd : public CWnd {
public:
    std::function<bool(UINT, WPARAM, LPARAM)> onMessage;
    std::vector<UINT> seen;
    std::vector<UINT> pretranslated;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        seen.push_back(message);
        if (onMessage && onMessage(message, wParam, lParam)) return 0;
        return CWnd::WindowProc(message, wParam, lParam);
    }
    BOOL PreTranslateMessage(MSG* msg) override {
        pretranslated.push_back(msg->message);
        return FALSE;
    }
};

char g_name[] = "loop_test";
char* g_argv[] = {g_name, nullptr};

TEST(Loop, LocaleIsCAfterQtStarted) {
    // The environment asked for C.UTF-8 when Qt's application object was made.
    EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C");
}

class IdleApp : public CWinApp {
public:
    ScriptedWnd wnd;
    std::vector<LONG> counts;
    int rounds = 0;
    bool exited = false;

    BOOL InitInstance() override {
        if (!wnd.Create("idle", RECT{0, 0, 100, 100})) return FALSE;
        wnd.PostMessage(UM_TEST1);
        return TRUE;
    }
    BOOL OnIdle(LONG count) override {
        counts.push_back(count);
        if (count < 3) return TRUE;
        // After the first pause a message comes and the count restarts; after the second, the end.
        if (++rounds == 1) wnd.PostMessage(UM_TEST2);
        else PostQuitMessage(7);
        return FALSE;
    }
    int ExitInstance() override {
        exited = true;
        return CWinApp::ExitInstance();
    }
};

TEST(Loop, IdleCountRisesWhileQuietAndRestartsAfterAMessage) {
    IdleApp app;
    EXPECT_EQ(AfxWinMain(1, g_argv), 7);
    EXPECT_TRUE(app.exited);
    EXPECT_EQ(app.counts, (std::vector<LONG>{0, 1, 2, 3, 0, 1, 2, 3}));
    // Posted messages pass PreTranslateMessage before the window gets them.
    EXPECT_EQ(app.wnd.pretranslated, (std::vector<UINT>{UM_TEST1, UM_TEST2}));
    app.wnd.DestroyWindow();
}

// The library's own idle work: the main window's bars are updated once when the program turns idle.
class BarIdleApp : public CWinApp {
public:
    ScriptedWnd wnd;
    BOOL InitInstance() override {
        if (!wnd.Create("bars", RECT{0, 0, 100, 100})) return FALSE;
        m_pMainWnd = &wnd;
        return TRUE;
    }
    BOOL OnIdle(LONG count) override {
        if (CWinApp::OnIdle(count)) return TRUE;
        PostQuitMessage(0);
        return FALSE;
    }
};

TEST(Loop, TurningIdleUpdatesTheMainWindowsBarsOnce) {
    BarIdleApp app;
    EXPECT_EQ(AfxWinMain(1, g_argv), 0);
    EXPECT_EQ(std::count(app.wnd.seen.begin(), app.wnd.seen.end(), WM_IDLEUPDATECMDUI), 1);
    app.m_pMainWnd = nullptr;
    app.wnd.DestroyWindow();
}

class FailingApp : public CWinApp {
public:
    bool ran = false;
    bool exited = false;
    BOOL InitInstance() override { return FALSE; }
    BOOL OnIdle(LONG) override {
        ran = true;
        return FALSE;
    }
    int ExitInstance() override {
        exited = true;
        return 3;
    }
};

TEST(Loop, FailedStartUpSkipsTheLoopButStillExits) {
    FailingApp app;
    EXPECT_EQ(AfxWinMain(1, g_argv), 3);
    EXPECT_FALSE(app.ran);
    EXPECT_TRUE(app.exited);
}

TEST(Loop, IdleMessagesDoNotRestartTheCount) {
    CWinApp app;
    struct Row {
        UINT message;
        LPARAM lParam;
        BOOL counts;
    };
    const Row rows[] = {
        {WM_PAINT, 0, FALSE},
        {WM_SYSTIMER, 0, FALSE},
        {WM_MOUSEMOVE, MAKELPARAM(5, 6), TRUE},
        {WM_MOUSEMOVE, MAKELPARAM(5, 6), FALSE},  // the mouse did not move
        {WM_MOUSEMOVE, MAKELPARAM(5, 7), TRUE},
        {WM_KEYDOWN, 0, TRUE},
        {WM_TIMER, 0, TRUE},
    };
    for (const Row& row : rows) {
        MSG msg{nullptr, row.message, 0, row.lParam, 0, POINT{0, 0}};
        EXPECT_EQ(app.IsIdleMessage(&msg), row.counts) << std::hex << row.message;
    }
}

// The nested loop is entered from a sent message, and from a posted one (as a dialog opened by a
// command would be): in both the queue keeps being served.
class NestedLoopTest : public ::testing::TestWithParam<bool> {};

TEST_P(NestedLoopTest, PostedMessagesReachTheWindowInsideANestedLoop) {
    const bool posted = GetParam();
    ScriptedWnd wnd;
    ASSERT_TRUE(wnd.Create("nested", RECT{0, 0, 50, 50}));
    QEventLoop loop;
    bool reached = false;
    wnd.onMessage = [&](UINT message, WPARAM, LPARAM) {
        if (message == UM_TEST1) {
            wnd.PostMessage(UM_TEST2);
            // A safety net only: the post ends the loop long before.
            QTimer::singleShot(30000, &loop, [&] { loop.exit(1); });
            EXPECT_EQ(loop.exec(), 0);
            return true;
        }
        if (message == UM_TEST2) {
            reached = true;
            loop.exit(0);
            return true;
        }
        return false;
    };
    if (posted) {
        QEventLoop outer;
        wnd.PostMessage(UM_TEST1);
        wnd.PostMessage(UM_TEST3);  // queued before UM_TEST2: the nested loop serves it first
        ScriptedWnd& w = wnd;
        auto inner = w.onMessage;
        w.onMessage = [&, inner](UINT message, WPARAM wParam, LPARAM lParam) {
            if (message == UM_TEST3) {
                outer.exit(0);
                return true;
            }
            return inner(message, wParam, lParam);
        };
        QTimer::singleShot(30000, &outer, [&] { outer.exit(1); });  // a safety net only
        EXPECT_EQ(outer.exec(), 0);
        EXPECT_EQ(wnd.pretranslated, (std::vector<UINT>{UM_TEST1, UM_TEST3, UM_TEST2}));
    } else {
        wnd.SendMessage(UM_TEST1);
        EXPECT_EQ(wnd.pretranslated, std::vector<UINT>{UM_TEST2});
    }
    EXPECT_TRUE(reached);
    wnd.DestroyWindow();
}

INSTANTIATE_TEST_SUITE_P(SentOrPosted, NestedLoopTest, ::testing::Bool());

class ModalQuitApp : public CWinApp {
public:
    ScriptedWnd wnd;
    int dialogResult = -2;
    BOOL InitInstance() override {
        wnd.onMessage = [this](UINT message, WPARAM, LPARAM) {
            if (message != UM_TEST3) return false;
            QDialog dialog(wnd.GetWidget());
            PostQuitMessage(5);
            dialogResult = dialog.exec();
            return true;
        };
        if (!wnd.Create("modal", RECT{0, 0, 100, 100})) return FALSE;
        m_pMainWnd = &wnd;
        wnd.PostMessage(UM_TEST3);
        return TRUE;
    }
};

TEST(Loop, QuitEndsAModalDialogAndTheLoop) {
    ModalQuitApp app;
    EXPECT_EQ(AfxWinMain(1, g_argv), 5);
    EXPECT_EQ(app.dialogResult, QDialog::Rejected);
    EXPECT_TRUE(AfxQuitRequested());
    app.m_pMainWnd = nullptr;
    app.wnd.DestroyWindow();
}

TEST(Loop, DestroyingTheMainWindowEndsTheLoop) {
    class App : public CWinApp {
    public:
        ScriptedWnd wnd;
        BOOL InitInstance() override {
            if (!wnd.Create("main", RECT{0, 0, 100, 100})) return FALSE;
            m_pMainWnd = &wnd;
            wnd.PostMessage(WM_CLOSE);  // the default closing destroys the window
            return TRUE;
        }
    } app;
    EXPECT_EQ(AfxWinMain(1, g_argv), 0);
    EXPECT_EQ(app.wnd.GetSafeHwnd(), nullptr);
    EXPECT_EQ(app.m_pMainWnd, nullptr);
}

// Every message the loop handles reaches its window inside a pump step: posted ones, those of the
// window system (a key) and timers, the ones handled while the loop is idle included. A step that says
// FALSE ends the loop without WM_QUIT, and the program's own exit code stands.
class PumpStepApp : public CWinApp {
public:
    ScriptedWnd wnd;
    int depth = 0;
    bool stop = false;
    std::vector<std::pair<UINT, bool>> handled;  // the message, and whether a step was running

    BOOL InitInstance() override {
        wnd.onMessage = [this](UINT message, WPARAM, LPARAM) {
            if (message != UM_TEST1 && message != WM_KEYDOWN && message != WM_TIMER) return false;
            handled.emplace_back(message, depth > 0);
            if (message == UM_TEST1)
                QCoreApplication::postEvent(wnd.GetWidget(),
                                            new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
            if (message == WM_KEYDOWN) wnd.SetTimer(1, 1);
            if (message == WM_TIMER) {
                wnd.KillTimer(1);
                stop = true;
            }
            return true;
        };
        if (!wnd.Create("steps", RECT{0, 0, 100, 100})) return FALSE;
        wnd.PostMessage(UM_TEST1);
        return TRUE;
    }
    BOOL PumpMessage() override {
        if (stop) {
            m_nExitCode = 9;
            return FALSE;
        }
        ++depth;
        const BOOL more = CWinApp::PumpMessage();
        --depth;
        return more;
    }
};

TEST(Loop, EveryMessageIsHandledInsideAPumpStepAndAFalseStepEndsTheLoop) {
    PumpStepApp app;
    EXPECT_EQ(AfxWinMain(1, g_argv), 9);
    const std::vector<std::pair<UINT, bool>> expected{{UM_TEST1, true}, {WM_KEYDOWN, true}, {WM_TIMER, true}};
    EXPECT_EQ(app.handled, expected);
    EXPECT_FALSE(AfxQuitRequested());
    app.wnd.DestroyWindow();
}

}  // namespace
