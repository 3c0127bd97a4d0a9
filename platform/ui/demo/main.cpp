// The demonstration program: one window with a Japanese text, a caret, typing and a scroll bar.
#include "platform/ui/demo/demo_wnd.h"
#include "platform/ui/window/winapp.h"

namespace {

class CDemoApp : public CWinApp {
public:
    CDemoApp() : CWinApp("ui_demo") {}
    BOOL InitInstance() override {
        auto* wnd = new CDemoWnd;
        if (!wnd->CreateDemo(RECT{100, 100, 740, 500}, true)) {
            delete wnd;
            return FALSE;
        }
        m_pMainWnd = wnd;
        wnd->ShowWindow(SW_SHOW);
        wnd->SetFocus();
        return TRUE;
    }
};

CDemoApp theApp;

}  // namespace

int main(int argc, char** argv) { return AfxWinMain(argc, argv); }
