// The main frame's window procedure: the program's private messages addressed to the main window, the
// registered wheel message and the timers; everything else goes to the class library.
#include "zuka/app/main_frame.h"

#include "platform/base/messages.h"
#include "zuka/app/app.h"

LRESULT CMainFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case UM_SETSTATUSTEXT: {
        char* text = reinterpret_cast<char*>(wParam);
        ShowStatusText(text ? text : "");
        delete[] text;
        return 0;
    }
    case WM_TIMER:
        if (OnFrameTimer(wParam)) return 0;
        break;
    default:
        break;
    }
    return CMDIFrameWnd::WindowProc(message, wParam, lParam);
}
