// The mouse pointer and mouse capture of the user-interface thread. Pointer positions are in screen
// coordinates.
#pragma once

#include "platform/base/types.h"
#include "platform/ui/input/inputtypes.h"

// A standard shape (IDC_ numbers; `instance` must be null); null for any other name.
HCURSOR LoadCursor(HINSTANCE instance, const char* name);
// The program's own cursor resources, by resource number. The program gives each number its look once
// (a later definition replaces it); loading a number never defined gives null. Their handles differ
// from every standard shape's, so GetCursor tells a resource from the standard shape it looks like.
enum class CursorLook { Arrow, IBeam, Hand, DragMove, DragCopy, SplitLeftRight, SplitUpDown, Forbidden };
void DefineCursorResource(UINT resourceId, CursorLook look);
HCURSOR LoadCursorResource(UINT resourceId);
// Gives the window under the pointer (or the window that has the capture) this shape now, as a
// WM_SETCURSOR handler does; the previous shape.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
// The display counter: the pointer shows while it is 0 or more. The new count.
int ShowCursor(BOOL show);
// How many times the wait cursor (CWaitCursor, BeginWaitCursor) has come up on this thread: a piece of
// work that shows it while it runs adds one.
unsigned WaitCursorsShown();

BOOL GetCursorPos(POINT* point);
BOOL SetCursorPos(int x, int y);

// Every mouse message goes to this window (a window of the calling thread) until it is released,
// wherever the pointer is; the window that had the capture gets WM_CAPTURECHANGED. The previous
// capture window or null.
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();
