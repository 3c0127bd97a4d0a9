// The application object and its loop (winapp.h): idle calls and pump steps in the class library's
// shape on Qt's event loop, which also drains the thread's message queue, and the program's entry
// through AfxWinMain.
#include "platform/ui/window/winapp.h"

#include <unistd.h>

#include <clocale>
#include <cstdint>
#include <utility>

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>

#include "platform/base/hooks.h"
#include "platform/base/osboundary.h"
#include "platform/ui/paint/dc_internal.h"
#include "platform/ui/window/ui_internal.h"
#include "platform/ui/window/wnd.h"

namespace {

CWinApp* g_app = nullptr;

// The user-interface thread's loop state; touched on that thread only.
struct LoopState {
    QSocketNotifier* notifier = nullptr;
    int wakeupFd = -1;
    bool quit = false;
    int exitCode = 0;
    bool messageSeen = false;  // a queued message that ends idle time was handled
    bool eventsRound = false;  // the next pump step is the idle loop's pass over pending events
    bool drainHeld = false;    // an input hold keeps the queue for the code that holds it
};
LoopState g_loop;

// A queue flooded by a worker must not starve Qt's own events: a drain handles this many messages
// and lets Qt run before it goes on.
constexpr int kDrainBurst = 256;

void drainQueue() {
    if (g_loop.drainHeld) return;
    std::uint64_t count;
    ssize_t n = read(g_loop.wakeupFd, &count, sizeof count);  // cleared before the drain: a later post wakes again
    (void)n;
    MSG msg;
    // What follows a WM_QUIT stays queued, as it does for the class library's loop.
    for (int handled = 0; PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE);) {
        if (!AfxDispatchQueued(msg)) break;
        if (++handled == kDrainBurst) {
            if (PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE))
                QMetaObject::invokeMethod(qApp, drainQueue, Qt::QueuedConnection);
            break;
        }
    }
}

// Modal dialogs and popups end when the program quits, innermost first, as the class library's modal
// loop ends on WM_QUIT. (Qt's own application exit would also stop every later nested loop at once.)
void endModalLoops() {
    for (int guard = 0; guard < 64; ++guard) {
        QWidget* w = QApplication::activePopupWidget();
        if (!w) w = QApplication::activeModalWidget();
        if (!w) return;
        if (auto* dialog = qobject_cast<QDialog*>(w)) dialog->reject();
        else w->close();
        if (w == QApplication::activePopupWidget() || w == QApplication::activeModalWidget()) return;
    }
}

bool isIdleMessage(const MSG& msg) {
    if (g_app) return g_app->IsIdleMessage(&msg) != FALSE;
    return msg.message != WM_PAINT && msg.message != WM_SYSTIMER;
}

}  // namespace

CWinApp::CWinApp(const char* appName) : m_strAppName(appName ? appName : "") {
    g_app = this;
}

CWinApp::~CWinApp() {
    if (g_app == this) g_app = nullptr;
}

BOOL CWinApp::OnIdle(LONG lCount) {
    // The class library's own idle work is done by count 1; more calls are wanted only by overrides.
    // At the first call the bars of the main window bring their buttons and panes up to date.
    if (lCount == 0 && m_pMainWnd && m_pMainWnd->GetSafeHwnd()) m_pMainWnd->SendMessage(WM_IDLEUPDATECMDUI, TRUE);
    return lCount < 1 ? TRUE : FALSE;
}

BOOL CWinApp::IsIdleMessage(const MSG* pMsg) {
    if (pMsg->message == WM_MOUSEMOVE) {
        POINT pt{GET_X_LPARAM(pMsg->lParam), GET_Y_LPARAM(pMsg->lParam)};
        bool same = pt.x == m_lastMousePos.x && pt.y == m_lastMousePos.y;
        m_lastMousePos = pt;
        return same ? FALSE : TRUE;
    }
    return pMsg->message != WM_PAINT && pMsg->message != WM_SYSTIMER;
}

BOOL CWinApp::PreTranslateMessage(MSG* pMsg) {
    return CWnd::WalkPreTranslateTree(nullptr, pMsg);
}

BOOL CWinApp::PumpMessage() {
    // The idle loop's pass: whatever the window system and the queue's wake-up have pending, without
    // waiting. Taken back at once, so that a step called from a handler inside it is an ordinary one.
    if (std::exchange(g_loop.eventsRound, false)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return g_loop.quit ? FALSE : TRUE;
    }
    MSG msg;
    if (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) return AfxDispatchQueued(msg);
    // Nothing queued: wait for the window system; the queue's notifier wakes this wait as well.
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return g_loop.quit ? FALSE : TRUE;
}

