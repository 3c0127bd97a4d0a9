// Window rectangles, coordinate conversions and the placement of top-level windows. Top-level
// rectangles are in screen coordinates and include the frame; a child's position is in its parent's
// client coordinates.
//
// ShowWindow, IsIconic, IsZoomed, IsWindowVisible and SetForegroundWindow also take the main window of
// another running instance: the request crosses as UM_PLACEWINDOW, which that window answers by placing
// or raising itself (an instance can only ask another to come forward, not move it by force).
#pragma once

#include "platform/base/types.h"
#include "platform/ui/input/inputtypes.h"

BOOL GetWindowRect(HWND hwnd, RECT* rect);
BOOL GetClientRect(HWND hwnd, RECT* rect);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
// `insertAfter`: HWND_TOP, HWND_BOTTOM, HWND_TOPMOST (stays above other windows), HWND_NOTOPMOST, or
// a sibling to go below; SWP_ flags leave parts alone.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int width, int height, UINT flags);

BOOL ClientToScreen(HWND hwnd, POINT* point);
BOOL ScreenToClient(HWND hwnd, POINT* point);
// From one window's client coordinates to another's (null: the screen). The offset added, x in the
// low word and y in the high word; 0 with the last error set when a handle is not a window here.
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count);

// The previous visibility, as CWnd::ShowWindow.
BOOL ShowWindow(HWND hwnd, int command);
BOOL IsWindowVisible(HWND hwnd);
BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
// Raises the top-level window and asks for it to become active.
BOOL SetForegroundWindow(HWND hwnd);
