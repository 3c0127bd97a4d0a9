// The customise sheet's toolbar page.
#include "zuka/app/customise/toolbar_customize_page.h"

#include "zuka/app/app.h"
#include "zuka/app/main_frame.h"

CToolbarCustomizePage::CToolbarCustomizePage() : CPropertyPage(g_toolbarPageTemplate) {}

BOOL CToolbarCustomizePage::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case kTbpReset:
            // Both toolbars take their built-in buttons again, and the stored layouts follow.
            if (CMainFrame* frame = theApp.GetMainFrame()) frame->ReloadDefaultToolBars();
            return TRUE;
        case kTbpSave:
        case kTbpLoad:
            // Toolbar layouts have no file form: these buttons do nothing.
            return TRUE;
        default: break;
        }
    }
    return CPropertyPage::OnCommand(wParam, lParam);
}
