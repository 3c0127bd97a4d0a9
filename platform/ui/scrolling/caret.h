// The caret of the user-interface thread: one box, owned by one window, blinking at the caret blink
// time. It is shown over the window's backing image when Qt paints the window, inverting what lies under
// it, and is never drawn into the image itself: drawing, scrolling and hiding it leave the image exactly
// as the window painted it.
#pragma once

#include "platform/base/types.h"
#include "platform/ui/scrolling/scrolltypes.h"

// A solid caret `width` x `height` (a width or height of 0 takes the border width or the font-less
// default of the system) for the window; it replaces any caret of the thread and starts hidden: the
// first ShowCaret shows it. A bitmap is not supported: only null (solid) and (HBITMAP)1 (grey, drawn
// solid) are accepted.
BOOL CreateCaret(HWND hwnd, HBITMAP bitmap, int width, int height);
BOOL DestroyCaret();
// Cumulative: each HideCaret needs a ShowCaret before the caret shows again. Only the owner (or null,
// meaning whichever window owns it) may show or hide it.
BOOL ShowCaret(HWND hwnd);
BOOL HideCaret(HWND hwnd);
// In the owner's client coordinates. Moving the caret restarts its blink in the visible phase.
BOOL SetCaretPos(int x, int y);
BOOL GetCaretPos(POINT* point);
// Milliseconds per phase; INFINITE stops the blink with the caret shown.
UINT GetCaretBlinkTime();
BOOL SetCaretBlinkTime(UINT milliseconds);
