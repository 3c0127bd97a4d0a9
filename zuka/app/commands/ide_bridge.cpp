// The IDE bridge. The development environment the commands drive runs on another system; here none
// is ever running, so each request ends as it would with none: the status is told and nothing else
// happens. The ex command "build" and the tiling commands are answered here too.
#include <string>

#include "platform/base/hooks.h"
#include "zuka/app/app.h"
#include "zuka/app/commands/frame_ex.h"
#include "zuka/app/commands/window_list_dialog.h"
#include "zuka/app/main_frame.h"
#include "zuka/document/doc.h"
#include "zuka/view/view.h"

namespace {

constexpr const char* kNoIde =
    "\x8aJ\x94\xad\x8a\xc2\x8b\xab\x82\xaa\x8bN\x93\xae\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xc8\x82\xa2\x82\xe6\x82\xa4"
    "\x82\xc5\x82\xb7\x81\x42" /* 開発環境が起動されていないようです。 */;

// The running environment's application object; there is none on this system.
bool FindRunningIde() { return false; }

}  // namespace

const char* const kNoIdeRunningMessage = kNoIde;

void CMainFrame::OpenInDevStudio(const char* /*path*/, int /*line*/) {
    if (!FindRunningIde()) AfxMessageBox(kNoIde, MB_OK | MB_ICONEXCLAMATION);
}

void CMainFrame::BuildInDevStudio() {
    if (!FindRunningIde()) AfxMessageBox(kNoIde, MB_OK | MB_ICONEXCLAMATION);
}

void CMainFrame::ActivateDevStudio() {
    // No window of the environment to bring forward.
}

void CMainFrame::OnOpenInDevStudio() {
    CMDIChildWnd* child = MDIGetActive();
    auto* view = child ? dynamic_cast<CZukaView*>(child->GetActiveView()) : nullptr;
    CZukaDoc* doc = view ? view->GetDocument() : nullptr;
    if (!doc || doc->GetPathName().empty()) return;
    const int line = view->IsLayoutMode() ? view->LayoutToLogicalLine(view->m_cursor.line) : view->m_cursor.line;
    OpenInDevStudio(doc->GetPathName().c_str(), line);
    ActivateDevStudio();
}

void CMainFrame::OnWindowList() {
    CWindowListDlg dialog(this);
    dialog.DoModal();
}

// ---- ex ---------------------------------------------------------------------------------------------------

ExExit ExBuildCommand(ExCommandArgs& a) {
    // The answer of the ex line, as for every other failing ex command, is in the status bar.
    if (!FindRunningIde()) return ExError(a.view, kNoIde);
    CMainFrame::ActivateDevStudio();
    return ExSuccess(a.view);
}

ExExit ExTileCommand(ExCommandArgs& a) {
    constexpr int kVtile = 46, kXtile = 56;
    CMainFrame* frame = theApp.GetMainFrame();
    if (!frame) return ExError(a.view, "");
    const int id = a.def ? a.def->id : 0;
    if (id == kXtile) frame->ShowWindow(SW_SHOWMAXIMIZED);
    // The named document, else the previous file, beside the active one.
    std::string name = a.argument ? a.argument : "";
    while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.erase(0, 1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
    if (name.empty()) name = theApp.m_previousFile;
    if (!frame->ArrangeTwoWindows(name.c_str(), id == kVtile ? TRUE : FALSE)) return ExError(a.view, "");
    return ExSuccess(a.view);
}
