// The application object and its loop. Qt's event loop is the only loop: it also drains the calling
// thread's platform/base queue through its wake-up descriptor, so posted messages and sends from
// workers are served inside modal dialogs and nested loops too. Run() keeps the class library's shape:
// idle calls with a rising count while nothing waits, then one pump step at a time.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"
#include "platform/base/window.h"
#include "platform/ui/commands/cmdtarget.h"

class CDocument;
class CWnd;

class CWinApp : public CCmdTarget {
public:
    explicit CWinApp(const char* appName = nullptr);
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // TRUE runs the loop; FALSE ends the program (ExitInstance still runs).
    virtual BOOL InitInstance() { return TRUE; }
    // The program's exit code; the base returns the code of the WM_QUIT that ended the loop.
    virtual int ExitInstance() { return m_nExitCode; }
    // Called while no message waits, with a count that restarts at 0 after each message that is not
    // an idle message; TRUE asks for more calls.
    virtual BOOL OnIdle(LONG lCount);
    // One step: a waiting queued message, or else one round of window-system events (waiting for
    // them when none is pending). FALSE once WM_QUIT came, which ends the loop. Run() handles every
    // message through this step: while the loop is idle its passes over the pending events are steps
    // too, which do not wait. A FALSE step ends the loop without WM_QUIT; ExitInstance then returns
    // m_nExitCode as the program left it.
    virtual BOOL PumpMessage();
    // Queued messages (keys, mouse, timers, posts) pass here before their window sees them; TRUE
    // consumes the message. The base walks from the message's window up through its parents.
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    // TRUE when the message restarts the idle count: paint, caret-blink and unmoved-mouse messages do not.
    virtual BOOL IsIdleMessage(const MSG* pMsg);
    virtual int Run();
    // Opens the file as a document, as the frames' file drops do; the application that keeps document
    // templates says how. The base has none to open it with: null.
    virtual CDocument* OpenDocumentFile(const char* pathName) { return nullptr; }
    // Command 57606: the printer set-up dialog, which changes the application's printer settings.
    void OnFilePrintSetup();

    const std::string& GetAppName() const { return m_strAppName; }
    // The command line (Shift-JIS), without the program's name.
    const std::vector<std::string>& GetArguments() const { return m_args; }

    CWnd* m_pMainWnd = nullptr;  // not owned
    MSG m_msgCur{};              // the queued message being handled
    int m_nExitCode = 0;

private:
    friend int AfxWinMain(int argc, char** argv);
    std::string m_strAppName;
    std::vector<std::string> m_args;
    POINT m_lastMousePos{-1, -1};
};

// The one application object, or null before it is made.
CWinApp* AfxGetApp();

// Makes Qt's application object once (with the queue's socket notifier of the calling thread, which
// becomes the user-interface thread), sets the C locale back to "C" after Qt set it from the
// environment, and installs the user-interface hooks of platform/base. Later calls do nothing.
void AfxInitUi(int& argc, char** argv);
// The program's main: AfxInitUi, InitInstance, then Run (or ExitInstance when start-up failed).
int AfxWinMain(int argc, char** argv);

// Called on the user-interface thread around every message a window handles (true before, false
// after; nested as the messages nest), for the program's own bracketing of its work. Null for none.
using MessageBracket = void (*)(bool entering);
void SetMessageBracket(MessageBracket bracket);

// Posts WM_QUIT to the calling thread: the loop ends, and nested loops end with it.
void PostQuitMessage(int exitCode);
// True once WM_QUIT was handled on the user-interface thread.
bool AfxQuitRequested();

// Hands one queued message to its window the way the loop does: WM_QUIT ends the loop, the rest passes
// PreTranslateMessage and, unless consumed, goes to the window (WM_TIMER with a callback calls it).
// FALSE for WM_QUIT.
BOOL AfxDispatchQueued(MSG& msg);
