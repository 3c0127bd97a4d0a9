// The view's look at a key before the frame's key table: the command line's Ctrl+U and the fixed
// Ctrl keys of vi command mode.
#include <string>

#include "platform/ui/commands/menu.h"
#include "platform/ui/input/input.h"
#include "zuka/settings/app_options.h"
#include "zuka/view/pane/view_internal.h"
#include "zuka/view/view.h"
#include "zuka/view/view_services.h"

namespace {

using view_internal::ViOptions;

// viOptions: in vi command mode the fixed Ctrl-key table comes before the frame's key table.
constexpr DWORD kViOptionCtrlAccel = 0x200;

}  // namespace

BOOL CZukaView::PreTranslateMessage(MSG* pMsg) {
    const DWORD state = ZukaApp().state;
    if (pMsg->message != WM_KEYDOWN || (state & kAppStateNextCharAsIs) || !(state & kAppStateViCommand))
        return CView::PreTranslateMessage(pMsg);
    CViewServices& services = ViewServices();
    if ((state & kAppStateCmdLine) && pMsg->wParam == 'U' && GetKeyState(VK_CONTROL) < 0) {
        // The line is its prompt character and what was typed after it.
        const std::string line = services.GetPendingKeyString();
        std::string* kept = services.GetCmdLineCutText();
        if (kept && !line.empty()) {
            if (line.size() == 1 && !kept->empty()) {
                services.SetCmdLine(line + *kept);
                kept->clear();
            } else {
                *kept = line.substr(1);
                services.SetCmdLine(line.substr(0, 1));
            }
        }
        return TRUE;
    }
    if (HACCEL table = services.GetViCommandAccelerator();
        table && (ViOptions() & kViOptionCtrlAccel) && m_hWnd && TranslateAccelerator(m_hWnd, table, pMsg)) {
        HideMousePointerOverText();
        return TRUE;
    }
    return CView::PreTranslateMessage(pMsg);
}
