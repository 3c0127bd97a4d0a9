// Idle work and three panes of the status bar: the command line shown again after another message
// overwrote it, the waiting delayed reads started, the RUN pane refreshed; the mode and access panes
// and what a click on each does.
#include "zuka/app/app.h"

#include "zuka/app/main_frame.h"
#include "zuka/app/startup/app_internal.h"
#include "zuka/app/startup/doc_manager.h"
#include "zuka/document/doc.h"
#include "zuka/view/view.h"

namespace {

using app_internal::StatusBar;

constexpr LONG kIdleCmdLineCount = 100;
constexpr LONG kIdleRunCount = 1000;

constexpr const char* kModeVi = " vi";
constexpr const char* kModeOverwrite = "\x8f\xe3\x8f\x91" /* 上書 */;
constexpr const char* kModeInsert = "\x91\x7d\x93\xfc" /* 挿入 */;
constexpr const char* kAccessProtected = "\x8f\x91\x8b\xd6" /* 書禁 */;
constexpr const char* kAccessBrowse = "\x89\x7b\x97\x97" /* 閲覧 */;
constexpr const char* kRunning = "RUN";

// A pane's new text drawn at once, not at the next paint.
void SetPaneNow(CCmdLineStatusBar& bar, UINT id, const char* text) {
    bar.SetIndicatorText(id, text);
    UpdateWindow(bar.GetSafeHwnd());
}

CZukaView* ActiveEditorView() { return ZukaViewApp().activeView; }

}  // namespace

BOOL CZukaApp::OnIdle(LONG lCount) {
    // The idle pass reads the documents' lines (the commands' update handlers) as a message would.
    CDelayedReadHold hold(ZukaApp().delayedReads);
    const BOOL more = CWinApp::OnIdle(lCount);
    if (lCount == 0) {
        g_docManager.DocMgrRegisterPending();
        return TRUE;
    }
    if (lCount == kIdleCmdLineCount) {
        if (!m_cmdLineText.empty()) ShowCmdLine(m_cmdLineText);
        if (CWnd* main = m_pMainWnd; main && main->GetSafeHwnd()) m_delayedReads.StartPending(main->GetSafeHwnd());
        return TRUE;
    }
    if (lCount == kIdleRunCount) {
        UpdateRunIndicator();
        return more;
    }
    return TRUE;
}

void CZukaApp::UpdateModeIndicator() {
    CCmdLineStatusBar* bar = StatusBar();
    if (!bar) return;
    const char* mode = HasNoDocuments(FALSE)                ? ""
                       : (m_state & kAppStateViCommand) ? kModeVi
                       : (m_state & kAppStateOverwrite) ? kModeOverwrite
                                                        : kModeInsert;
    SetPaneNow(*bar, kIndicatorMode, mode);
    // The caret's shape follows the mode.
    if (CZukaView* view = ActiveEditorView(); view && view->GetTypeRecord()) view->InvalidateCursor();
}

void CZukaApp::UpdateAccessIndicator(int state) {
    CCmdLineStatusBar* bar = StatusBar();
    if (!bar) return;
    SetPaneNow(*bar, kIndicatorAccess, state == 1 ? kAccessProtected : state == 2 ? kAccessBrowse : "");
    if (!m_cmdLineShown.empty()) bar->SetPaneText(0, m_cmdLineShown.c_str());
}

void CZukaApp::UpdateRunIndicator() {
    if (CCmdLineStatusBar* bar = StatusBar()) bar->SetIndicatorText(kIndicatorRun, m_runningScripts.load() ? kRunning : "");
}

void CZukaApp::OnModePaneClick() {
    if (m_state & kAppStateViCommand)
        m_state &= ~(kAppStateViCommand | kAppStateOverwrite);
    else
        m_state ^= kAppStateOverwrite;
    UpdateModeIndicator();
}

void CZukaApp::OnAccessPaneClick() {
    CZukaView* view = ActiveEditorView();
    CZukaDoc* doc = view ? view->GetDocument() : nullptr;
    if (!doc) return;
    switch (view->GetReadOnlyState()) {
    case 0: doc->m_file.m_protect |= kProtectReadOnlyRequest; break;
    case 1: m_state |= kAppStateBrowse; break;
    default:
        doc->m_file.m_protect &= static_cast<std::uint8_t>(~kProtectReadOnlyRequest);
        m_state &= ~kAppStateBrowse;
        break;
    }
    UpdateAccessIndicator(view->GetReadOnlyState());
}
