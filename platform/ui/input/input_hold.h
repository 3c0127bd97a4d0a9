// The scoped input hold. Keys and clicks are dispatched as they arrive; code that works in a loop and
// looks for a key or a click meanwhile (stopping a replace-all, Esc during a long command) holds the
// input instead: while a CInputHold lives on the user-interface thread, a Qt event pass turns the
// keyboard and mouse input of the program's windows into their window messages in the thread's queue,
// where PeekMessage finds them, and no queued message is dispatched. Painting goes on.
//
// What the loop did not take stays queued; once the last hold ends the message loop delivers it as the
// input it was, in its order (a key still gives its characters, a click still presses its button).
// A window closed from the title bar meanwhile gets its WM_CLOSE afterwards, too.
#pragma once

#include "platform/base/window.h"

class CInputHold {
public:
    CInputHold();
    ~CInputHold();
    CInputHold(const CInputHold&) = delete;
    CInputHold& operator=(const CInputHold&) = delete;

    // One pass over what the window system has waiting, without waiting for more.
    static void Pass();
    // A pass, then PeekMessage with the same arguments.
    static BOOL Peek(MSG* msg, HWND hwnd, UINT first, UINT last, UINT remove);
    // True while some hold lives on the calling thread.
    static bool IsHeld();
};
