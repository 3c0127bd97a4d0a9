// The editor's print preview on the class library's preview: command 57609 of the view, the preview's
// own zoom out and settings button, its page numbers in the status bar, and its keys.
#include "zuka/view/print/preview_view.h"

#include <algorithm>
#include <cstdio>

#include "platform/ui/bars/statusbar.h"
#include "platform/ui/commands/menu.h"
#include "platform/ui/frames/frame.h"
#include "zuka/view/view.h"
#include "zuka/view/view_services.h"

namespace {

constexpr const char* kCommandFailed =
    "\x83\x52\x83\x7d\x83\x93\x83\x68\x82\xf0\x8e\xc0\x8d\x73\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5"
    "\x82\xbd\x81\x42" /* コマンドを実行できませんでした。 */;

CFrameWnd* MainFrameOf(CView* view) {
    CFrameWnd* frame = view->GetParentFrame();
    // A document window's frame sits in the main frame: the preview takes the main frame's client.
    if (CWnd* main = CWnd::FromHandle(ZukaApp().mainWindow))
        if (auto* top = dynamic_cast<CFrameWnd*>(main)) return top;
    return frame;
}

}  // namespace

BEGIN_MESSAGE_MAP(CZkPreviewView, CPreviewView)
ON_COMMAND(58118, &CZkPreviewView::OnZoomOut)
ON_COMMAND(58119, &CZkPreviewView::OnPrintSettings)
END_MESSAGE_MAP()

void CZukaView::OnFilePrintPreview() {
    auto state = std::make_unique<CPrintPreviewState>();
    CFrameWnd* frame = MainFrameOf(this);
    // The state lives as long as the preview: it is the preview's to put back, freed with the program's
    // last preview state when the next one starts.
    static std::unique_ptr<CPrintPreviewState> s_state;
    const bool started = frame && DoPrintPreview(this, frame, &kPreviewBarTemplate,
                                                 [] { return new CZkPreviewView; }, state.get());
    if (!started) {
        ViewServices().ShowMessage(kCommandFailed, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    s_state = std::move(state);
    if (started) SetPreviewAccelerators(CreateAcceleratorTable(kPreviewAccelTable, kPreviewAccelCount));
}

void CZkPreviewView::OnZoomOut() {
    if (GetZoomState() != ZOOM_OUT) SetZoomState(GetZoomState() - 1, 0, POINT{0, 0});
}

void CZkPreviewView::OnPrintSettings() {
    auto* view = dynamic_cast<CZukaView*>(m_pPrintView);
    if (!view) return;
    ViewServices().EditTypeProperties(view->GetDocument(), view, 7, 0);
    RecalcPages(view);
}

void CZkPreviewView::RecalcPages(CView* printView) {
    if (!printView || !m_pPreviewInfo) return;
    // A refused computation (the paper-size question answered Yes or Cancel, a sheet that holds no
    // line) leaves the previous pages in force.
    if (!printView->OnPreparePrinting(m_pPreviewInfo)) return;
    // The printer's sheet and resolution are read again; the printer DC is made afresh for each sheet
    // drawn, so there is no DC to attach again.
    ReadSheetSize();
    UpdatePageScrollBar();
    SetCurrentPage(m_nCurrentPage, TRUE);
}

void CZkPreviewView::OnDisplayPageNumber(UINT page, UINT pagesDisplayed) {
    const UINT last = m_pPreviewInfo ? m_pPreviewInfo->GetMaxPage() : page;
    char text[64];
    if (pagesDisplayed <= 1) std::snprintf(text, sizeof text, "page %u / %u", page, last);
    else std::snprintf(text, sizeof text, "page %u-%u / %u", page, page + pagesDisplayed - 1, last);
    if (ZukaApp().mainWindow)
        ::SendMessage(ZukaApp().mainWindow, WM_SETMESSAGESTRING, 0, reinterpret_cast<LPARAM>(text));
}

BOOL CZkPreviewView::PreTranslateMessage(MSG* msg) {
    if (msg && msg->message == WM_KEYDOWN) return TRUE;
    return CPreviewView::PreTranslateMessage(msg);
}
