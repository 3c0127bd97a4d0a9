// Window handles and message queues. Every handle belongs to the thread that created it; its window
// procedure runs on that thread only. Each thread that owns windows (or waits in a send) has a queue
// with a wake-up descriptor, so a loop of any kind (Qt's socket notifier, or a plain loop in a test)
// waits on the descriptor and then drains the queue with PumpMessages.
//
// SendMessage to a window of the calling thread calls its procedure at once; to a window of another
// thread it queues the call and waits, serving meanwhile the sends addressed to the waiting thread, so
// two threads sending to each other both finish. To a window of another instance it goes through that
// instance's socket (platform/base/instance.h). PostMessage queues and returns; posts keep their order.
#pragma once

#include <functional>

#include "platform/base/types.h"

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

using WindowProcFn = std::function<LRESULT(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)>;

// A new handle owned by the calling thread, unique among the user's running instances; 0 on failure.
HWND CreateWindowHandle(WindowProcFn proc);
// Only the owning thread destroys a handle. Sends still queued for it fail; posts to it are dropped.
BOOL DestroyWindowHandle(HWND hwnd);
// True for a live handle of this instance or of another running one.
BOOL IsWindow(HWND hwnd);
// True when the handle is live and belongs to the calling thread.
BOOL IsWindowOfThisThread(HWND hwnd);

// The procedure's result; 0 when the handle is not a live window or the send failed.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

inline constexpr UINT SMTO_NORMAL = 0x0000;
inline constexpr UINT SMTO_BLOCK = 0x0001;
inline constexpr UINT SMTO_ABORTIFHUNG = 0x0002;
// As SendMessage with a bound on the wait; FALSE when the handle is dead or the time ran out.
BOOL SendMessageTimeout(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs,
                        DWORD_PTR* result);

// Queues the message for the window's thread. A null handle posts to the calling thread itself.
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;
// Serves the sends waiting for this thread, then looks for the first posted message of the window
// (null: any window of the thread and thread messages; (HWND)-1: thread messages only) whose number
// lies in [first, last] (both 0: any number), removing it with PM_REMOVE.
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT first, UINT last, UINT remove);
// Calls the procedure of the message's window, which must belong to the calling thread.
LRESULT DispatchMessage(const MSG* msg);

// The calling thread's wake-up descriptor: readable whenever its queue may hold something.
int GetQueueWakeupFd();
// Serves waiting sends and dispatches the posts that were queued when it started; the number handled.
int PumpMessages();
// Waits until the calling thread's queue holds a send or a post, at most the time given (INFINITE
// waits without bound). True when something is waiting.
BOOL WaitMessageTimeout(DWORD timeoutMs);
BOOL WaitMessage();

// A message number for a name, from 0xC000 up: the same name (ASCII letters compared without case)
// gives the same number for the life of the process. The numbers are this process's own and need not
// agree with another instance's, so such a message never crosses to another instance. 0 for a null
// or empty name, or when the range 0xC000-0xFFFF is used up.
UINT RegisterWindowMessage(const char* name);
