// Between the window table and the instance socket: how a send from another instance reaches a local
// window, and how a thread waiting on another instance keeps serving its own queue.
#pragma once

#include <functional>
#include <memory>

#include "platform/base/types.h"

namespace base_internal {

struct ThreadQueue;

// The calling thread's queue, created on first use.
ThreadQueue& currentQueue();
int queueWakeupFd(ThreadQueue& queue);
// Reads the wake-up descriptor empty.
void clearWakeup(ThreadQueue& queue);
// Writes the wake-up descriptor again when the queue still holds something, so a loop waiting on it
// notices what a nested wait left behind.
void rearmWakeup(ThreadQueue& queue);
// Serves every send waiting in the calling thread's queue; the number served.
int serveSends(ThreadQueue& queue);

using SendDone = std::function<void(bool ok, LRESULT result)>;
// Queues a send from another instance for the thread that owns the local window; `done` runs on that
// thread once it is served (or at once, with ok false, when the window is gone). False when the handle
// is no live window of this instance; `done` is then not called.
bool queueForeignSend(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, SendDone done);
bool postLocal(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
bool isLocalLiveWindow(HWND hwnd);

// From the instance layer (instance.cpp).
// The next handle value of this instance (slot and serial, never 0), starting the instance on first
// use; the caller skips values still in use after the serial wraps.
DWORD newHandleValue();
bool isForeignHandle(HWND hwnd);
bool foreignSend(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, DWORD timeoutMs, LRESULT* result);
bool foreignPost(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
bool foreignIsWindow(HWND hwnd, DWORD timeoutMs);

}  // namespace base_internal