int CWinApp::Run() {
    LONG idleCount = 0;
    bool idle = true;
    bool ended = false;  // a pump step said FALSE
    g_loop.quit = false;
    // Every handler runs inside a pump step, the idle loop's passes over pending events included, so
    // that an override of PumpMessage sees every message the loop handles.
    while (!g_loop.quit && !ended) {
        while (idle && !g_loop.quit) {
            g_loop.messageSeen = false;
            g_loop.eventsRound = true;
            const BOOL more = PumpMessage();
            g_loop.eventsRound = false;
            if (!more || g_loop.quit) {
                ended = !more;
                break;
            }
            if (PeekMessage(nullptr, nullptr, 0, 0, PM_NOREMOVE)) {
                if (!PumpMessage()) {
                    ended = true;
                    break;
                }
                g_loop.messageSeen = true;
            }
            if (g_loop.messageSeen) {
                idleCount = 0;
                continue;
            }
            if (!OnIdle(idleCount++)) idle = false;
        }
        if (g_loop.quit || ended) break;
        g_loop.messageSeen = false;
        if (!PumpMessage()) break;
        if (g_loop.messageSeen) {
            idle = true;
            idleCount = 0;
        }
    }
    // A loop ended by a step without WM_QUIT keeps the code the program set.
    if (g_loop.quit) m_nExitCode = g_loop.exitCode;
    return ExitInstance();
}

CWinApp* AfxGetApp() { return g_app; }

void AfxInitUi(int& argc, char** argv) {
    if (QCoreApplication::instance()) return;
    // Never deleted: windows and hooks may still use it while static objects go away.
    new QApplication(argc, argv);
    // Qt set the C library's locale from the environment; the system's logic expects "C".
    std::setlocale(LC_ALL, "C");
    g_loop.wakeupFd = GetQueueWakeupFd();
    g_loop.notifier = new QSocketNotifier(g_loop.wakeupFd, QSocketNotifier::Read, qApp);
    QObject::connect(g_loop.notifier, &QSocketNotifier::activated, qApp, [] { drainQueue(); });
    ui_internal::InstallQtHooks();
    ui_internal::InstallInputMethodKeyFilter();
}

int AfxWinMain(int argc, char** argv) {
    static int qtArgc;
    qtArgc = argc;
    AfxInitUi(qtArgc, argv);
    CWinApp* app = AfxGetApp();
    if (!app) return 1;
    std::vector<std::string> args, refused;
    // Qt took its own options (-session, -style, -platform, -display and the like) out of the vector
    // and counted them off: what it left is ours. The count given to main still counts them, and
    // past what Qt left it runs into the vector's closing null.
    argc = qtArgc;
    // A name that cannot be held is refused with its message; the other arguments go on.
    if (argc > 1 && !ArgumentsToSjis(argc - 1, argv + 1, args, &refused))
        for (const std::string& error : refused)
            MessageBox(nullptr, error.c_str(), app->GetAppName().c_str(), MB_OK | MB_ICONEXCLAMATION);
    app->m_args = std::move(args);
    g_loop.quit = false;  // only a quit of this start counts below
    if (!app->InitInstance()) return app->ExitInstance();
    // A quit asked for while start-up still ran (a start-up command run inside a start-up dialog's own
    // loop, which the quit ended) ends the program here: the message loop would begin afresh.
    int code;
    if (g_loop.quit) {
        app->m_nExitCode = g_loop.exitCode;
        code = app->ExitInstance();
    } else {
        code = app->Run();
    }
    // What the faces learnt of their glyphs is there for the next start.
    SaveGlyphTables();
    return code;
}

void PostQuitMessage(int exitCode) {
    PostMessage(nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0);
}

bool AfxQuitRequested() { return g_loop.quit; }

BOOL AfxDispatchQueued(MSG& msg) {
    if (msg.message == WM_QUIT && !msg.hwnd) {
        g_loop.quit = true;
        g_loop.exitCode = static_cast<int>(msg.wParam);
        endModalLoops();
        return FALSE;
    }
    ui_internal::DeliverQueued(msg);
    return TRUE;
}

namespace ui_internal {

void SetQueueDrainEnabled(bool enabled) {
    g_loop.drainHeld = !enabled;
    if (g_loop.notifier) g_loop.notifier->setEnabled(enabled);
    // What came meanwhile is drained now; the notifier alone would only see a later wake-up.
    if (enabled && qApp) QMetaObject::invokeMethod(qApp, drainQueue, Qt::QueuedConnection);
}

bool DeliverQueued(MSG& msg) {
    if (ReplayHeldInput(msg)) return true;
    // Paint, caret blink and an unmoved mouse keep the idle count running.
    if (isIdleMessage(msg)) g_loop.messageSeen = true;
    if (g_app) g_app->m_msgCur = msg;
    BOOL consumed = g_app ? g_app->PreTranslateMessage(&msg) : CWnd::WalkPreTranslateTree(nullptr, &msg);
    if (consumed) return false;
    if (msg.message == WM_TIMER && msg.lParam) {
        reinterpret_cast<TIMERPROC>(msg.lParam)(msg.hwnd, WM_TIMER, msg.wParam, GetTickCount());
        return true;
    }
    DispatchMessage(&msg);
    return true;
}

}  // namespace ui_internal
